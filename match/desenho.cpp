/*
 * Fills a circle as a stack of one-pixel-high strips sent to SDL in a single call.
 */
#include "match/desenho.h"

#include <SDL.h>

#include <cmath>
#include <vector>

void desenhar_circulo(const Tela& tela, Cor cor, int cx, int cy, int raio) {
    if (!tela.renderizador || raio < 0) return;
    // Uma faixa horizontal por linha, tudo numa só chamada.
    thread_local std::vector<SDL_Rect> faixas;
    faixas.clear();
    for (int dy = -raio; dy <= raio; ++dy) {
        // Half-width by Pythagoras, rounded down: raio 5 at dy 3 gives 4, a strip of 9 pixels.
        int meia = static_cast<int>(std::sqrt(static_cast<double>(raio * raio - dy * dy)));
        faixas.push_back(SDL_Rect{cx - meia, cy + dy, 2 * meia + 1, 1});
    }
    SDL_SetRenderDrawColor(tela.renderizador, cor.r, cor.g, cor.b, 255);
    SDL_RenderFillRects(tela.renderizador, faixas.data(), static_cast<int>(faixas.size()));
}
