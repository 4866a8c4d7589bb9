/*
 * These tests pin down duck construction, per-update movement, boss setup and boss actions, and
 * the ageing and pickup of golden eggs. Random behaviour is made repeatable by seeding the shared
 * generator, so what is drawn after a seed, and in which order, is part of what is checked. A
 * movement test places a duck, sets its timers by hand and calls processar_movimento with the
 * player's coordinates; the result is an optional event, while position, direction and timers
 * change in the duck itself. Sounds and speech are read back from recorded lists instead of being
 * heard.
 */
#include "ducks/ambiente_patos.h"
#include "ducks/gerenciador_patos.h"
#include "ducks/pato.h"

#include <gtest/gtest.h>

// TEST_F takes the fixture class name as the suite name, so this empty subclass is what makes the
// tests appear under Patos.
class Patos : public teste_patos::AmbientePatos {};
using teste_patos::semear_onde_primeiro_real;

namespace {
// Um pato com posição e direção fixas, fora dos sorteios do construtor.
Pato pato_em(const std::string& tipo, int x, int y) {
    // The constructor draws a position and two directions. Only x and y are overwritten below, so
    // a test that depends on direcao_x or direcao_y must set them itself, and building a duck
    // advances the generator.
    Pato p(tipo, 1);
    p.x = x;
    p.y = y;
    return p;
}
}  // namespace

TEST(Pato, VidaEVelocidadePorTipoEOnda) {
    struct Caso {
        std::string tipo;
        int onda;
        int vida;
        int velocidade;
    };
    // Each expected vida equals 1 + onda / 5 in integer division: wave 4 gives 1, 9 gives 2, 14
    // gives 3 and 15 gives 4. Velocidade is the number of updates per step, so a lower value means
    // a faster duck: the kamikaze moves every 20 updates, a normal one every 30.
    const Caso casos[] = {
        {"normal", 1, 1, 30},    {"normal", 4, 1, 30},    {"normal", 5, 2, 30},    {"normal", 9, 2, 30},
        {"kamikaze", 10, 3, 20}, {"sentinela", 14, 3, 40}, {"lider", 15, 4, 15},   {"veloz", 1, 1, 30},
    };
    for (const Caso& c : casos) {
        Pato p(c.tipo, c.onda);
        SCOPED_TRACE(c.tipo + " onda " + std::to_string(c.onda));
        EXPECT_EQ(p.vida, c.vida);
        EXPECT_EQ(p.velocidade_base, c.velocidade);
        EXPECT_EQ(p.velocidade, c.velocidade);
        EXPECT_TRUE(p.vivo);
        EXPECT_FALSE(p.raiva);
        EXPECT_FALSE(p.e_chefe);
        EXPECT_TRUE(p.direcao_x == -1 || p.direcao_x == 1);
        EXPECT_TRUE(p.direcao_y == -1 || p.direcao_y == 1);
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 99);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 99);
    }
}

TEST(Pato, SorteiosNaOrdemXYDirecoes) {
    // The expected values are drawn by hand from the same seed the constructor will see. Adding,
    // removing or reordering a draw in the constructor shifts the values after it and fails this
    // test.
    semear(77);
    int x = uniforme(0, 99);
    int y = uniforme(0, 99);
    int dx = uniforme(0, 1) == 0 ? -1 : 1;
    int dy = uniforme(0, 1) == 0 ? -1 : 1;
    semear(77);
    Pato p("normal", 1);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.direcao_x, dx);
    EXPECT_EQ(p.direcao_y, dy);
}

TEST(Pato, PensamentosDaTabela) {
    Pato p("lider", 1);
    // ASSERT stops the test here on a null pointer, before the lines below dereference it.
    ASSERT_NE(p.pensamentos, nullptr);
    EXPECT_EQ(p.pensamentos->at("lider")[1], "Espalhem os ovos da nova era!");
    EXPECT_EQ(p.pensamentos->at("Unicórnio Corrompido")[0], "EU SOU O PESADELO DE 2026!");
    // A valid type may have no entry in the table, so code that looks up thoughts by type has to
    // cope with a missing key.
    EXPECT_EQ(p.pensamentos->count("veloz"), 0u);
}

TEST_F(Patos, KamikazeSoFereDaPropriaCelula) {
    Pato k = pato_em("kamikaze", 51, 51);  // diagonal: distância 1.41
    for (int i = 0; i < 19; ++i) EXPECT_EQ(processar_movimento(k, 50, 50), std::nullopt) << i;
    // Na 20ª atualização ele pisa na célula do jogador, mas a distância é a do início.
    EXPECT_EQ(processar_movimento(k, 50, 50), std::nullopt);
    ASSERT_EQ(k.x, 50);
    ASSERT_EQ(k.y, 50);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(processar_movimento(k, 50, 50), EventoPato::dano_jogador) << i;
}

