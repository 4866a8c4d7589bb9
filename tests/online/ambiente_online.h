#pragma once
// Ambiente comum dos testes online: raiz do jogo e pasta do usuário em
// temporários, pausas pelo gancho de espera, fala e console capturados.

#include "apoio/apoio.h"
#include "core/config.h"
#include "core/console_costura.h"
#include "core/constantes_costura.h"
#include "core/tempo_costura.h"
#include "online/atualizador_costura.h"
#include "online/ranking_costura.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace apoio {

class AmbienteOnline : public testing::Test {
public:
    PastaTemp pasta;
    std::unique_ptr<CapturaFala> fala;
    std::mutex mutex_registros;
    std::vector<uint32_t> pausas;
    std::vector<std::string> console_linhas;
    std::optional<costura::RaizDoJogo> raiz;
    std::optional<costura::Espera> espera;
    std::optional<costura::OuvinteConsole> ouvinte_console;
    // Os testes trocam estas duas com emplace; o TearDown as desfaz depois
    // que as threads de envio acabam.
    std::optional<costura::UrlsEnvioRanking> urls_envio;
    std::optional<costura::FonteAtualizacao> fonte_atualizacao;

    void SetUp() override {
        setenv("APPDATA", (pasta.caminho / "usuario").c_str(), 1);
        raiz.emplace(pasta.caminho / "jogo");
        std::filesystem::create_directories(PASTA_BASE());
        iniciar_caminhos();
        restaurar_padroes();
        fala = std::make_unique<CapturaFala>();
        espera.emplace([this](uint32_t ms) {
            std::lock_guard<std::mutex> trava(mutex_registros);
            pausas.push_back(ms);
        });
        ouvinte_console.emplace([this](const std::string& l) {
            std::lock_guard<std::mutex> trava(mutex_registros);
            console_linhas.push_back(l);
        });
    }

    void TearDown() override {
        esperar_envios();
        fonte_atualizacao.reset();
        urls_envio.reset();
        ouvinte_console.reset();
        espera.reset();
        fala.reset();
    }

    // Espera as threads de envio acabarem (sem pausa fixa).
    static void esperar_envios() {
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (envios_em_andamento() > 0 && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
        ASSERT_EQ(envios_em_andamento(), 0);
    }

    // Mensagens do ranking.log, sem o carimbo de data e hora.
    static std::vector<std::string> mensagens_log() {
        std::vector<std::string> msgs;
        std::istringstream f(ler(ARQUIVO_LOG_RANKING()));
        std::string linha;
        while (std::getline(f, linha)) msgs.push_back(linha.size() > 22 ? linha.substr(22) : linha);
        return msgs;
    }

    static void escrever(const std::filesystem::path& caminho, const std::string& texto) {
        std::filesystem::create_directories(caminho.parent_path());
        std::ofstream(caminho, std::ios::binary) << texto;
    }

    static nlohmann::ordered_json ler_json(const std::filesystem::path& caminho) {
        return nlohmann::ordered_json::parse(ler(caminho));
    }

    static nlohmann::ordered_json entrada(const std::string& nome, long long pontos, long long onda) {
        nlohmann::ordered_json e = nlohmann::ordered_json::object();
        e["nome"] = nome;
        e["pontos"] = pontos;
        e["onda"] = onda;
        return e;
    }
};

}  // namespace apoio
