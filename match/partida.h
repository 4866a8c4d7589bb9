#pragma once
// A partida como um objeto: o jogador, os patos, o mapa e o relógio em que
// todos contam. Quem joga recebe a partida por referência; um teste monta a sua.

#include "ducks/gerenciador_patos.h"
#include "player/player.h"
#include "world/mapa.h"

#include <cstdint>

// O relógio da partida. Os milissegundos são os do relógio do jogo
// (ticks_ms), a mesma fonte de que o laço de tela tira o passo de cada
// quadro (o tempo da ronda, o radar, os pensamentos): a recarga, o combo e a
// graça do jogador medem por ele, e uma pausa no meio de um quadro (a cabana,
// o fim de ronda) conta na hora. Os patos contam quadros deste relógio: cada
// atualização dos patos é um quadro.
struct RelogioPartida {
    uint32_t agora_ms() const;
};

struct Partida {
    Jogador jogador;
    GerenciadorPatos patos;
    Mapa mapa;
    RelogioPartida relogio;
};

// A partida do processo, criada no início do jogo: o primeiro mapa "normal"
// já gerado (o sorteio dele vem antes de qualquer outro) e o jogador lido das
// configurações. Sobrevivência, missões e tutorial reusam esta mesma partida.
Partida criar_partida();
