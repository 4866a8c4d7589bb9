/*
 * Checks the settings store against a real file in a temporary root: a test writes raw text, calls
 * carregar to merge it into the shared config, changes keys, calls salvar and compares the bytes
 * on disk. Printed messages are checked through linhas, and the volume adjustment test also
 * captures what is spoken. The Volume and Caminhos tests at the end need no fixture, because they
 * call conversion functions directly with fixed values.
 */
#include "apoio/apoio.h"
#include "apoio/raiz_temporaria.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/volume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

namespace {

// Compared byte for byte, so it also pins down the four-space indent, the key order, accents kept
// as raw UTF-8 and no newline after the closing brace.
const char* const PADROES_GRAVADOS =
    "{\n    \"nvda\": true,\n    \"logo_sound\": true,\n    \"volume_musica\": 0.3,\n"
    "    \"volume_efeitos\": 0.8,\n    \"volume_ambiente\": 0.6,\n    \"enviar_ranking\": true,\n"
    "    \"player_name\": \"Herói\"\n}";

// Copiar o valor lido estouraria a pilha.
const std::string APROFUNDADO_DEMAIS = "{\"player_name\": " + apoio::listas_aninhadas(100000) + "}";

class ConfigTeste : public apoio::RaizTemporaria {
protected:
    // The stream is a temporary that closes at the end of the statement, so the text is already on
    // disk when carregar runs. Binary mode keeps the bytes unchanged.
    void escrever_config(const std::string& texto) { std::ofstream(ARQUIVO_CONFIG(), std::ios::binary) << texto; }
    std::string config_gravado() { return apoio::ler(ARQUIVO_CONFIG()); }
};

// A missing file is not an error: loading prints nothing and leaves the defaults in place. An
// empty file, by contrast, is reported as broken in a later test.
TEST_F(ConfigTeste, PrimeiroInicioGravaOsSetePadroesNaOrdem) {
    carregar();
    salvar();
    EXPECT_EQ(config_gravado(), PADROES_GRAVADOS);
    EXPECT_TRUE(linhas.empty());
}

TEST_F(ConfigTeste, ChavesDoArquivoFicamDepoisDosPadroesEAsNovasNoFim) {
    escrever_config(R"({"extra_b": [], "volume_musica": 0.35, "extra_a": {"x": "ção"}, "player_name": "Zé"})");
    carregar();
    config.definir("apito", 2);
    config.definir("nova", 1.0);
    salvar();
    EXPECT_EQ(config_gravado(),
              "{\n    \"nvda\": true,\n    \"logo_sound\": true,\n    \"volume_musica\": 0.35,\n"
              "    \"volume_efeitos\": 0.8,\n    \"volume_ambiente\": 0.6,\n    \"enviar_ranking\": true,\n"
              "    \"player_name\": \"Zé\",\n    \"extra_b\": [],\n    \"extra_a\": {\n        \"x\": \"ção\"\n    },\n"
              "    \"apito\": 2,\n    \"nova\": 1.0\n}");
}

// Removing a key gives up its position, so kdx_logado, defined first, ends up after kdx_nome.
// Removing a key that does not exist does nothing.
TEST_F(ConfigTeste, ChaveRemovidaEDefinidaDeNovoVaiParaOFim) {
    config.definir("kdx_logado", true);
    config.definir("kdx_nome", "Ana");
    config.remover("kdx_logado");
    config.remover("inexistente");
    config.definir("kdx_logado", false);
    salvar();
    std::string t = config_gravado();
    EXPECT_LT(t.find("kdx_nome"), t.find("kdx_logado"));
}

TEST_F(ConfigTeste, ArquivoQuebradoDaOErroMantemPadroesESaoSubstituidoNoProximoSalvar) {
    struct Caso {
        // Covers bad syntax, valid JSON whose root is not an object, an empty file and nesting
        // 100000 levels deep.
        const char* conteudo;
    } casos[] = {{"{nao e json"}, {"[1, 2, 3]"}, {"\"texto\""}, {""}, {APROFUNDADO_DEMAIS.c_str()}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.conteudo);
        // The cases share one config and one message list, so both are reset before each round.
        restaurar_padroes();
        linhas.clear();
        escrever_config(caso.conteudo);
        carregar();
        ASSERT_EQ(linhas.size(), 1u);
        // rfind with position 0 only matches at the start, which makes this a prefix check that
        // leaves the rest of the message free.
        EXPECT_EQ(linhas[0].rfind("Erro ao carregar config: ", 0), 0u);
        EXPECT_EQ(apoio::ler(ARQUIVO_CONFIG()), caso.conteudo);  // intocado até salvar
        salvar();
        EXPECT_EQ(config_gravado(), PADROES_GRAVADOS);
    }
}

TEST_F(ConfigTeste, FalhaAoGravarAvisaEMantemAMemoria) {
    std::filesystem::create_directories(ARQUIVO_CONFIG());  // uma pasta no lugar do arquivo
    config.definir("apito", 3);
    salvar();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].rfind("Erro ao salvar config: ", 0), 0u);
    EXPECT_EQ(config.ler_int("apito", 0), 3);
}

TEST_F(ConfigTeste, SalvarNaoDeixaTemporariosParaTras) {
    salvar();
    salvar();
    int arquivos = 0;
    for (auto& e : std::filesystem::directory_iterator(APPDATA())) {
        (void)e;
        ++arquivos;
    }
    // Only the config file may remain after two saves; a leftover temporary would raise the count
    // to 2.
    EXPECT_EQ(arquivos, 1);
}