TEST_F(Patos, AtordoamentoAdiaODano) {
    Pato k = pato_em("normal", 50, 50);
    // Rage and a shared cell would cause damage at once, which leaves the stun as the only thing
    // holding it back. The third update takes timer_atordoado from 1 to 0 and still returns
    // nothing; the fourth one hurts.
    k.raiva = true;
    k.timer_atordoado = 3;
    k.timer_ia = 7;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(processar_movimento(k, 50, 50), std::nullopt) << i;
    EXPECT_EQ(k.timer_atordoado, 0);
    EXPECT_EQ(k.timer_ia, 7) << "atordoado não conta para o passo";
    EXPECT_EQ(processar_movimento(k, 50, 50), EventoPato::dano_jogador);
}

TEST_F(Patos, PassoDePerseguicaoPodeSerDiagonal) {
    Pato b = pato_em("normal", 40, 60);
    configurar_chefe(b, 100);
    // A boss steps every 20 updates, so starting at 19 makes the next call the step. Each axis
    // moves one cell towards the player: from (40, 60) to (50, 50) that is +1 in x and -1 in y.
    b.timer_ia = 19;
    processar_movimento(b, 50, 50);
    EXPECT_EQ(b.x, 41);
    EXPECT_EQ(b.y, 59);
    EXPECT_EQ(b.timer_ia, 0);
    // With no difference in x that axis stays still, and only y moves, from 60 to 59.
    Pato mesma_coluna = pato_em("kamikaze", 50, 60);
    mesma_coluna.timer_ia = 19;
    processar_movimento(mesma_coluna, 50, 50);
    EXPECT_EQ(mesma_coluna.x, 50);
    EXPECT_EQ(mesma_coluna.y, 59);
}

TEST_F(Patos, PassoDeVagarTestaOsLimites) {
    struct Caso {
        int x, y, dx, dy;
        int fim_x, fim_y, fim_dx, fim_dy;
    };
    // The target cell is tested as a whole: if either axis leaves 0 to 99, neither moves and both
    // directions flip. In the third case x could have gone to 51, but y = 100 blocks the step.
    const Caso casos[] = {
        {99, 50, 1, 0, 99, 50, -1, 0},   // alvo em x = 100: fica e inverte
        {0, 50, -1, 1, 0, 50, 1, -1},    // alvo em x = -1: inverte as duas
        {50, 99, 1, 1, 50, 99, -1, -1},  // alvo em y = 100
        {50, 50, 1, -1, 51, 49, 1, -1},  // dentro do mapa: anda
        {99, 99, 0, 0, 99, 99, 0, 0},    // parado não sai do lugar
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Pato p = pato_em("normal", c.x, c.y);
        p.direcao_x = c.dx;
        p.direcao_y = c.dy;
        // 29 atualizações só contam; a 30ª anda, sem trocar de direção (sorteio >= 0.2).
        for (int i = 0; i < 29; ++i) processar_movimento(p, 0, 0);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.timer_ia, 29);
        // Seeding comes right before the 30th update, after the constructor's draws, so that the
        // update itself consumes the chosen first real.
        semear_onde_primeiro_real([](double r) { return r >= 0.2; });
        EXPECT_EQ(processar_movimento(p, 0, 0), std::nullopt);
        EXPECT_EQ(p.timer_ia, 0);
        EXPECT_EQ(p.x, c.fim_x);
        EXPECT_EQ(p.y, c.fim_y);
        EXPECT_EQ(p.direcao_x, c.fim_dx);
        EXPECT_EQ(p.direcao_y, c.fim_dy);
    }
}

TEST_F(Patos, TrocaDeDirecaoSorteiaXDepoisY) {
    uint64_t s = semear_onde_primeiro_real([](double r) { return r < 0.2; });
    real_uniforme();
    int dx = uniforme(0, 2) - 1;
    int dy = uniforme(0, 2) - 1;
    semear(s);
    Pato p = pato_em("veloz", 50, 50);
    p.timer_ia = 29;
    processar_movimento(p, 0, 0);
    EXPECT_EQ(p.direcao_x, dx);
    EXPECT_EQ(p.direcao_y, dy);
    EXPECT_EQ(p.x, 50 + dx);
    EXPECT_EQ(p.y, 50 + dy);
}

TEST_F(Patos, DistanciasDoAlarmeDaSentinela) {
    struct Caso {
        int dx, dy;
        bool raiva;
        bool alarme;
    };
    const Caso casos[] = {
        {3, 2, false, true},    // 3.61
        {-3, 2, false, true},   // do outro lado: muda só o pan
        {4, 0, false, false},   // exatamente 4
        {0, 0, false, true},
        {1, 0, true, false},    // enraivecida persegue, não alarma
    };
    const int px = 50, py = 50;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // The cases share one fixture, so without this the sounds of earlier cases would add to
        // the count of two expected below.
        limpar_registros();
        Pato s = pato_em("sentinela", px + c.dx, py + c.dy);
        s.raiva = c.raiva;
        for (int i = 0; i < 2; ++i) {
            auto evento = processar_movimento(s, px, py);
            EXPECT_EQ(evento, c.alarme ? std::optional(EventoPato::alerta_sentinela) : std::nullopt);
        }
        if (c.alarme) {
            EXPECT_EQ(s.timer_ia, 0) << "o alarme não conta para o passo";
            ASSERT_EQ(tocados.size(), 2u) << "um quack a cada atualização";
            EXPECT_EQ(tocados[0].arquivo, "pato.wav");
            EXPECT_TRUE(tocados[0].com_pan);
            // The pan follows the duck's own column, scaled by 10.24: dx = 3 is column 53 and
            // gives 542.72, dx = -3 is column 47 and gives 481.28.
            EXPECT_DOUBLE_EQ(tocados[0].posicao, (c.dx + 50) * 10.24);
        } else {
            EXPECT_TRUE(tocados.empty());
        }
    }
}

