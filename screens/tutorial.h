#pragma once
// O tutorial guiado: seis passos no mapa de treino, sem relógio, ronda nem dano.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "match/partida.h"

#include <array>
#include <string>

struct PassoTutorial {
    std::string titulo;  // desenhado
    std::string fala;    // falado
};

// Os seis passos, em ordem.
extern const std::array<PassoTutorial, 6> PASSOS_TUTORIAL;

// Prepara na partida o mapa, o jogador e os patos de treino.
void preparar_mapa_treino(Partida& partida);

// O relatório da tecla N: o primeiro pato da lista (não o mais próximo).
std::string relatorio_alvo_treino(const Partida& partida);

// Roda o tutorial na partida até concluir, Escape ou a janela fechar.
void iniciar_tutorial(Tela& tela, Relogio& relogio, Partida& partida);

// As teclas do tutorial, como a ajuda as diz (a mesma tabela que as trata).
AjudaTela ajuda_tutorial();