TEST_F(ConfigTeste, ValoresDeTipoErradoUsamOFallback) {
    escrever_config(R"({"volume_musica": "alto", "player_name": 7, "logo_sound": "sim", "apito": "dois", "bonus": 2.9})");
    carregar();
    // The 0.5 differs from the built-in 0.3, which shows that a value of the wrong type yields the
    // caller's fallback and not the default.
    EXPECT_DOUBLE_EQ(config.ler_numero("volume_musica", 0.5), 0.5);
    EXPECT_EQ(config.ler_texto("player_name", "Herói"), "Herói");
    EXPECT_TRUE(config.ler_bool("logo_sound", true));
    EXPECT_EQ(config.ler_int("apito", 0), 0);
    // A fractional number is still a number, so it is truncated to 2 and the fallback is not used.
    EXPECT_EQ(config.ler_int("bonus", 0), 2);
    EXPECT_EQ(config.ler_int("ausente", 0), 0);
    EXPECT_FALSE(config.tem("ausente"));  // ler nunca acrescenta
}

// The result is rounded and kept between 0 and 1: 1.0 + 0.05 stays 1.0, and 0.02 - 0.05 becomes
// 0.0. The spoken percentage is truncated, so 0.29 is heard as 28, since 0.29 * 100 falls just
// under 29 in a double.
TEST_F(ConfigTeste, AjustarVolumeArredondaFalaESalva) {
    apoio::CapturaFala fala;
    struct Caso {
        double inicio, delta, esperado;
        const char* falado;
        const char* gravado;
    } casos[] = {
        {0.3, 0.05, 0.35, "35 por cento", "0.35"},   {1.0, 0.05, 1.0, "100 por cento", "1.0"},
        {0.0, -0.05, 0.0, "0 por cento", "0.0"},     {0.34, -0.05, 0.29, "28 por cento", "0.29"},
        {0.8, -0.05, 0.75, "75 por cento", "0.75"},  {0.02, -0.05, 0.0, "0 por cento", "0.0"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.inicio);
        config.definir("volume_efeitos", c.inicio);
        fala.falas.clear();
        ajustar_volume("volume_efeitos", c.delta);
        EXPECT_EQ(config.ler_numero("volume_efeitos", -1), c.esperado);
        ASSERT_EQ(fala.falas.size(), 1u);
        EXPECT_EQ(fala.falas[0].first, c.falado);
        EXPECT_TRUE(fala.falas[0].second);
        // The trailing comma forces a match on the whole number, so 0.35000000000000003 would not
        // pass as 0.35.
        EXPECT_NE(config_gravado().find("\"volume_efeitos\": " + std::string(c.gravado) + ","), std::string::npos);
    }
}

// Fourteen steps go from 0.3 exactly to 1.0 and six more come down to 0.7. The comparisons are
// exact, so any error left over from a step would show.
TEST_F(ConfigTeste, PassosDeCincoCentesimosNaoAcumulamErro) {
    config.definir("volume_musica", 0.3);
    for (int i = 0; i < 14; ++i) ajustar_volume("volume_musica", 0.05);
    EXPECT_EQ(config.ler_numero("volume_musica", -1), 1.0);
    for (int i = 0; i < 6; ++i) ajustar_volume("volume_musica", -0.05);
    EXPECT_EQ(config.ler_numero("volume_musica", -1), 0.7);
    EXPECT_NE(config_gravado().find("\"volume_musica\": 0.7,"), std::string::npos);
}

TEST(Volume, ArredondamentoECentesimosTruncados) {
    struct Caso {
        double valor, arredondado;
        int porcentagem;
    } casos[] = {
        {0.35000000000000003, 0.35, 35}, {0.29, 0.29, 28}, {0.125, 0.12, 12}, {0.375, 0.38, 38},
        {0.3 + 0.05 + 0.05, 0.4, 40}, {1.0, 1.0, 100}, {0.0, 0.0, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(arredondar_centesimo(c.valor), c.arredondado);
        EXPECT_EQ(porcentagem_volume(c.arredondado), c.porcentagem);
    }
}

// Um config.json editado à mão pode ter qualquer número no volume.
TEST(Volume, PorcentagemDeVolumeForaDoIntervalo) {
    // Values beyond int saturate at its limits and NaN gives 0, because converting such a double
    // straight to int is undefined in C++.
    struct Caso {
        double valor;
        int porcentagem;
    } casos[] = {
        {1.5, 150},
        {-0.25, -25},
        {1e300, std::numeric_limits<int>::max()},
        {-1e300, std::numeric_limits<int>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(porcentagem_volume(c.valor), c.porcentagem);
    }
}

// A null and an empty variable both fall back to the folder inside the game root; the same
// subfolders are appended in every case.
TEST(Caminhos, PastaDoUsuario) {
    struct Caso {
        const char* appdata;
        const char* esperado;
    } casos[] = {
        {nullptr, "/jogo/.dados/Torvelim/brejaval"},
        {"", "/jogo/.dados/Torvelim/brejaval"},
        {"/home/ana/dados", "/home/ana/dados/Torvelim/brejaval"},
    };
    for (const auto& c : casos) EXPECT_EQ(calcular_appdata("/jogo", c.appdata), std::filesystem::path(c.esperado));
}

// The order matters: the address as given comes first, and both https forms come before the http
// ones.
TEST(Caminhos, VariantesDoEndereco) {
    EXPECT_EQ(variantes_url("https://www.exemplo.com.br/jogo/ranking.php"),
              (std::vector<std::string>{"https://www.exemplo.com.br/jogo/ranking.php",
                                        "https://exemplo.com.br/jogo/ranking.php",
                                        "http://www.exemplo.com.br/jogo/ranking.php",
                                        "http://exemplo.com.br/jogo/ranking.php"}));
    EXPECT_EQ(URLS_RANKING.size(), 4u);
    EXPECT_EQ(URLS_RANKING[0], URL_BASE_JOGO + "ranking.php");
}

}  // namespace
