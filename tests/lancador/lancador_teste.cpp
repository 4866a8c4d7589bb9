/*
 * Checks how the game starts, ends and fails, from two sides. Some tests run the real executable
 * through a shell in a temporary folder, then read its exit status, its console text and the files
 * it left there. The others call the report builder and the state loop inside the test process,
 * with a lambda standing in for the game states. The temporary folder keeps the settings and logs
 * of one run apart from those of another.
 */
#include "apoio/apoio.h"
#include "core/config.h"
#include "core/console.h"
#include "core/console_costura.h"
#include "core/constantes.h"
#include "lancador/lancador.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

const std::string EXECUTAVEL = std::string(BREJAVAL_JOGO_DIR) + "/brejaval";

// Muda a pasta de trabalho durante o teste.
struct NaPasta {
    // The initializer runs before the constructor body, so this holds the folder from before the
    // change.
    std::filesystem::path antes = std::filesystem::current_path();
    explicit NaPasta(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    // Declared after the temporary folder in a test, this object is destroyed first, so the
    // process has left that folder by the time it goes away.
    ~NaPasta() { std::filesystem::current_path(antes); }
};

// Shell prefix for running without a screen or sound device. The trailing space separates it from
// the command, and the quotes let the path contain spaces.
std::string ambiente(const std::filesystem::path& appdata) {
    return "env APPDATA='" + appdata.string() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
}

TEST(Lancador, DoInicioAoFimSalvaOsPadroesESaiComZero) {
    apoio::PastaTemp pasta;
    auto [status, saida] = apoio::rodar_ate_fechar(EXECUTAVEL, pasta.caminho, pasta.caminho / "ad");
    EXPECT_EQ(status, 0) << saida;
    auto boas_vindas = saida.find("[TTS Offline]: Jogo inicializado. Bem-vindo ao lago!");
    auto despedida = saida.find("[TTS Offline]: Encerrando o sistema. Até a próxima caçada!");
    // The offline speech lines are required only if the console does not report the NVDA DLL as
    // loaded.
    if (saida.find("Sucesso: DLL do NVDA carregada") == std::string::npos) {
        EXPECT_NE(boas_vindas, std::string::npos) << saida;
        EXPECT_NE(despedida, std::string::npos) << saida;
        EXPECT_LT(boas_vindas, despedida);
        auto menu = saida.find("[TTS Offline]: Menu principal. Bem-vindo, Herói. Use as setas para navegar.");
        // A missing menu line gives npos, the largest value, so it passes here and fails in the
        // next comparison.
        EXPECT_LT(boas_vindas, menu) << saida;
        EXPECT_LT(menu, despedida) << saida;
    }
    // No settings existed before the run, so the saved file must match the serialized defaults
    // byte for byte.
    EXPECT_EQ(apoio::ler(pasta.caminho / "ad" / "Torvelim" / "brejaval" / "config.json"),
              serializar_config(config_padrao()));
    EXPECT_FALSE(std::filesystem::exists(pasta.caminho / "brejaval.log"));
}

TEST(Lancador, FalaNoConsoleNaOrdemEMantemAsChavesDoArquivo) {
    apoio::PastaTemp pasta;
    auto usuario = pasta.caminho / "ad" / "Torvelim" / "brejaval";
    std::filesystem::create_directories(usuario);
    // One known key with a changed value and one unknown key: both must survive the run.
    std::ofstream(usuario / "config.json") << R"({"nvda": false, "extra": "ção"})";
    auto [status, saida] = apoio::rodar_ate_fechar(EXECUTAVEL, pasta.caminho, pasta.caminho / "ad");
    EXPECT_EQ(status, 0) << saida;
    auto boas_vindas = saida.find("[TTS Offline]: Jogo inicializado. Bem-vindo ao lago!");
    auto menu = saida.find("[TTS Offline]: Menu principal. Bem-vindo, Herói. Use as setas para navegar.");
    auto despedida = saida.find("[TTS Offline]: Encerrando o sistema. Até a próxima caçada!");
    ASSERT_NE(boas_vindas, std::string::npos) << saida;
    ASSERT_NE(menu, std::string::npos) << saida;
    ASSERT_NE(despedida, std::string::npos) << saida;
    EXPECT_LT(boas_vindas, menu);
    EXPECT_LT(menu, despedida);
    std::string gravado = apoio::ler(usuario / "config.json");
    // A search limited to position 0 means "starts with": nvda keeps false, and the absent
    // logo_sound is filled in after it.
    EXPECT_EQ(gravado.rfind("{\n    \"nvda\": false,\n    \"logo_sound\": true,", 0), 0u) << gravado;
    // The unknown key follows player_name, with its accents written unescaped.
    EXPECT_NE(gravado.find("\"player_name\": \"Herói\",\n    \"extra\": \"ção\""), std::string::npos) << gravado;
}

TEST(Lancador, FalhaNoInicioGravaBrejavalLogNaPastaDeTrabalho) {
    apoio::PastaTemp pasta;
    std::ofstream(pasta.caminho / "arquivo") << "x";  // a pasta do usuário não pode ser criada dentro de um arquivo
    // The working folder is separate from the user folder, so finding the log here shows which of
    // the two received it.
    std::filesystem::create_directories(pasta.caminho / "trabalho");
    auto [status, saida] = apoio::rodar("cd '" + (pasta.caminho / "trabalho").string() + "' && " +
                                        ambiente(pasta.caminho / "arquivo") + "'" + EXECUTAVEL + "'");
    EXPECT_NE(status, 0);
    std::string log = apoio::ler(pasta.caminho / "trabalho" / "brejaval.log");
    EXPECT_EQ(log.rfind("--- LOG DE ERRO CRITICO ---\n", 0), 0u) << log;
    EXPECT_NE(log.find("filesystem_error"), std::string::npos) << log;
    EXPECT_EQ(log.back(), '\n');
    EXPECT_NE(saida.find("\nOcorreu um erro critico. Detalhes salvos em brejaval.log:\n"), std::string::npos) << saida;
    EXPECT_FALSE(std::filesystem::exists(BREJAVAL_JOGO_DIR "/brejaval.log"));
}

TEST(Lancador, SemVideoGravaOErroFechaAMidiaESaiNormalmente) {
    apoio::PastaTemp pasta;
    // O mixer e o banco já abriram na fundação; a janela não abre. A mídia
    // fecha na volta por falha e o processo termina sem sinal nem travar.
    auto [status, saida] = apoio::rodar("cd '" + pasta.caminho.string() + "' && env APPDATA='" +
                                        (pasta.caminho / "ad").string() +
                                        "' SDL_VIDEODRIVER=nenhum SDL_AUDIODRIVER=dummy '" + EXECUTAVEL + "'");
    // Unlike the failure to create the user folder, a failure to open the video still exits with
    // zero.
    EXPECT_EQ(status, 0) << saida;
    std::string log = apoio::ler(pasta.caminho / "brejaval.log");
    EXPECT_NE(log.find("std::runtime_error: não foi possível iniciar o vídeo: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Sinal"), std::string::npos) << log;
    EXPECT_EQ(saida.find("Bem-vindo ao lago"), std::string::npos) << saida;
}

TEST(Lancador, RelatorioTemPilhaETipoComMensagemNaUltimaLinha) {
    std::string r = montar_relatorio("std::runtime_error", "falhou", {"  a()", "  b()"});
    EXPECT_EQ(r, "Pilha de chamadas (a mais externa primeiro):\n  a()\n  b()\nstd::runtime_error: falhou\n");
}

TEST(Lancador, FalhaNoLacoVaiParaErroCriticoEAnunciaSemSair) {
    apoio::PastaTemp pasta;
    NaPasta na(pasta.caminho);
    apoio::CapturaFala fala;
    std::vector<std::string> linhas;
    std::optional<costura::OuvinteConsole> ouvinte;
    // Being optional, the listener can be removed by reset() before the captured lines are
    // examined.
    ouvinte.emplace([&](const std::string& l) { linhas.push_back(l); });
    Tela tela;
    Relogio relogio;
    int chamadas = 0;
    rodar_laco_estados(tela, relogio, [&](Tela&, Relogio&) -> std::optional<EstadoJogo> {
        ++chamadas;
        // The first call returns a state, so the loop calls again; the second throws, and a total
        // of 2 proves that the loop stopped there.
        if (chamadas == 1) return EstadoJogo::menu;
        throw std::runtime_error("pato quebrado");
    });
    ouvinte.reset();
    EXPECT_EQ(chamadas, 2);
    std::string log = apoio::ler(pasta.caminho / "erro_critico.log");
    EXPECT_EQ(log.find("--- LOG"), std::string::npos);
    EXPECT_NE(log.find("std::runtime_error: pato quebrado\n"), std::string::npos) << log;
    // The console receives the heading and the whole log as a single entry, hence the comparison
    // with one element.
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Erro crítico:\n" + log), linhas.end());
    EXPECT_EQ(fala.textos(), std::vector<std::string>{"Ocorreu um erro no código. Verifique o arquivo de log."});
}

TEST(Lancador, EstadoAusenteEncerraOLaco) {
    Tela tela;
    Relogio relogio;
    int chamadas = 0;
    rodar_laco_estados(tela, relogio, [&](Tela&, Relogio&) -> std::optional<EstadoJogo> {
        ++chamadas;
        // No next state means a normal end: the step runs once and is not called again.
        return std::nullopt;
    });
    EXPECT_EQ(chamadas, 1);
}

}  // namespace
