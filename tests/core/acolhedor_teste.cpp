// O modo acolhedor nas peças da fundação: a chave, a estimativa do fim da
// fala e as palavras de direção por eixo.
#include "apoio/apoio.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/geometria.h"
#include "core/tempo_costura.h"

#include <gtest/gtest.h>

namespace {

TEST(ModoAcolhedor, SoLigadoComVerdadeiro) {
    struct Caso {
        ordered_json valor;  // nulo: chave ausente
        bool ligado;
    } casos[] = {{nullptr, false}, {true, true}, {false, false}, {"sim", false}, {1, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor.dump());
        restaurar_padroes();
        if (!c.valor.is_null()) config.definir("modo_acolhedor", c.valor);
        EXPECT_EQ(modo_acolhedor(), c.ligado);
    }
    restaurar_padroes();
    // O primeiro config.json não ganha a chave.
    EXPECT_FALSE(config.tem("modo_acolhedor"));
}

TEST(DirecaoPorEixo, CasasEPalavras) {
    struct Caso {
        int dx, dy;
        const char* contando;
        const char* palavras;
    } casos[] = {
        {3, -2, "3 à direita, 2 acima", "à direita, acima"},
        {-1, 0, "1 à esquerda", "à esquerda"},
        {0, 4, "4 abaixo", "abaixo"},
        {-2, 1, "2 à esquerda, 1 abaixo", "à esquerda, abaixo"},
        {0, 0, "na mesma casa", "na mesma casa"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(direcao_por_eixo(c.dx, c.dy, true), c.contando);
        EXPECT_EQ(direcao_por_eixo(c.dx, c.dy, false), c.palavras);
    }
}

class FimDaFala : public testing::Test {
protected:
    uint32_t agora = 10000;
    costura::FonteTicks fonte{[this] { return agora; }};
    apoio::CapturaFala fala;
    void SetUp() override { restaurar_padroes(); }
    void TearDown() override { restaurar_padroes(); }
};

TEST_F(FimDaFala, DuracaoPeloTamanho) {
    EXPECT_EQ(duracao_estimada_fala_ms(""), 400u);
    // Caracteres, não bytes.
    EXPECT_EQ(duracao_estimada_fala_ms("ação"), 400u + 4 * 70);
    EXPECT_EQ(duracao_estimada_fala_ms("Você foi derrotado!"), 400u + 19 * 70);
}

TEST_F(FimDaFala, DesligadoOResultadoInterrompeENaoEspera) {
    falar("Atenção, vida em 0");
    falar_resultado("Você foi derrotado!");
    EXPECT_EQ(fala.falas.back(), (std::pair<std::string, bool>{"Você foi derrotado!", true}));
    EXPECT_EQ(falta_ouvir_resultado_ms(), 0u);
}

TEST_F(FimDaFala, LigadoOResultadoEsperaAFilaEAcabaComOTempoOuComUmaInterrupcao) {
    config.definir("modo_acolhedor", true);
    const std::string antes = "Atenção, vida em 0";
    const std::string resultado = "Você foi derrotado!";
    falar(antes);
    agora += 500;  // o que estava sendo dito já vai pela metade
    falar_resultado(resultado);
    EXPECT_EQ(fala.falas.back(), (std::pair<std::string, bool>{resultado, false}));
    const uint32_t total = duracao_estimada_fala_ms(antes) + duracao_estimada_fala_ms(resultado);
    EXPECT_EQ(falta_ouvir_resultado_ms(), total - 500);
    // Uma fala enfileirada depois não muda o fim do resultado.
    falar("Ranking sincronizado com sucesso!", false);
    EXPECT_EQ(falta_ouvir_resultado_ms(), total - 500);
    agora += total - 500 - 1;
    EXPECT_EQ(falta_ouvir_resultado_ms(), 1u);
    agora += 1;
    EXPECT_EQ(falta_ouvir_resultado_ms(), 0u);

    // Um resultado cortado por uma fala que interrompe não é mais esperado.
    falar_resultado(resultado);
    EXPECT_GT(falta_ouvir_resultado_ms(), 0u);
    falar("Menu principal.");
    EXPECT_EQ(falta_ouvir_resultado_ms(), 0u);
}

}  // namespace
