#pragma once
// A campanha: tabela de missões, menu de capítulos, briefing, fluxo da missão e a trilha.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "match/jogo.h"
#include "match/params_missao.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Uma missão da campanha.
struct Missao {
    int id = 0;
    std::string nome;            // título, desenhado e falado
    std::string npc;             // o contato
    int objetivo = 0;            // itens a coletar
    std::string item;            // nome do item
    std::string mapa;            // layout do mapa
    std::string texto;           // o briefing
    std::string audio_briefing;  // gravação do briefing em sons/game
    std::string itens;           // o item no plural, como o briefing o diz ("amostras químicas")
};

// Capítulo (1 a 5) -> missão.
extern const std::map<int, Missao> MISSOES;

// As teclas dos capítulos e do briefing, como a ajuda as diz.
AjudaTela ajuda_capitulos();
AjudaTela ajuda_briefing();

// Menu de capítulos; volta quando o jogador sai dele.
void iniciar_cronicas(Tela& tela, Relogio& relogio, Partida& partida);
// true quando o capítulo está liberado (missao_atual >= id).
bool verificar_bloqueio(int id_missao);
// O que se ouve ao chegar num capítulo: o nome e se está disponível.
std::string fala_da_selecao(int id_sel);

// O texto cortado em linhas em cada ponto final, aparadas e sem vazias.
std::vector<std::string> linhas_briefing(const std::string& texto);
// O que o jogador escolheu no briefing: começar a missão ou voltar.
enum class EscolhaBriefing { iniciar, cancelar };
// Como a missão terminou.
enum class ResultadoMissao { vitoria, derrota };

// Tela do briefing.
EscolhaBriefing executar_briefing(Tela& tela, Relogio& relogio, const Missao& missao);

// Modo acolhedor: a meta dita no começo da partida da missão.
std::string meta_falada(const Missao& missao);
// Modo acolhedor: os itens como o status os conta ("amostras químicas"; no
// singular quando a meta é um só: "Coração do Unicórnio").
std::string itens_falados(const Missao& missao);

// Os parâmetros que a partida recebe para esta missão.
ParamsMissao params_missao(const Missao& missao);
// Briefing, partida e progresso: vitoria, derrota ou nada (missão
// inexistente ou briefing cancelado).
std::optional<ResultadoMissao> iniciar_missao_completa(Tela& tela, Relogio& relogio, Partida& partida, int id_missao);

// Trilha da missão em laço, com fade-in de 2 s.
void iniciar_trilha_missao(int id_missao);
// Fade-out da música em 2 s.
void parar_trilha_missao();
