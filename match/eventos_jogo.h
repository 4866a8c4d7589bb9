#pragma once
// Eventos de um quadro da partida, coleta da missão e fim de partida.

#include "match/params_missao.h"
#include "player/player.h"
#include "world/mapa.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Aplica os eventos do gerenciador deste quadro: dano, ovos e, numa missão,
// os itens largados aos pés do jogador. false quando um golpe levou a vida a 0 ou menos.
bool tratar_eventos_game(const std::vector<std::string>& eventos, Player& jogador, bool is_missao,
                         const std::optional<ParamsMissao>& params_missao, Mapa& mapa);

// Conta um item da missão coletado. Devolve a nova contagem e se a meta foi atingida.
std::pair<int, bool> processar_coleta_missao(bool is_missao, bool teve_item, int coletados, int objetivo,
                                             const std::string& nome_item);

// Anuncia o motivo ("tempo", "morte", "manual", "onda_limpa"), espera 1 s
// (bloqueando) e envia a pontuação ao ranking.
void gerenciar_fim_jogo(int pontos, int onda, const std::string& motivo = "tempo");
