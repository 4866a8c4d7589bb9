#pragma once
// O laço de tela: o único lugar do jogo que lê eventos, trata o pedido de
// fechar a janela, ignora a repetição de tecla segurada, marca o passo do
// relógio de quadros e decide quando desenhar. Toda tela modal (menus, entrada
// de texto, tutorial, missões, cabana, partida, ranking, clube) roda nele.
//
// Uma tela nova descreve-se num `LacoTela` e chama `rodar_tela`:
//
//     LacoTela laco;
//     laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
//         if (t.keysym.sym == SDLK_ESCAPE) return Resposta::sair;
//         ...
//         return Resposta::continuar;
//     };
//     laco.desenhar = [&](const Tela& tela) { limpar_tela(tela, FUNDO); ... };
//     rodar_tela(tela, relogio, laco);
//
// Como o laço anda:
// - Teclas, texto e o pedido de fechar são tratados assim que chegam: entre
//   dois quadros o laço dorme à espera de um evento, com prazo no próximo
//   quadro, e não no quadro inteiro.
// - Os eventos vêm em lotes: os que já estavam na fila quando o laço acordou,
//   na ordem de chegada. `Resposta::sair` sai na hora e descarta o resto do
//   lote; `Resposta::sair_no_fim_do_lote` deixa o resto do lote ser tratado
//   antes. Uma tela aberta de dentro de um tratador (um submenu) recebe o resto
//   do lote em que foi aberta.
// - As teclas do histórico de falas valem em toda tela e nenhuma tela as vê
//   (só a introdução, que toda tecla pula, as recebe como as outras):
//   F3 repete a última fala, F4 fala a anterior e F5 a seguinte do histórico
//   (core/fala.h). Com Alt ou a tecla do sistema seguradas elas passam
//   adiante: Alt+F4 é do sistema.
// - Uma tecla segurada age uma vez: a repetição automática (e o texto que ela
//   gera) nunca chega aos tratadores. Soltar teclas não chega também.
// - A cada prazo do relógio (`fps` por segundo) roda `quadro`, com os
//   milissegundos desde a marca anterior do mesmo relógio.
// - Desenho: só quando algo pode ter mudado — ao abrir a tela, depois de um
//   evento tratado, quando a janela pede (exposição, tamanho, volta do
//   minimizado), quando uma tela aberta por cima volta, ou quando a própria
//   tela chama `pedir_redesenho` (um temporizador que muda o que se vê). Uma
//   tela em repouso não redesenha nem apresenta quadros iguais.

#include "core/tela.h"
#include "core/tempo.h"

#include <SDL_events.h>

#include <cstdint>
#include <functional>
#include <string>

// As teclas do histórico de falas, tratadas aqui antes da tela.
inline constexpr SDL_Keycode TECLA_REPETIR_FALA = SDLK_F3;
inline constexpr SDL_Keycode TECLA_FALA_ANTERIOR = SDLK_F4;
inline constexpr SDL_Keycode TECLA_FALA_SEGUINTE = SDLK_F5;

// O que um tratador pede ao laço.
enum class Resposta {
    continuar,
    // Sai na hora; o resto do lote é descartado.
    sair,
    // Sai depois de tratar o resto do lote de eventos.
    sair_no_fim_do_lote,
};

// Os tratadores de eventos de uma tela; um tratador vazio ignora o evento.
struct Entrada {
    // Tecla pressionada (nunca uma repetição). Modificadores: `t.keysym.mod`
    // traz os do momento da tecla; SDL_GetModState(), os do momento do tratamento.
    std::function<Resposta(const SDL_KeyboardEvent& t)> tecla;
    // Texto digitado (com SDL_StartTextInput ligado), um toque de tecla por vez.
    std::function<Resposta(const std::string& texto)> texto;
    // Pedido de fechar a janela, consumido aqui. Vazio: a tela sai na hora.
    std::function<Resposta()> fechar;
    // false: F3, F4 e F5 chegam a `tecla` como as outras. Para a introdução,
    // que qualquer tecla pula.
    bool historico = true;
};

// Trata um lote de eventos (o resto do lote corrente ou, sem ele, os que estão
// na fila agora) e devolve a primeira resposta que não seja `continuar`.
// Para telas que leem a entrada dentro do próprio quadro (a partida).
Resposta tratar_eventos(const Entrada& entrada);

// Joga fora as teclas e o texto ainda não tratados (no lote corrente e na
// fila do SDL); os outros eventos ficam. Para uma espera que não deve ser
// pulada por uma tecla apertada antes dela.
void descartar_teclas_pendentes();

// Pede que a tela corrente seja redesenhada no fim desta volta do laço.
void pedir_redesenho();

// A descrição de uma tela modal para `rodar_tela`.
struct LacoTela {
    // Quadros por segundo do relógio desta tela (maior que 0).
    int fps = 30;
    Entrada entrada;
    // Roda a cada prazo do relógio com os ms desde a marca anterior; vazio: nada.
    std::function<Resposta(uint32_t dt_ms)> quadro;
    // Desenha a tela inteira, sem apresentar (o laço apresenta). Vazio: a
    // tela não desenha nada (a introdução do menu principal).
    std::function<void(const Tela& tela)> desenhar;
    // true: o laço não lê eventos entre os quadros; `quadro` chama
    // tratar_eventos(entrada) no ponto certo do seu passo, e o laço dorme até
    // o prazo do quadro seguinte. Para a partida, que lê as teclas no quadro.
    bool entrada_no_quadro = false;
};

// Roda a tela até um tratador ou `quadro` responder sair. Na volta, a tela de
// baixo é redesenhada.
void rodar_tela(Tela& tela, Relogio& relogio, const LacoTela& laco);
