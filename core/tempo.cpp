#include "core/tempo.h"

#include "core/tempo_costura.h"

#include <SDL.h>

namespace {
costura::FuncaoTicks g_fonte;
costura::FuncaoEspera g_espera;

// Milissegundos da base até o quadro n a `fps`, arredondados para cima.
uint32_t ate_o_quadro(uint32_t n, int fps) {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * 1000 + static_cast<uint64_t>(fps) - 1) /
                                 static_cast<uint64_t>(fps));
}
}  // namespace

uint32_t ticks_ms() { return g_fonte ? g_fonte() : SDL_GetTicks(); }

void esperar_ms(uint32_t ms) {
    if (g_espera) {
        g_espera(ms);
    } else if (ms > 0) {
        SDL_Delay(ms);
    }
}

void esperar_ms_com(uint32_t ms, const std::function<void(uint32_t)>& dormir) {
    if (g_espera) {
        g_espera(ms);
    } else if (ms > 0) {
        dormir(ms);
    }
}

void esperar_evento_ms(uint32_t ms) {
    if (g_espera) {
        g_espera(ms);
    } else if (ms > 0) {
        // Acorda com o primeiro evento; o evento fica na fila para quem o ler.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
    }
}

costura::FonteTicks::FonteTicks(FuncaoTicks fonte) : troca(g_fonte, std::move(fonte)) {}
costura::Espera::Espera(FuncaoEspera espera) : troca(g_espera, std::move(espera)) {}

Relogio::Relogio() : ultimo(ticks_ms()), base(ultimo) {}

uint32_t Relogio::prazo(int fps) const {
    if (fps != fps_base) return ultimo + ate_o_quadro(1, fps);
    return base + ate_o_quadro(quadros + 1, fps);
}

uint32_t Relogio::falta(int fps) const {
    if (fps <= 0) return 0;
    // Diferença com sinal: vale também quando o contador de ms dá a volta.
    auto f = static_cast<int32_t>(prazo(fps) - ticks_ms());
    return f > 0 ? static_cast<uint32_t>(f) : 0;
}

uint32_t Relogio::marcar_quadro(int fps) {
    uint32_t agora = ticks_ms();
    if (fps > 0) {
        if (fps != fps_base) {
            base = ultimo;
            quadros = 0;
            fps_base = fps;
        }
        const uint32_t alvo = base + ate_o_quadro(quadros + 1, fps);
        auto atraso = static_cast<int32_t>(agora - alvo);
        if (atraso < 0) {
            // Dorme o que falta do quadro; nunca gira em laço ocupado.
            esperar_ms(static_cast<uint32_t>(-atraso));
            agora = ticks_ms();
            atraso = static_cast<int32_t>(agora - alvo);
        }
        if (atraso < 0 || static_cast<uint64_t>(atraso) * static_cast<uint64_t>(fps) < 1000) {
            // No prazo, ou menos de um quadro atrasado: o próximo prazo segue a contagem.
            if (++quadros >= static_cast<uint32_t>(fps)) {
                base += 1000;
                quadros -= static_cast<uint32_t>(fps);
            }
        } else {
            // Uma pausa longa: a contagem recomeça agora, sem quadros de recuperação.
            base = agora;
            quadros = 0;
        }
    } else {
        fps_base = 0;
    }
    uint32_t dt = agora - ultimo;
    ultimo = agora;
    return dt;
}
