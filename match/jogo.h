#pragma once
// A partida: sobrevivência em rondas ou uma missão da campanha.

#include "core/tela.h"
#include "core/tempo.h"
#include "match/params_missao.h"

#include <optional>
#include <string>

// Roda uma partida até o fim. Sem parâmetros é a sobrevivência em rondas.
// O relógio é o de quem chama: o primeiro passo é um quadro da tela anterior.
// Devolve "vitoria" quando a missão cumpre a meta e "menu" em todo outro caso.
std::string jogar(Tela& tela, Relogio& relogio, const std::optional<ParamsMissao>& params_missao = std::nullopt);

// Abates para limpar a ronda: 5 + (onda - 1) × 2.
int _meta_ronda(int onda);
// Patos ativos ao mesmo tempo: min(7, 4 + (onda - 1) / 2).
int _limite_simultaneo(int onda);

// Início do jogo, depois do jogador: carrega "parede.wav".
void carregar_som_parede();
// Descarta o som da parede (fim do jogo e testes).
void descarregar_som_parede();
