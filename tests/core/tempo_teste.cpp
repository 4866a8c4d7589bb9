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

TEST(Relogio, NQuadrosLevamUmSegundoSemDeriva) {
    for (int fps : {60, 30}) {
        SCOPED_TRACE(fps);
        TempoFalso t;
        Relogio r;
        const uint32_t inicio = t.agora;
        const uint32_t curto = static_cast<uint32_t>(1000 / fps);
        uint32_t soma = 0;
        // Dez segundos de quadros que gastam 5 ms cada.
        for (int i = 1; i <= 10 * fps; ++i) {
            t.agora += 5;
            uint32_t dt = r.marcar_quadro(fps);
            EXPECT_TRUE(dt == curto || dt == curto + 1) << "quadro " << i << ": " << dt;
            soma += dt;
            if (i % fps == 0) {
                EXPECT_EQ(t.agora - inicio, static_cast<uint32_t>(i / fps) * 1000u) << i;
            }
        }
        EXPECT_EQ(soma, 10000u);
    }
}

TEST(Relogio, AtrasoCurtoSeRecuperaEPausaLongaNaoDaRajada) {
    TempoFalso t;
    Relogio r;
    EXPECT_EQ(r.marcar_quadro(60), 17u);
    EXPECT_EQ(t.esperas, std::vector<uint32_t>{17});
    t.agora += 25;  // quadro lento, menos de um quadro atrasado: não espera
    EXPECT_EQ(r.marcar_quadro(60), 25u);
    EXPECT_EQ(t.esperas.size(), 1u);
    // O prazo seguinte segue a contagem: o quadro depois do lento é mais curto.
    EXPECT_EQ(r.falta(60), 8u);
    EXPECT_EQ(r.marcar_quadro(60), 8u);
    t.agora += 2500;  // uma pausa longa entra inteira no próximo passo
    EXPECT_EQ(r.marcar_quadro(60), 2500u);
    // E não há quadros de recuperação depois dela: o seguinte espera o quadro inteiro.
    EXPECT_EQ(r.falta(60), 17u);
    EXPECT_EQ(r.marcar_quadro(60), 17u);
    EXPECT_EQ(t.esperas.back(), 17u);
}

TEST(Relogio, OutraTaxaContaAPartirDoUltimoTick) {
    TempoFalso t;
    Relogio r;
    r.marcar_quadro(60);
    t.agora += 5;
    EXPECT_EQ(r.falta(30), 29u);
    EXPECT_EQ(r.marcar_quadro(30), 34u);
    EXPECT_EQ(t.esperas.back(), 29u);
    EXPECT_EQ(r.falta(30), 33u);
}

TEST(Relogio, SemTaxaNaoEspera) {
    TempoFalso t;
    Relogio r;
    t.agora += 3;
    EXPECT_EQ(r.marcar_quadro(0), 3u);
    EXPECT_TRUE(t.esperas.empty());
}

}  // namespace
