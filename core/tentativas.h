#pragma once
// O laço de tentativas do jogo, um só para o envio de pontuações e o login
// do clube: tenta, e depois de cada falha pausa antes de tentar de novo.

#include "core/segundo_plano.h"

#include <cstdint>

// Roda `tentativa(n)`, n = 1 a `vezes`, até uma devolver true, com uma pausa
// de `pausa_ms` depois de cada uma que falha (também da última). Numa thread
// de segundo plano, para quando a saída pede (antes de tentar de novo, e a
// pausa acaba na hora). Devolve true quando uma tentativa deu certo.
template <typename Tentativa>
bool repetir_tentativas(int vezes, uint32_t pausa_ms, Tentativa&& tentativa) {
    for (int n = 1; n <= vezes; ++n) {
        if (parada_pedida()) return false;
        if (tentativa(n)) return true;
        pausar_ms(pausa_ms);
    }
    return false;
}
