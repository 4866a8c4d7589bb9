#pragma once
// Formas simples para o quadro dos espectadores (partida e cabana).

#include "core/tela.h"

// Círculo cheio de raio r centrado em (cx, cy).
void desenhar_circulo(const Tela& tela, Cor cor, int cx, int cy, int raio);
