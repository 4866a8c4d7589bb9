#pragma once
// Eventos de um quadro da partida, coleta da missão e fim de partida.

#include "ducks/pato.h"
#include "match/params_missao.h"
#include "match/partida.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Aplica os eventos do gerenciador deste quadro: dano, ovos e, numa missão,
// os itens largados aos pés do jogador. false quando um golpe levou a vida a 0 ou menos.
bool tratar_eventos_partida(const std::vector<EventoPato>& eventos, Partida& partida, bool e_missao,
                            const std::optional<ParamsMissao>& params_missao);

// Conta um item da missão coletado. Devolve a nova contagem e se a meta foi atingida.
std::pair<int, bool> processar_coleta_missao(bool e_missao, bool teve_item, int coletados, int objetivo,
                                             const std::string& nome_item);

// Por que a pontuação vai ao ranking: o tempo acabou, a vida acabou, o
// jogador pediu (a barra) ou uma ronda foi limpa.
enum class MotivoFim { tempo, morte, manual, onda_limpa };

// Anuncia o motivo, espera 1 s (bloqueando) e envia a pontuação ao ranking.
void gerenciar_fim_jogo(int pontos, int onda, MotivoFim motivo = MotivoFim::tempo);
