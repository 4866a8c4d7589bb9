#include "core/tempo.h"
#include "core/tempo_costura.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Relógio falso: a espera avança o tempo em vez de dormir.
struct TempoFalso {
    uint32_t agora = 1000;
    std::vector<uint32_t> esperas;
    costura::FonteTicks fonte{[this] { return agora; }};
    costura::Espera espera{[this](uint32_t ms) {
        esperas.push_back(ms);
        agora += ms;
    }};
};

TEST(Relogio, EsperaOQueFaltaDoQuadroEDevolveOTempoDesdeOTickAnterior) {
    TempoFalso t;
    Relogio r;
    t.agora += 5;  // o quadro gastou 5 ms
    EXPECT_EQ(r.tick(60), 16u);
    EXPECT_EQ(t.esperas, std::vector<uint32_t>{11});
    t.agora += 40;  // quadro lento: não espera
    EXPECT_EQ(r.tick(60), 40u);
    EXPECT_EQ(t.esperas.size(), 1u);
    t.agora += 2500;  // uma pausa longa entra inteira no próximo passo
    EXPECT_EQ(r.tick(30), 2500u);
    EXPECT_EQ(r.tick(30), 33u);
    EXPECT_EQ(t.esperas.back(), 33u);
}

TEST(Relogio, SemTaxaNaoEspera) {
    TempoFalso t;
    Relogio r;
    t.agora += 3;
    EXPECT_EQ(r.tick(0), 3u);
    EXPECT_TRUE(t.esperas.empty());
}

}  // namespace
