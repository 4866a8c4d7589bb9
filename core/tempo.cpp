#include "core/tempo.h"

#include <SDL.h>

namespace {
std::function<uint32_t()> g_fonte;
std::function<void(uint32_t)> g_espera;
}  // namespace

uint32_t ticks_ms() { return g_fonte ? g_fonte() : SDL_GetTicks(); }

void esperar_ms(uint32_t ms) {
    if (g_espera) {
        g_espera(ms);
    } else if (ms > 0) {
        SDL_Delay(ms);
    }
}

void definir_fonte_ticks(std::function<uint32_t()> fonte) { g_fonte = std::move(fonte); }
void definir_espera(std::function<void(uint32_t)> espera) { g_espera = std::move(espera); }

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
