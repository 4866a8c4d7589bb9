/*
 * Exercises the sound layer against a real SDL mixer and generated WAV files: loading the bank,
 * panning, channel exhaustion and volume changes. The fixture writes the files before opening the
 * mixer, and each test then loads the bank or single sounds from them. Playback is judged by the
 * events a CapturaSom records, and error reporting by the console lines gathered in linhas. The
 * last test runs without the fixture and needs the mixer closed.
 */
#include "apoio/apoio.h"
#include "apoio/raiz_temporaria.h"
#include "core/config.h"
#include "core/console.h"
#include "core/console_costura.h"
#include "core/constantes.h"
#include "core/som.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>

namespace {

// Mixer aberto no driver "dummy", com uma raiz de jogo feita de WAVs sintéticos.
class SomTeste : public apoio::RaizTemporaria {
protected:
    void SetUp() override {
        RaizTemporaria::SetUp();
        for (const char* f : {"bip.wav", "pato.wav", "parede.wav"}) apoio::gravar_wav(PASTA_SONS_JOGO() / f);
        apoio::gravar_wav(PASTA_SONS_JOGO() / "longo.wav", 3000);
        ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0);
        iniciar_mixer();
        ASSERT_TRUE(MIXER_DISPONIVEL);
        linhas.clear();  // só o que o teste fizer
    }
    void TearDown() override {
        RaizTemporaria::TearDown();
        fechar_mixer();
        SDL_Quit();
    }
};

TEST_F(SomTeste, BancoCarregaOQueExisteEAvisaDoQueFalta) {
    config.definir("logo_sound", false);
    carregar_banco();
    EXPECT_FALSE(sons.at("logo"));
    EXPECT_TRUE(sons.at("bip"));
    EXPECT_TRUE(sons.at("pato_quack"));
    EXPECT_FALSE(sons.at("tiro"));
    // Sounds that are disabled or failed to load still hold an entry with an empty handle, so they
    // count here and at() does not throw for them.
    EXPECT_EQ(sons.size(), 18u);
    EXPECT_NE(std::find(linhas.begin(), linhas.end(),
                        "ERRO: arquivo não encontrado: " + (PASTA_SONS_JOGO() / "tiro.mp3").string()),
              linhas.end());
    // logo desligado não carrega nem reclama do arquivo
    for (const auto& l : linhas) EXPECT_EQ(l.find("logo.mp3"), std::string::npos);
}

TEST_F(SomTeste, ArquivoQueNaoDecodificaViraNenhum) {
    std::ofstream(PASTA_SONS_JOGO() / "ruim.wav") << "não é áudio";
    EXPECT_FALSE(carregar_som("ruim.wav"));
    ASSERT_EQ(linhas.size(), 1u);
    // rfind with position 0 is a prefix test; the decoder's own message after the colon is left
    // open.
    EXPECT_EQ(linhas[0].rfind("ERRO ao carregar ruim.wav: ", 0), 0u);
}

TEST_F(SomTeste, PanoramicaLinearComGanhoDosEfeitos) {
    carregar_banco();
    apoio::CapturaSom capt;
    struct Caso {
        double posicao, esquerda, direita;
    } casos[] = {{-100, 0.8, 0.0}, {0, 0.8, 0.0}, {512, 0.4, 0.4}, {768, 0.2, 0.6}, {1024, 0.0, 0.8}, {2000, 0.0, 0.8}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.posicao);
        capt.eventos.clear();
        tocar_com_pan("bip", c.posicao);
        ASSERT_EQ(capt.eventos.size(), 1u);
        const EventoSom& e = capt.eventos[0];
        EXPECT_TRUE(e.com_pan);
        EXPECT_GE(e.canal, 0);
        EXPECT_NEAR(e.esquerda, c.esquerda, 1e-12);
        EXPECT_NEAR(e.direita, c.direita, 1e-12);
        EXPECT_NEAR(e.volume, 0.8, 1e-12);  // o próprio som já vem com o volume dos efeitos
    }
    // 0.8 × 0.4 = 0.32 de cada lado no centro
    EXPECT_NEAR(capt.eventos.back().volume * 0.4, 0.32, 1e-12);
}

TEST_F(SomTeste, ChaveForaDoBancoNaoTocaNemAvisa) {
    carregar_banco();
    apoio::CapturaSom capt;
    // Loading the bank has already logged its missing files, which would spoil the emptiness check
    // below.
    linhas.clear();
    tocar_com_pan("nao_existe", 512);
    tocar_com_pan("tiro", 512);  // no banco, mas não carregou
    EXPECT_TRUE(capt.eventos.empty());
    EXPECT_TRUE(linhas.empty());
}

TEST_F(SomTeste, TodosOsCanaisOcupadosCaiNoToqueSimplesENaoSeOuve) {
    carregar_banco();
    Som longo = carregar_som("longo.wav");
    ASSERT_TRUE(longo);
    // Fills all 64 channels; the long sound must still be playing on them when bip asks for one.
    for (int i = 0; i < 64; ++i) ASSERT_GE(tocar(longo), 0);
    apoio::CapturaSom capt;
    tocar_com_pan("bip", 100);
    ASSERT_EQ(capt.eventos.size(), 1u);
    EXPECT_FALSE(capt.eventos[0].com_pan);
    EXPECT_EQ(capt.eventos[0].canal, -1);
    EXPECT_TRUE(algum_canal_tocando());
    // Stopping this one sound silences everything, which confirms that bip never got a channel.
    parar_som(longo);
    EXPECT_FALSE(algum_canal_tocando());
}

TEST_F(SomTeste, MudarVolumeAlcancaOBancoMasNaoOsSonsDeFora) {
    carregar_banco();
    Som parede = carregar_som("parede.wav");
    config.definir("volume_efeitos", 0.5);
    atualizar_volumes();
    EXPECT_DOUBLE_EQ(sons.at("bip")->volume, 0.5);
    // Loaded directly rather than through the bank, it keeps the volume it had.
    EXPECT_DOUBLE_EQ(parede->volume, 0.8);
}

TEST(SomSemMixer, CarregarETocarNaoFazemNada) {
    ASSERT_FALSE(MIXER_DISPONIVEL);
    std::vector<std::string> linhas;
    {
        // The listener lives only inside this block, so it is gone before the lines are checked.
        costura::OuvinteConsole ouvinte([&](const std::string& l) { linhas.push_back(l); });
        EXPECT_FALSE(carregar_som("qualquer.wav"));
        tocar_com_pan("bip", 512);
        tocar_musica("musica_fundo.mp3");
        parar_musica();
    }
    EXPECT_TRUE(linhas.empty());
}

}  // namespace
