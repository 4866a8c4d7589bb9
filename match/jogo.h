#pragma once
// A partida: sobrevivência em rondas ou uma missão da campanha.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "match/params_missao.h"
#include "match/partida.h"

#include <optional>
#include <string>

// Como a partida volta para quem a chamou: ao menu (fim de tempo, morte,
// Escape, janela fechada) ou com a meta da missão cumprida.
enum class ResultadoPartida { menu, vitoria };

// O estado de uma rodada da partida (ronda, tempo, missão), vivo só enquanto ela roda.
struct EstadoPartida {
    int onda = 1;
    double tempo_restante = 120.0;  // segundos
    bool tempo_ativo = true;        // Ctrl+T alterna
    bool executando = true;         // Escape ou a morte desligam
    bool e_missao = false;
    bool e_chefe = false;  // missão do chefe
    int objetivo_coleta = 0;
    int coletados = 0;
    bool chefe_criado = false;
    int meta_atual = 5;
    int ultimo_seg_falado = -1;
    int ultimo_progresso_falado = -1;
    double timer_radar = 0.0;       // segundos desde o último radar
    double timer_pensamento = 0.0;  // segundos desde a última fala de pato
    std::string nome_item;          // o item da missão ("" fora dela)
    std::string itens_falados;      // modo acolhedor: os itens na contagem do status ("amostras químicas")
};

// Começo da partida: jogador, bônus do item, relógio, mapa novo, ronda 1 e música.
void iniciar_partida(Partida& partida, EstadoPartida& p, const std::optional<ParamsMissao>& params_missao);
// O teste antes de cada quadro: rodando, com vida e com tempo.
bool partida_continua(const Partida& partida, const EstadoPartida& p);
// Um quadro, depois do tick do relógio (`dt_ms`, os ms desde o tick anterior);
// o desenho fica com o laço de tela. Devolve o resultado quando a partida volta
// no meio dele (janela fechada: menu; meta da missão: vitoria).
std::optional<ResultadoPartida> quadro_partida(Partida& partida, EstadoPartida& p, Tela& tela, uint32_t dt_ms,
                                               const std::optional<ParamsMissao>& params_missao);
// Fim pelo teste: para a música, anuncia morte ou tempo (Escape: nada) e devolve menu.
ResultadoPartida encerrar_partida(const Partida& partida, const EstadoPartida& p);

// Roda uma partida até o fim. Sem parâmetros é a sobrevivência em rondas.
// O relógio é o de quem chama: o primeiro passo é um quadro da tela anterior.
// Devolve vitoria quando a missão cumpre a meta e menu em todo outro caso.
ResultadoPartida jogar(Tela& tela, Relogio& relogio, Partida& partida,
                       const std::optional<ParamsMissao>& params_missao = std::nullopt);

namespace jogo {
// Abates para limpar a ronda: 5 + (onda - 1) × 2.
int _meta_ronda(int onda);
// O terreno debaixo do jogador ("grama" fora do mapa).
std::string _terreno_do_jogador(const Partida& partida);
// Modo acolhedor: a quantas casas um pato em caça com esta velocidade (quadros
// por passo) é avisado, para o aviso mais longo acabar antes do golpe.
int _casas_do_aviso(int velocidade);
// Patos ativos ao mesmo tempo: min(7, 4 + (onda - 1) / 2).
int _limite_simultaneo(int onda);
}  // namespace jogo

// As teclas da partida, como a ajuda as diz (a mesma tabela que as trata).
AjudaTela ajuda_partida();

// Início do jogo, depois do jogador: carrega "parede.wav".
void carregar_som_parede();
// Descarta o som da parede (fim do jogo e testes).
void descarregar_som_parede();
