/*
 * Stateless grid arithmetic shared by movement, speech and stereo placement.
 */
#include "core/geometria.h"

#include <cmath>

double distancia(int x1, int y1, int x2, int y2) {
    // Em double antes de subtrair: posições muito fora do mapa não transbordam.
    const double dx = static_cast<double>(x1) - x2;
    const double dy = static_cast<double>(y1) - y2;
    return std::sqrt(dx * dx + dy * dy);
}

// Each comparison yields 0 or 1, so going from 7 to 3 gives 0 - 1 = -1, with no difference of
// coordinates that could overflow.
int passo_para(int de, int para) { return (para > de) - (para < de); }

std::optional<Passo> passo_da_tecla(SDL_Keycode tecla) {
    // These are keycodes, not scancodes, so W A S D follow the letters of the active layout.
    switch (tecla) {
        case SDLK_LEFT:
        case SDLK_a:
            return Passo{-1, 0};
        case SDLK_RIGHT:
        case SDLK_d:
            return Passo{1, 0};
        case SDLK_UP:
        case SDLK_w:
            return Passo{0, -1};
        case SDLK_DOWN:
        case SDLK_s:
            return Passo{0, 1};
        default:
            return std::nullopt;
    }
}

std::string direcao_falada(int dx, int dy) {
    const char* vertical = dy < 0 ? "acima" : (dy > 0 ? "abaixo" : "");
    const char* horizontal = dx < 0 ? "esquerda" : (dx > 0 ? "direita" : "");
    // An empty word means that axis is 0; with both at 0 this returns the empty horizontal.
    if (*vertical == '\0') return horizontal;
    if (*horizontal == '\0') return vertical;
    return std::string(vertical) + " " + horizontal;
}

std::string direcao_por_eixo(int dx, int dy, bool contar) {
    if (dx == 0 && dy == 0) return "na mesma casa";
    auto eixo = [contar](int d, const char* palavra) {
        // Widened before negating, since the lowest int has no positive counterpart in int.
        const long long casas = d < 0 ? -static_cast<long long>(d) : d;
        return contar ? std::to_string(casas) + " " + palavra : std::string(palavra);
    };
    std::string h = dx == 0 ? "" : eixo(dx, dx < 0 ? "à esquerda" : "à direita");
    std::string v = dy == 0 ? "" : eixo(dy, dy < 0 ? "acima" : "abaixo");
    if (h.empty()) return v;
    if (v.empty()) return h;
    return h + ", " + v;
}

// The listener's own column gives 50 * 10.24 = 512, the centre; 50 columns to the right gives
// 1024.
double posicao_pan(int x, int origem_x) { return (static_cast<double>(x) - origem_x + 50) * 10.24; }
