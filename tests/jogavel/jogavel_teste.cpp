// Partidas de verdade: o executável sob o Xvfb, jogado pelo teclado, ouvido
// pelo console.

#include "jogavel/jogavel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

using nlohmann::ordered_json;
using jogavel::Jogo;
namespace fs = std::filesystem;

namespace {

class Jogavel : public testing::Test {
protected:
    apoio::PastaTemp pasta;

    fs::path raiz() const { return pasta.caminho / "jogo"; }
    fs::path appdata() const { return pasta.caminho / "usuario"; }
    fs::path pasta_usuario() const { return appdata() / "Torvelim" / "brejaval"; }
    fs::path arquivo_config() const { return pasta_usuario() / "config.json"; }

    void SetUp() override {
        ASSERT_NO_THROW(jogavel::display_x());
        jogavel::montar_raiz(raiz());
    }

    // config.json escrito antes do jogo abrir.
    void configurar(const ordered_json& valores) {
        fs::create_directories(pasta_usuario());
        std::ofstream(arquivo_config(), std::ios::binary) << valores.dump(4);
    }

    ordered_json config_gravada() const {
        return ordered_json::parse(apoio::ler(arquivo_config()), nullptr, false);
    }

    // O jogo aberto até o menu principal, sem introdução (logo_sound desligado).
    std::unique_ptr<Jogo> abrir_no_menu(const std::string& nome = "Herói") {
        auto jogo = std::make_unique<Jogo>(raiz(), appdata(), pasta.caminho);
        if (!jogo->ouvir("Jogo inicializado. Bem-vindo ao lago!") || !jogo->achar_janela() ||
            !jogo->ouvir("Menu principal. Bem-vindo, " + nome + ". Use as setas para navegar.") || !jogo->ouvir("Jogar"))
            return nullptr;
        return jogo;
    }

    // Do menu principal, desce até a opção (índice) e confirma.
    static void escolher(Jogo& jogo, int indice, const std::string& texto) {
        jogo.teclas("Down", indice);
        ASSERT_TRUE(jogo.ouvir(texto));
        jogo.tecla("Return");
    }
};

// A primeira abertura, sem config.json: boas-vindas, a introdução pulada com
// Enter, o menu, "Sair" e o arquivo com exatamente os padrões.
TEST_F(Jogavel, PrimeiraAberturaPulaIntroSaiEGravaOsPadroes) {
    // Uma introdução de um minuto: só o pulo leva ao menu dentro do prazo.
    fs::remove(raiz() / "sons" / "game" / "logo.mp3");
    apoio::gravar_wav(raiz() / "sons" / "game" / "logo.mp3", 60000);

    Jogo jogo(raiz(), appdata(), pasta.caminho);
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.ouvir("Brejaval. Pressione Enter para pular a introdução."));
    ASSERT_TRUE(jogo.achar_janela());
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    ASSERT_TRUE(jogo.ouvir("Jogar"));
    // Para cima da primeira opção dá a volta até a última.
    jogo.tecla("Up");
    ASSERT_TRUE(jogo.ouvir("Sair"));
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Saindo."));
    ASSERT_TRUE(jogo.ouvir("Encerrando o sistema. Até a próxima caçada!"));
    EXPECT_EQ(jogo.esperar_fim(), 0);

    const std::string padroes =
        "{\n"
        "    \"nvda\": true,\n"
        "    \"logo_sound\": true,\n"
        "    \"volume_musica\": 0.3,\n"
        "    \"volume_efeitos\": 0.8,\n"
        "    \"volume_ambiente\": 0.6,\n"
        "    \"enviar_ranking\": true,\n"
        "    \"player_name\": \"Herói\"\n"
        "}";
    EXPECT_EQ(apoio::ler(arquivo_config()), padroes);
    EXPECT_FALSE(fs::exists(pasta.caminho / "erro_critico.log"));
    EXPECT_FALSE(fs::exists(pasta.caminho / "brejaval.log"));
}

// Configurações: um volume com as setas laterais, o nome digitado, o
// diagnóstico falado; a janela fechada sai da tela e depois do jogo.
TEST_F(Jogavel, ConfiguracoesVolumeNomeEDiagnostico) {
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 6, "Configurações"));
    ASSERT_TRUE(jogo->ouvir("Configurações. Use as setas para navegar e as setas laterais para volumes."));
    ASSERT_TRUE(jogo->ouvir("Volume da Música"));
    jogo->tecla("Right");
    ASSERT_TRUE(jogo->ouvir("35 por cento"));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Volume dos Sons"));
    jogo->tecla("Left");
    ASSERT_TRUE(jogo->ouvir("75 por cento"));

    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Alterar Nome"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite seu novo nome:"));
    jogo->digitar(" Zé Lima ");
    ASSERT_TRUE(jogo->ouvir("é"));
    ASSERT_TRUE(jogo->ouvir("a"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Nome alterado para Zé Lima"));

    jogo->teclas("Down", 3);
    ASSERT_TRUE(jogo->ouvir("Diagnóstico"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Versão 1.0.0. Jogador Zé Lima. Ranking ligado. NVDA indisponível. Intro desligada. "
                            "Música 35 por cento. Efeitos 75 por cento. DLL do NVDA não encontrada."));

    // Fechar a janela nas configurações só volta ao menu principal.
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_TRUE(jogo->ouvir("Configurações"));
    // Ctrl segurado: o volume dos efeitos.
    jogo->tecla_com("Control_L", "Home");
    ASSERT_TRUE(jogo->ouvir("Aumentando volume efeitos para 80 por cento"));
    jogo->tecla("Home");
    ASSERT_TRUE(jogo->ouvir("Aumentando volume musica para 40 por cento"));

    // Fechar no menu principal encerra o jogo como "Sair".
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("Encerrando o sistema. Até a próxima caçada!"));
    EXPECT_EQ(jogo->esperar_fim(), 0);

    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("volume_musica", -1.0), 0.4) << c.dump();
    EXPECT_EQ(c.value("volume_efeitos", -1.0), 0.8) << c.dump();
    EXPECT_EQ(c.value("player_name", ""), "Zé Lima") << c.dump();
    EXPECT_EQ(c.value("logo_sound", true), false) << c.dump();
}

}  // namespace
