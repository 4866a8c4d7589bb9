// Eventos de um quadro, coleta da missão e o fim de partida.
#include "apoio/apoio.h"
#include "core/aleatorio.h"
#include "core/config.h"
#include "core/fala_costura.h"
#include "core/tempo_costura.h"
#include "match/eventos_jogo.h"
#include "online/ranking_costura.h"

#include <gtest/gtest.h>

namespace {
// Calls the event functions directly, without the match loop. The hooks append to `ordem`, so a
// test can compare the full sequence of speech, pauses and submissions at once, and an unexpected
// extra line also fails it.
class EventosJogo : public testing::Test {
protected:
    apoio::CapturaFala fala;
    Partida partida;
    // These references need `partida` declared above them. Likewise, the hooks below capture
    // `ordem`'s fixture and are declared after it, so they are destroyed before the vector they
    // write to.
    Jogador& p = partida.jogador;
    Mapa& mapa = partida.mapa;
    std::vector<std::string> ordem;  // falas, pausas e envios, na ordem
    costura::Espera espera{[this](uint32_t ms) { ordem.push_back("pausa:" + std::to_string(ms)); }};
    costura::EnvioRanking envio{[this](long long pts, long long onda) {
        ordem.push_back("envio:" + std::to_string(pts) + "," + std::to_string(onda));
    }};
    costura::OuvinteFala ouvinte_fala{[this](const std::string& t, bool) { ordem.push_back(t); }};

    void SetUp() override {
        restaurar_padroes();
        limpar_grade(mapa);
        p = Jogador{};
    }
    // Dereferences the cell without a null check, so the player must stand inside the map.
    std::optional<std::string> item_aos_pes() { return celula(mapa, p.x, p.y)->item; }
};

// Semente cujos dois primeiros reais satisfazem os testes.
void semear_para(bool (*primeiro)(double), bool (*segundo)(double)) {
    // Tries seeds 1, 2, 3 and so on until the first two draws meet both conditions. There is no
    // upper limit, so a pair of conditions that no seed meets would loop forever.
    for (uint64_t s = 1;; ++s) {
        semear(s);
        double a = real_uniforme();
        double b = real_uniforme();
        if (primeiro(a) && segundo(b)) {
            // The trial consumed two draws; seeding again makes the code under test receive those
            // same two values.
            semear(s);
            return;
        }
    }
}
}  // namespace

// Both hits count even though the first already brings life to 0: 1 becomes 0, then -1, with an
// announcement for each. The call returns false once life has run out.
TEST_F(EventosJogo, DoisGolpesNoMesmoQuadroComVida1) {
    p.vida = 1;
    EXPECT_FALSE(
        tratar_eventos_partida({EventoPato::dano_jogador, EventoPato::dano_jogador}, partida, false, std::nullopt));
    EXPECT_EQ(p.vida, -1);
    EXPECT_EQ(ordem, (std::vector<std::string>{"Atenção, vida em 0", "Atenção, vida em -1"}));
}

TEST_F(EventosJogo, EscudoAbsorveUmGolpe) {
    p.vida = 1;
    p.escudo_exclusivo = 1;
    EXPECT_TRUE(tratar_eventos_partida({EventoPato::dano_jogador}, partida, false, std::nullopt));
    EXPECT_EQ(p.vida, 1);
}

TEST_F(EventosJogo, OvoDaDuzentosEmQualquerModo) {
    const ParamsMissao params{3, "Amostra", "normal", false, std::nullopt, false, std::nullopt, std::nullopt};
    // Points and log are reset each round because both modes share the fixture: 5 + 200 = 205
    // either way. The sentinel alert adds no line to the log.
    for (bool missao : {false, true}) {
        p.pontos = 5;
        ordem.clear();
        EXPECT_TRUE(tratar_eventos_partida({EventoPato::pontos_ovo, EventoPato::alerta_sentinela}, partida, missao,
                                           missao ? std::optional(params) : std::nullopt));
        EXPECT_EQ(p.pontos, 205);
        EXPECT_EQ(ordem, (std::vector<std::string>{"Ovo de ouro absorvido. Mais duzentos pontos."}));
    }
}

TEST_F(EventosJogo, AbateForaDaMissaoNaoLargaNadaNemSorteia) {
    // Notes the first draw of seed 7, then rewinds. If the same value comes out after the call,
    // the handler consumed no random number.
    semear(7);
    double esperado = real_uniforme();
    semear(7);
    EXPECT_TRUE(tratar_eventos_partida({EventoPato::pato_morto, EventoPato::chefe_derrotado, EventoPato::pato_morto},
                                       partida, false, std::nullopt));
    EXPECT_FALSE(item_aos_pes());
    EXPECT_TRUE(ordem.empty());
    EXPECT_EQ(real_uniforme(), esperado);
}

