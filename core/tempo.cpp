#include "core/tempo.h"

#include "core/tempo_costura.h"

#include <SDL.h>

namespace {
costura::FuncaoTicks g_fonte;
costura::FuncaoEspera g_espera;
}  // namespace

uint32_t ticks_ms() { return g_fonte ? g_fonte() : SDL_GetTicks(); }

void esperar_ms(uint32_t ms) {
    if (g_espera) {
        g_espera(ms);
    } else if (ms > 0) {
        SDL_Delay(ms);
    }
}

costura::FonteTicks::FonteTicks(FuncaoTicks fonte) : troca(g_fonte, std::move(fonte)) {}
costura::Espera::Espera(FuncaoEspera espera) : troca(g_espera, std::move(espera)) {}

Relogio::Relogio() : ultimo(ticks_ms()) {}

uint32_t Relogio::tick(int fps) {
    if (fps > 0) {
        // Dorme o que falta do quadro; nunca gira em laço ocupado.
        uint32_t quadro = static_cast<uint32_t>(1000 / fps);
        uint32_t passado = ticks_ms() - ultimo;
        if (passado < quadro) esperar_ms(quadro - passado);
    }
    uint32_t agora = ticks_ms();
    uint32_t dt = agora - ultimo;
    ultimo = agora;
    return dt;
}
