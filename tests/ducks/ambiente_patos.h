/*
 * Gives each test a private game folder, a freshly loaded sound bank, default settings and a fixed
 * random seed, and puts the process back as it was afterwards. SetUp redirects the folders first,
 * since the sound files are written through the redirected path, and connects the hooks last. From
 * then on speech and sound land in falas and tocados, which tests read directly or through the
 * helper methods. The clock hook returns agora, which stands still unless a test changes it.
 */
#pragma once
// Ambiente dos testes de patos e do jogador: pasta temporária com sons curtos,
// mixer "dummy", banco carregado, configurações padrão e os ganchos de fala,
// som e relógio gravando tudo.

#include "apoio/apoio.h"
#include "core/aleatorio.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/constantes_costura.h"
#include "core/fala.h"
#include "core/som.h"
#include "core/tempo.h"
#include "core/tempo_costura.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace teste_patos {

// Um WAV curto para o mixer carregar.
inline void gravar_wav_curto(const fs::path& caminho) { apoio::gravar_wav(caminho, 2); }

// Entradas do banco que os patos e o jogador tocam, com o arquivo de cada uma.
inline const std::vector<std::pair<std::string, std::string>>& banco_teste() {
    // The key and the file name can differ, as in pato_quack and pato.wav. Tests compare the file
    // name, because that is what arquivos_tocados collects.
    static const std::vector<std::pair<std::string, std::string>> banco = {
        {"tiro", "tiro.wav"},         {"item", "item.wav"},           {"recarregar", "recarregar.wav"},
        {"dano", "dano.wav"},         {"bip", "bip.wav"},             {"pato_quack", "pato.wav"},
        {"boa", "boa.wav"},           {"pato_voando", "pato_voando.wav"}, {"asa_batendo", "asa_batendo.wav"},
        {"alerta", "alerta.wav"},     {"ovo", "ovo.wav"},             {"uni_chamada", "uni_chamada.wav"},
        {"uni_grito", "uni_grito.wav"}, {"uni_passo", "uni_passo.wav"},
    };
    return banco;
}

struct Fala {
    std::string texto;
    bool interromper;
};

class AmbientePatos : public ::testing::Test {
protected:
    fs::path raiz;
    std::vector<Fala> falas;
    std::vector<EventoSom> tocados;
    uint32_t agora = 10000;
    // Empty means the variable did not exist, so TearDown removes it instead of leaving it set to
    // an empty text.
    std::optional<std::string> appdata_antes;
    // These are optional so that SetUp can create them at a chosen moment, after raiz has its
    // value.
    std::optional<costura::RaizDoJogo> raiz_jogo;
    std::optional<costura::OuvinteFala> ouvinte_fala;
    std::optional<costura::OuvinteSom> ouvinte_som;
    std::optional<costura::FonteTicks> fonte_ticks;

    void SetUp() override {
        // The process number keeps test programs running at the same time apart, and the test name
        // separates tests within one process.
        raiz = fs::temp_directory_path() /
               ("brejaval_patos_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz);
        fs::create_directories(raiz / "sons" / "game");
        fs::create_directories(raiz / "appdata" / "Torvelim" / "brejaval");
        // The value is copied into a string before setenv runs, since the pointer from getenv may
        // stop being valid after that call.
        if (const char* v = std::getenv("APPDATA")) appdata_antes = v;
        ::setenv("APPDATA", (raiz / "appdata").c_str(), 1);
        raiz_jogo.emplace(raiz);
        for (const auto& [chave, arquivo] : banco_teste()) gravar_wav_curto(PASTA_SONS_JOGO() / arquivo);
        // This file exists on disk but is not in banco_teste, so the loop below gives it no entry
        // in sons.
        gravar_wav_curto(PASTA_SONS_JOGO() / "apito.wav");

        restaurar_padroes();
        iniciar_mixer();
        // A failure here skips the test body, but TearDown still runs; resetting the hooks that
        // were not created yet does nothing.
        ASSERT_TRUE(MIXER_DISPONIVEL) << "o mixer dummy deveria abrir";
        sons.clear();
        for (const auto& [chave, arquivo] : banco_teste()) sons[chave] = carregar_som(arquivo);

        // Connected after loading, so nothing from the preparation enters the records.
        ouvinte_fala.emplace([this](const std::string& t, bool i) { falas.push_back({t, i}); });
        ouvinte_som.emplace([this](const EventoSom& e) { tocados.push_back(e); });
        fonte_ticks.emplace([this] { return agora; });
        semear(12345);
    }

    void TearDown() override {
        // The hooks point to this object, so they are disconnected, in reverse order, before the
        // mixer closes and the settings are restored.
        fonte_ticks.reset();
        ouvinte_som.reset();
        ouvinte_fala.reset();
        fechar_mixer();
        restaurar_padroes();
        if (appdata_antes) {
            ::setenv("APPDATA", appdata_antes->c_str(), 1);
        } else {
            ::unsetenv("APPDATA");
        }
        // With the error code, a folder that cannot be deleted does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }

    std::vector<std::string> textos_falados() const {
        std::vector<std::string> t;
        for (const Fala& f : falas) t.push_back(f.texto);
        return t;
    }

    std::vector<std::string> arquivos_tocados() const {
        std::vector<std::string> a;
        for (const EventoSom& e : tocados) a.push_back(e.arquivo);
        return a;
    }

    // Clears only the records; the clock, settings, seed and hooks stay as they are.
    void limpar_registros() {
        falas.clear();
        tocados.clear();
    }
};

// A primeira semente (a partir de 1) cujo primeiro real sorteado satisfaz o teste;
// deixa a fonte semeada com ela, pronta para o sorteio.
inline uint64_t semear_onde_primeiro_real(const std::function<bool(double)>& teste) {
    // Testing a seed spends its first draw, so the seed is set again before returning and the code
    // under test receives that same value. The loop has no upper limit: a condition that no seed
    // satisfies never ends.
    for (uint64_t s = 1;; ++s) {
        semear(s);
        if (teste(real_uniforme())) {
            semear(s);
            return s;
        }
    }
}

}  // namespace teste_patos
