/*
 * Checks the grid helpers with small tables: spoken directions, key steps, distances and sound
 * panning. Rows grow downwards, so a negative dy means up.
 */
#include "core/geometria.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Only the signs of dx and dy count, not their size: (-1, 7) is still a plain diagonal. The
// vertical word comes first, and no offset gives an empty text.
TEST(Geometria, DirecaoFaladaNasNoveVizinhancas) {
    struct Caso {
        int dx, dy;
        const char* fala;
    } casos[] = {
        {0, -3, "acima"},           {0, 2, "abaixo"},          {-1, 0, "esquerda"},
        {5, 0, "direita"},          {-2, -2, "acima esquerda"}, {4, -1, "acima direita"},
        {-1, 7, "abaixo esquerda"}, {1, 1, "abaixo direita"},  {0, 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        EXPECT_EQ(direcao_falada(c.dx, c.dy), c.fala);
    }
}

TEST(Geometria, SetasEWasdPedemOMesmoPasso) {
    struct Caso {
        SDL_Keycode seta, letra;
        int dx, dy;
    } casos[] = {
        {SDLK_LEFT, SDLK_a, -1, 0},
        {SDLK_RIGHT, SDLK_d, 1, 0},
        {SDLK_UP, SDLK_w, 0, -1},
        {SDLK_DOWN, SDLK_s, 0, 1},
    };
    for (const auto& c : casos) {
        for (SDL_Keycode k : {c.seta, c.letra}) {
            SCOPED_TRACE(SDL_GetKeyName(k));
            auto passo = passo_da_tecla(k);
            ASSERT_TRUE(passo.has_value());
            EXPECT_EQ(passo->dx, c.dx);
            EXPECT_EQ(passo->dy, c.dy);
        }
    }
    // Other keys give an empty optional, the numeric keypad's 4 included.
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_SPACE, SDLK_e, SDLK_KP_4}) EXPECT_FALSE(passo_da_tecla(k)) << k;
}

TEST(Geometria, DistanciaPassoEPan) {
    EXPECT_DOUBLE_EQ(distancia(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(distancia(7, 7, 7, 7), 0.0);
    // Sem transbordar nas pontas do int.
    EXPECT_DOUBLE_EQ(distancia(INT_MIN, 0, INT_MAX, 0), 4294967295.0);
    EXPECT_EQ(passo_para(3, 9), 1);
    EXPECT_EQ(passo_para(9, 3), -1);
    EXPECT_EQ(passo_para(4, 4), 0);
    // Centro no meio, 50 colunas para cada lado até as pontas; além delas não limita.
    EXPECT_DOUBLE_EQ(posicao_pan(10, 10), 512.0);
    EXPECT_DOUBLE_EQ(posicao_pan(0, 50), 0.0);
    EXPECT_DOUBLE_EQ(posicao_pan(100, 50), 1024.0);
    // Each column is worth 10.24, so 512 + 99 * 10.24 = 1525.76.
    EXPECT_DOUBLE_EQ(posicao_pan(99, 0), 1525.76);
}

}  // namespace
