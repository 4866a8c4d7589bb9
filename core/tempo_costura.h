#pragma once
// Costuras de teste do tempo (ver core/costura.h): um relógio falso sem dormir de verdade.

#include "core/costura.h"
#include "core/tempo.h"

#include <cstdint>
#include <functional>

namespace costura {

using FuncaoTicks = std::function<uint32_t()>;
using FuncaoEspera = std::function<void(uint32_t ms)>;

// ticks_ms passa a ler desta fonte.
struct FonteTicks {
    explicit FonteTicks(FuncaoTicks fonte);
    Troca<FuncaoTicks> troca;
};

// esperar_ms passa a chamar esta espera no lugar de dormir.
struct Espera {
    explicit Espera(FuncaoEspera espera);
    Troca<FuncaoEspera> troca;
};

}  // namespace costura