TEST_F(EventosJogo, LargasDaMissaoCaemAosPesETrocamOItem) {
    struct Caso {
        const char* nome;
        bool cura;
        bool (*primeiro)(double);
        bool (*segundo)(double);
        std::optional<std::string> item;
        std::vector<std::string> falas;
    };
    // The first draw decides the mission item (below 0.35), the second the medical kit (below 0.2,
    // only with `cura`). A cell holds one item, so draws of 0.10 and 0.15 announce both drops but
    // leave only the kit. When neither drops, the old item stays.
    const Caso casos[] = {
        {"item da missão", false, [](double a) { return a < 0.35; }, [](double) { return true; }, "Chifre",
         {"Chifre detectado no solo!"}},
        {"nada", false, [](double a) { return a >= 0.35; }, [](double) { return true; }, "Pedra velha", {}},
        {"kit troca o item da missão", true, [](double a) { return a < 0.35; }, [](double b) { return b < 0.2; },
         "Kit Médico", {"Chifre detectado no solo!", "Suprimento médico dropado!"}},
        {"só o kit", true, [](double a) { return a >= 0.35; }, [](double b) { return b < 0.2; }, "Kit Médico",
         {"Suprimento médico dropado!"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ordem.clear();
        celula(mapa, p.x, p.y)->item = "Pedra velha";
        const ParamsMissao params{3, "Chifre", "normal", false, std::nullopt, c.cura, std::nullopt, std::nullopt};
        // Must come right before the call: any draw in between would shift the two chosen values.
        semear_para(c.primeiro, c.segundo);
        EXPECT_TRUE(tratar_eventos_partida({EventoPato::pato_morto}, partida, true, params));
        EXPECT_EQ(item_aos_pes(), c.item);
        EXPECT_EQ(ordem, c.falas);
    }
}

TEST_F(EventosJogo, ChefeDerrotadoPoeOItemAosPesAntesDoSorteioDoAbate) {
    const ParamsMissao params{1, "Chifre", "arena", true, 7000, true, std::nullopt, std::nullopt};
    p.x = 10;
    p.y = 20;
    // Both draws are chosen to fail, for example 0.5 and 0.6, so the item on the ground can only
    // come from the boss event, and the duck kill that follows must not remove it.
    semear_para([](double a) { return a >= 0.35; }, [](double b) { return b >= 0.2; });
    EXPECT_TRUE(tratar_eventos_partida({EventoPato::chefe_derrotado, EventoPato::pato_morto}, partida, true, params));
    EXPECT_EQ(item_aos_pes(), "Chifre");
    EXPECT_EQ(ordem, (std::vector<std::string>{"O Unicórnio foi neutralizado! Colete o Chifre aos seus pés!"}));
}

TEST_F(EventosJogo, ColetaDaMissao) {
    struct Caso {
        bool missao, teve_item;
        int coletados, objetivo;
        std::pair<int, bool> esperado;
        std::vector<std::string> falas;
    };
    // The pair is the new count and whether the goal was reached: 0 + 1 of 1 gives {1, true}, 1 +
    // 1 of 3 gives {2, false}. Without a mission or without an item, the count returns unchanged
    // and nothing is spoken.
    const Caso casos[] = {
        {true, true, 0, 1, {1, true}, {"Chifre coletado! 1 de 1."}},
        {true, true, 1, 3, {2, false}, {"Chifre coletado! 2 de 3."}},
        {true, false, 1, 3, {1, false}, {}},
        {false, true, 1, 3, {1, false}, {}},
    };
    for (const Caso& c : casos) {
        ordem.clear();
        EXPECT_EQ(processar_coleta_missao(c.missao, c.teve_item, c.coletados, c.objetivo, "Chifre"), c.esperado);
        EXPECT_EQ(ordem, c.falas);
    }
}

TEST_F(EventosJogo, FimDeJogoFalaEsperaUmSegundoEEnvia) {
    struct Caso {
        MotivoFim motivo;
        std::string fala;
    };
    const Caso casos[] = {
        {MotivoFim::tempo, "O tempo acabou! Pontuação final: 340 pontos na onda 3."},
        {MotivoFim::morte, "Você foi derrotado! Pontuação final: 340 pontos na onda 3."},
        {MotivoFim::manual, "Sincronizando ranking manual. 340 pontos."},
        {MotivoFim::onda_limpa, "Onda 3 concluída. Pontuação atual: 340."},
    };
    // The reason changes only the sentence. The one-second pause and the submission follow in the
    // same order in each case, including the manual sync and the cleared wave.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fala);
        ordem.clear();
        gerenciar_fim_jogo(340, 3, c.motivo);
        EXPECT_EQ(ordem, (std::vector<std::string>{c.fala, "pausa:1000", "envio:340,3"}));
    }
    ordem.clear();
    // With no reason given, the time-out sentence is used.
    gerenciar_fim_jogo(1, 1);
    EXPECT_EQ(ordem.front(), "O tempo acabou! Pontuação final: 1 pontos na onda 1.");
}
