// O modo acolhedor nas peças da fundação: a chave, a estimativa do fim da
// fala e as palavras de direção por eixo.
#include "apoio/apoio.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/geometria.h"
#include "core/fala_costura.h"
#include "core/tempo_costura.h"

#include <gtest/gtest.h>

#include <functional>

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

// F3, F4 e F5 no meio de um resultado: a tecla é atendida e o resultado
// volta para a fila, a não ser que ela tenha dito o próprio resultado.
TEST_F(FimDaFala, TeclasDoHistoricoDeixamOResultadoNaFila) {
    const std::string antes = "Atenção, vida em 0";
    const std::string resultado = "Você foi derrotado!";
    using Fala = std::pair<std::string, bool>;
    struct Caso {
        const char* nome;
        bool ligado;
        std::function<void()> tecla;
        std::vector<Fala> depois;  // o que a tecla faz sair
        uint32_t falta;            // quanto do resultado ainda se espera
    } casos[] = {
        {"F3 repete o resultado", true, [] { repetir_ultima_fala(); }, {{resultado, true}},
         duracao_estimada_fala_ms(resultado)},
        {"F4 volta para a fala de antes", true, [] { percorrer_historico(-1); },
         {{resultado + " 2 de 2.", true}},  // o passeio começa pela mais nova: o próprio resultado
         duracao_estimada_fala_ms(resultado + " 2 de 2.")},
        {"F4 duas vezes", true, [] { percorrer_historico(-1), percorrer_historico(-1); },
         {{resultado + " 2 de 2.", true}, {antes + ". 1 de 2.", true}, {resultado, false}},
         duracao_estimada_fala_ms(antes + ". 1 de 2.") + duracao_estimada_fala_ms(resultado)},
        {"desligado: a tecla só repete", false, [] { repetir_ultima_fala(); }, {{resultado, true}}, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        costura::HistoricoFalasVazio vazio;
        config.definir("modo_acolhedor", c.ligado);
        falar(antes);
        falar_resultado(resultado);
        agora += 300;
        fala.falas.clear();
        c.tecla();
        EXPECT_EQ(fala.falas, c.depois);
        EXPECT_EQ(falta_ouvir_resultado_ms(), c.falta);
        agora += 100000;
        EXPECT_EQ(falta_ouvir_resultado_ms(), 0u);
    }
}

// O aviso de pato perto no modo: o que vale menos espera atrás dele; o que o
// jogador pede (uma fala comum) o corta; outro aviso espera a vez. Sem o modo,
// tudo interrompe como sempre.
TEST_F(FimDaFala, AvisoNaoECortadoPeloQueValeMenos) {
    const std::string aviso = "Pato perto, abaixo";
    struct Caso {
        const char* nome;
        bool ligado;
        uint32_t depois_ms;  // quanto depois do aviso vem a outra fala
        std::function<void()> outra;
        bool interrompe;
    } casos[] = {
        {"golpe no meio do aviso", true, 500, [] { falar_secundaria("Atenção, vida em 4"); }, false},
        {"pensamento no meio do aviso", true, 500, [] { falar_secundaria("Pato kamikaze: Alvo humano detectado!"); },
         false},
        {"outro aviso", true, 500, [] { falar_aviso("Pato perto, à esquerda"); }, false},
        {"golpe depois do aviso", true, duracao_estimada_fala_ms(aviso), [] { falar_secundaria("Atenção, vida em 4"); },
         true},
        {"o jogador pede o status", true, 500, [] { falar("Vida 5."); }, true},
        {"desligado", false, 500, [] { falar_secundaria("Atenção, vida em 4"); }, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        config.definir("modo_acolhedor", c.ligado);
        falar("Ronda 1.");
        falar_aviso(aviso);
        EXPECT_TRUE(fala.falas.back().second);  // o aviso corta o que não é aviso nem resultado
        EXPECT_EQ(fala_protegida_no_ar(), c.ligado);
        agora += c.depois_ms;
        c.outra();
        EXPECT_EQ(fala.falas.back().second, c.interrompe);
        agora += 100000;
    }
    // Um resultado no ar também segura o aviso.
    config.definir("modo_acolhedor", true);
    falar_resultado("Onda 1 concluída. Pontuação atual: 11.");
    falar_aviso(aviso);
    EXPECT_FALSE(fala.falas.back().second);
}

}  // namespace
