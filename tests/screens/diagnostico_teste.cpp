/*
 * Checks the diagnostic report word for word against a table of settings and speech library
 * states. Each case starts from default settings and an empty library folder, starts the speech
 * layer, applies its own changes, and then asks for the report twice: once as plain text and once
 * spoken.
 */
#include "apoio/apoio.h"
#include "core/config.h"
#include "core/constantes_costura.h"
#include "core/fala_costura.h"
#include "screens/diagnostico.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// Raiz de jogo temporária com a biblioteca de fala falsa carregada no início.
class DiagnosticoTeste : public testing::Test {
protected:
    apoio::PastaTemp pasta;
    costura::BibliotecaFalaDescarregada sem_biblioteca;
    std::optional<costura::RaizDoJogo> raiz;

    void SetUp() override {
        setenv("APPDATA", (pasta.caminho / "usuario").c_str(), 1);
        raiz.emplace(pasta.caminho / "jogo");
        restaurar_padroes();
    }

    // Must run before inicializar_nvda to have an effect on loading. copy_file fails if the target
    // exists, so the loop clears the folder first.
    void instalar_biblioteca() {
        std::filesystem::create_directories(CAMINHO_DLL_NVDA().parent_path());
        std::filesystem::copy_file(std::string(BREJAVAL_TESTES_BIN_DIR) + "/libfala_teste_completa.so",
                                   CAMINHO_DLL_NVDA());
    }
};

TEST_F(DiagnosticoTeste, FrasesNaOrdemCerta) {
    const std::string base_fim = "Intro ligada. Música 30 por cento. Efeitos 80 por cento. ";
    struct Caso {
        const char* nome;
        bool biblioteca;
        std::function<void()> preparar;
        std::string esperado;
    } casos[] = {
        {"padrões", true, [] {},
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. " + base_fim + "DLL do NVDA encontrada."},
        {"conta do clube", true,
         [] {
             config.definir("kdx_logado", true);
             config.definir("kdx_nome", "Ana Souza");
             // The balance loses its fraction instead of being rounded: 150.9 is read out as 150.
             config.definir("kdx_vrt_coins", 150.9);
         },
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. " + base_fim +
             "Clube K D X conectado como Ana Souza. Saldo V R T 150. DLL do NVDA encontrada."},
        {"saldo guardado como texto, como a loja do clube lê", true,
         [] {
             config.definir("kdx_logado", true);
             config.definir("kdx_nome", "Ana Souza");
             // A balance stored as text also counts, and the spaces around it are ignored.
             config.definir("kdx_vrt_coins", " 15 ");
         },
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. " + base_fim +
             "Clube K D X conectado como Ana Souza. Saldo V R T 15. DLL do NVDA encontrada."},
        {"clube sem nome nem saldo", true, [] { config.definir("kdx_logado", true); },
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. " + base_fim +
             "Clube K D X conectado como desconhecido. Saldo V R T 0. DLL do NVDA encontrada."},
        {"clube deslogado não aparece", true,
         [] {
             config.definir("kdx_logado", false);
             config.definir("kdx_nome", "Ana");
         },
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. " + base_fim + "DLL do NVDA encontrada."},
        {"valores trocados; nvda desligado ainda é ativo", true,
         [] {
             config.definir("versao", "2.3.1");
             config.definir("player_name", "Zé");
             config.definir("enviar_ranking", false);
             // The report still says NVDA ativo here, since that phrase follows the loaded library
             // and not this setting.
             config.definir("nvda", false);
             config.definir("logo_sound", false);
             // 0.29 * 100 is 28.999999999999996 in a double, and dropping the fraction gives the
             // expected 28.
             config.definir("volume_musica", 0.29);
             config.definir("volume_efeitos", 1.0);
         },
         "Versão 2.3.1. Jogador Zé. Ranking desligado. NVDA ativo. Intro desligada. Música 28 por cento. "
         "Efeitos 100 por cento. DLL do NVDA encontrada."},
        {"biblioteca apagada com o jogo rodando", true, [] { std::filesystem::remove(CAMINHO_DLL_NVDA()); },
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. " + base_fim + "DLL do NVDA não encontrada."},
        {"sem biblioteca", false, [] {},
         "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA indisponível. " + base_fim + "DLL do NVDA não encontrada."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        restaurar_padroes();
        // The last case expects NVDA indisponível after earlier ones loaded the library, so no
        // loaded state may carry over between iterations.
        costura::BibliotecaFalaDescarregada sem_biblioteca_no_caso;
        // A missing folder is no error for remove_all, so the first pass works too.
        std::filesystem::remove_all(CAMINHO_DLL_NVDA().parent_path());
        if (c.biblioteca) instalar_biblioteca();
        inicializar_nvda();
        // Runs after the library is loaded so that a case can delete the file while it is in use.
        // The report then says NVDA ativo but DLL não encontrada, which shows that the two phrases
        // are decided separately.
        c.preparar();
        apoio::CapturaFala fala;
        EXPECT_EQ(obter_relatorio_diagnostico(), c.esperado);
        // Building the report must stay silent; only falar_diagnostico speaks.
        EXPECT_TRUE(fala.falas.empty());
        EXPECT_EQ(falar_diagnostico(), c.esperado);
        // Comparing the whole list also proves that the report goes out as one single utterance,
        // identical to the returned text.
        EXPECT_EQ(fala.falas, (std::vector<std::pair<std::string, bool>>{{c.esperado, true}}));
    }
}

}  // namespace
