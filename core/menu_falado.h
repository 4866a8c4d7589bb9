#pragma once
// O menu falado: uma lista de entradas percorrida com as setas, cada uma
// falada ao chegar nela, que roda no laço de tela (core/laco_tela.h).

#include "core/laco_tela.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <SDL_events.h>

#include <functional>
#include <string>
#include <vector>

// Descrição de um menu falado: entradas, falas e o que cada tecla faz.
// A seleção começa em 0 a cada abertura e não é lembrada.
struct MenuFalado {
    std::vector<std::string> entradas;
    // Falada ao entrar (interrompendo).
    std::string saudacao;
    // Enfileirada depois da saudação; vazia usa a fala da primeira entrada.
    std::string fala_inicial;
    // Fala de uma entrada ao chegar nela; vazia usa o próprio texto.
    std::function<std::string(int)> fala_da_entrada;
    // Desenha o quadro (sem apresentar).
    std::function<void(const Tela&, int selecionado)> desenhar;
    // false: Enter não toca `confirmar` (a galeria de sons toca o som escolhido).
    bool som_ao_confirmar = true;
    // Enter na entrada selecionada, depois do som `confirmar`. Cada tratador
    // responde ao laço de tela como os de `Entrada` (core/laco_tela.h).
    std::function<Resposta(Tela&, Relogio&, int selecionado)> ao_confirmar;
    // Escape; vazio ignora a tecla.
    std::function<Resposta()> ao_escape;
    // Janela fechada; o menu sai depois de chamá-lo.
    std::function<void()> ao_fechar;
    // Nome da tela na tabela de teclas: com o modo acolhedor, F1 fala a ajuda
    // dela (e não chega a outra_tecla). Vazio: F1 segue como qualquer tecla.
    std::string ajuda;
    // Teclas próprias da tela (F1, Home/End, setas laterais...).
    std::function<Resposta(const SDL_KeyboardEvent&, int selecionado)> outra_tecla;
};

// Roda o menu falado no laço de tela, a 30 quadros por segundo, até uma saída.
void rodar_menu_falado(Tela& tela, Relogio& relogio, const MenuFalado& menu);

// Nova seleção ao mover `delta` a partir de `atual`, dando a volta nas pontas.
int selecao_circular(int atual, int delta, int total);
