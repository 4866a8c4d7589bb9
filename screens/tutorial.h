#pragma once
// O tutorial guiado: seis passos no mapa de treino, sem relógio, ronda nem dano.

#include "core/tela.h"
#include "core/tempo.h"

#include <array>
#include <string>

struct PassoTutorial {
    std::string titulo;  // desenhado
    std::string fala;    // falado
};

// Os seis passos, em ordem.
extern const std::array<PassoTutorial, 6> PASSOS_TUTORIAL;

// Prepara o mapa, o jogador e os patos de treino (mapa_atual, jogador, gerenciador).
void preparar_mapa_treino();

// O relatório da tecla N: o primeiro pato da lista (não o mais próximo).
std::string relatorio_alvo_treino();

// Roda o tutorial até concluir, Escape ou a janela fechar.
void iniciar_tutorial(Tela& tela, Relogio& relogio);
