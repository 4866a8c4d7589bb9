#pragma once
// Ambiente dos testes de patos e do jogador: pasta temporária com sons curtos,
// mixer "dummy", banco carregado, configurações padrão e os ganchos de fala,
// som e relógio gravando tudo.

#include "core/aleatorio.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/som.h"
#include "core/tempo.h"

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

// Um WAV PCM mono de 16 bits com poucas amostras de silêncio.
inline void gravar_wav_curto(const fs::path& caminho) {
    const uint32_t amostras = 64;
    const uint32_t taxa = 22050;
    const uint32_t bytes = amostras * 2;
    std::ofstream f(caminho, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(taxa);
    u32(taxa * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    std::vector<char> zeros(bytes, 0);
    f.write(zeros.data(), bytes);
}

// Entradas do banco que os patos e o jogador tocam, com o arquivo de cada uma.
inline const std::vector<std::pair<std::string, std::string>>& banco_teste() {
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
    std::optional<std::string> appdata_antes;

    void SetUp() override {
        raiz = fs::temp_directory_path() /
               ("brejaval_patos_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz);
        fs::create_directories(raiz / "sons" / "game");
        fs::create_directories(raiz / "appdata" / "Torvelim" / "brejaval");
        if (const char* v = std::getenv("APPDATA")) appdata_antes = v;
        ::setenv("APPDATA", (raiz / "appdata").c_str(), 1);
        definir_base_dir(raiz);
        for (const auto& [chave, arquivo] : banco_teste()) gravar_wav_curto(GAME_DIR() / arquivo);
        gravar_wav_curto(GAME_DIR() / "apito.wav");

        restaurar_padroes();
        iniciar_mixer();
        ASSERT_TRUE(MIXER_DISPONIVEL) << "o mixer dummy deveria abrir";
        sons.clear();
        for (const auto& [chave, arquivo] : banco_teste()) sons[chave] = load(arquivo);

        definir_ouvinte_fala([this](const std::string& t, bool i) { falas.push_back({t, i}); });
        definir_ouvinte_som([this](const EventoSom& e) { tocados.push_back(e); });
        definir_fonte_ticks([this] { return agora; });
        semear(12345);
    }

    void TearDown() override {
        definir_ouvinte_fala({});
        definir_ouvinte_som({});
        definir_fonte_ticks({});
        fechar_mixer();
        restaurar_padroes();
        if (appdata_antes) {
            ::setenv("APPDATA", appdata_antes->c_str(), 1);
        } else {
            ::unsetenv("APPDATA");
        }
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

    void limpar_registros() {
        falas.clear();
        tocados.clear();
    }
};

// A primeira semente (a partir de 1) cujo primeiro real sorteado satisfaz o teste;
// deixa a fonte semeada com ela, pronta para o sorteio.
inline uint64_t semear_onde_primeiro_real(const std::function<bool(double)>& teste) {
    for (uint64_t s = 1;; ++s) {
        semear(s);
        if (teste(real_uniforme())) {
            semear(s);
            return s;
        }
    }
}

}  // namespace teste_patos