TEST_F(Patos, ConfigurarBossGritaEAvisa) {
    Pato b("normal", 1);
    int x = b.x, dx = b.direcao_x;
    configurar_chefe(b, 7000);
    EXPECT_EQ(b.tipo, "Unicórnio Corrompido");
    EXPECT_EQ(b.vida, 7000);
    EXPECT_TRUE(b.e_chefe);
    EXPECT_EQ(b.velocidade_base, 20);
    EXPECT_EQ(b.velocidade, 20);
    EXPECT_EQ(b.x, x);
    EXPECT_EQ(b.direcao_x, dx);
    ASSERT_EQ(tocados.size(), 1u);
    EXPECT_EQ(tocados[0].arquivo, "uni_grito.wav");
    // 512 is 50 * 10.24, the middle of the map. The scream is centred wherever the boss stands,
    // since its x keeps the drawn value.
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 512);
    ASSERT_EQ(falas.size(), 1u);
    EXPECT_EQ(falas[0].texto, "ALERTA MÁXIMO! O Unicórnio Corrompido emergiu!");
    EXPECT_TRUE(falas[0].interromper);
}

TEST_F(Patos, AcoesDoBossChamamKamikazeComProbabilidade) {
    Pato b = pato_em("normal", 30, 10);
    b.e_chefe = true;
    // The summon depends on one real draw below 0.015, about 1.5% per call.
    semear_onde_primeiro_real([](double r) { return r < 0.015; });
    EXPECT_EQ(acoes_chefe(b, 50), EventoPato::chamar_kamikaze);
    ASSERT_EQ(tocados.size(), 1u);
    EXPECT_EQ(tocados[0].arquivo, "uni_chamada.wav");
    // The sound comes from the boss's column, 30, and not from the 50 passed as argument.
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 30 * 10.24);

    semear_onde_primeiro_real([](double r) { return r >= 0.015; });
    EXPECT_EQ(acoes_chefe(b, 50), std::nullopt);
    // The list was not cleared, so a count still at 1 shows that the failed draw played nothing.
    EXPECT_EQ(tocados.size(), 1u);
}

TEST(Ovos, AbsorcaoGanhaDoVencimento) {
    struct Caso {
        int timer, dx, dy;
        std::string tipo;
        bool pontos;
        bool fica;
    };
    // With timer 1, an egg at distance 1.41 still scores, whereas one at distance 2 drops to 0 and
    // is removed without an event. An egg that stays loses one tick, 5 to 4.
    const Caso casos[] = {
        {1, 1, 1, "ouro", true, false},    // 1.41: absorvido antes de vencer
        {1, 2, 0, "ouro", false, false},   // vence em silêncio
        {5, 2, 0, "ouro", false, true},    // segue no mapa
        {5, 0, 0, "prata", false, true},   // só o ouro é absorvido
        {600, -1, 0, "ouro", true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.timer) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        std::vector<Ovo> ovos{Ovo{50 + c.dx, 50 + c.dy, c.tipo, c.timer}};
        auto eventos = atualizar_ovos(ovos, 50, 50);
        EXPECT_EQ(eventos, c.pontos ? std::vector<EventoPato>{EventoPato::pontos_ovo} : std::vector<EventoPato>{});
        ASSERT_EQ(ovos.size(), c.fica ? 1u : 0u);
        if (c.fica) {
            EXPECT_EQ(ovos[0].timer, c.timer - 1);
        }
    }
}

TEST(Ovos, VariosOvosMantemAOrdem) {
    // The three middle eggs leave in the same pass: two absorbed, one expired. Having them side by
    // side catches a removal loop that skips the element after an erased one.
    std::vector<Ovo> ovos{{10, 10, "ouro", 50}, {50, 51, "ouro", 50}, {11, 11, "ouro", 1},
                          {49, 49, "ouro", 50}, {20, 20, "ouro", 50}};
    auto eventos = atualizar_ovos(ovos, 50, 50);
    EXPECT_EQ(eventos, (std::vector<EventoPato>{EventoPato::pontos_ovo, EventoPato::pontos_ovo}));
    ASSERT_EQ(ovos.size(), 2u);
    EXPECT_EQ(ovos[0].x, 10);
    EXPECT_EQ(ovos[1].x, 20);
    EXPECT_EQ(ovos[0].timer, 49);
}
