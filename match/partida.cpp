/*
 * Supplies the match clock and builds a match with map and player.
 */
#include "match/partida.h"

#include "core/tempo.h"

uint32_t RelogioPartida::agora_ms() const { return ticks_ms(); }

Partida criar_partida() {
    Partida partida;
    gerar_mapa_expandido(partida.mapa);
    partida.jogador = criar_jogador();
    return partida;
}
