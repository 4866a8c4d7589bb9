#pragma once
// Apoio dos testes do mapa: uma raiz de jogo temporária com sons curtos de verdade,
// o mixer aberto no driver "dummy" e o que foi tocado e falado.

#include "core/config.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/som.h"
#include "world/mapa.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include "apoio/apoio.h"
#include "core/constantes_costura.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

namespace teste_mapa {

// WAV curto; o mixer reconhece pelo cabeçalho, seja qual for a extensão.
inline void escrever_wav(const fs::path& caminho) { apoio::gravar_wav(caminho, 10); }

class SonsDoMapa : public ::testing::Test {
protected:
    static inline fs::path raiz;
    static inline std::optional<costura::RaizDoJogo> raiz_jogo;

    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        raiz = fs::temp_directory_path() / ("brejaval_mapa_sons_" + std::to_string(::getpid()));
        fs::create_directories(raiz / "sons" / "game");
        fs::create_directories(raiz / "sons" / "passos");
        for (const char* p : {"shortgrassstep", "claystep", "deepsandstep", "marshstep", "unstableplankstep"})
            for (int i = 1; i <= 4; ++i) escrever_wav(raiz / "sons" / "passos" / (std::string(p) + std::to_string(i) + ".ogg"));
        for (const char* n : {"madeira.ogg", "pedra.ogg", "porta.ogg", "item.ogg", "parede.wav", "bip.wav"})
            escrever_wav(raiz / "sons" / "game" / n);
        raiz_jogo.emplace(raiz);
        restaurar_padroes();
        iniciar_mixer();
        sons["bip"] = carregar_som("bip.wav");
        carregar_sons_mapa();
    }

    static void TearDownTestSuite() {
        descarregar_sons_mapa();
        fechar_mixer();
        raiz_jogo.reset();
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }

    struct Tocado {
        std::string arquivo;
        bool com_pan;
        double posicao;
        double volume;
    };
    std::vector<Tocado> tocados;
    std::vector<std::string> falas;
    Mapa mapa;
    std::optional<costura::OuvinteSom> ouvinte_som;
    std::optional<costura::OuvinteFala> ouvinte_fala;

    void SetUp() override {
        ASSERT_TRUE(MIXER_DISPONIVEL) << "o mixer não abriu no driver dummy";
        ASSERT_TRUE(sons_mapa().brilho_item);
        // Canais ocupados por testes anteriores fariam o bip cair no toque simples.
        Mix_HaltChannel(-1);
        ouvinte_som.emplace([this](const EventoSom& e) {
            tocados.push_back({e.arquivo, e.com_pan, e.posicao, e.volume});
        });
        ouvinte_fala.emplace([this](const std::string& t, bool) { falas.push_back(t); });
        limpar_grade(mapa);
        mapa.npcs.clear();
    }

    void TearDown() override {
        ouvinte_fala.reset();
        ouvinte_som.reset();
    }

    // Nome do arquivo, sem a pasta, de cada som tocado.
    std::vector<std::string> arquivos() const {
        std::vector<std::string> r;
        for (const Tocado& t : tocados) r.push_back(fs::path(t.arquivo).filename().string());
        return r;
    }
};

}  // namespace teste_mapa
