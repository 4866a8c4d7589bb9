// Morte súbita no meio das gravações: o escritor de falhas grava as
// configurações e as listas do ranking pelas funções do jogo e é morto com
// SIGKILL em momentos ao acaso. Cada arquivo precisa continuar legível e
// guardar o conteúdo de antes ou o de depois do passo interrompido.

#include "apoio/apoio.h"
#include "core/config.h"
#include "core/constantes_costura.h"
#include "falhas/passos_escrita.h"
#include "falhas/processo_falhas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct ArquivoVigiado {
    const char* nome;
    fs::path caminho;
    std::function<std::optional<std::string>(long long)> depois_de;
    std::map<long long, std::optional<std::string>> memo = {};

    const std::optional<std::string>& conteudo(long long k) {
        auto it = memo.find(k);
        if (it == memo.end()) it = memo.emplace(k, depois_de(k)).first;
        return it->second;
    }
};

// Último passo que o escritor terminou, pelo que ele avisou.
long long ultimo_passo(const std::string& avisos, long long antes) {
    long long ultimo = antes;
    size_t pos = 0;
    while ((pos = avisos.find("passo ", pos)) != std::string::npos) {
        size_t fim = avisos.find('\n', pos);
        if (fim == std::string::npos) break;  // linha cortada: não conta
        ultimo = std::stoll(avisos.substr(pos + 6, fim - pos - 6));
        pos = fim;
    }
    return ultimo;
}

// Temporários de gravação largados nas pastas.
std::vector<std::string> temporarios(const std::vector<fs::path>& pastas) {
    std::vector<std::string> achados;
    for (const auto& pasta : pastas) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pasta, ec)) {
            if (e.path().filename().string().find(".tmp") != std::string::npos) achados.push_back(e.path().string());
        }
    }
    return achados;
}

}  // namespace

TEST(FalhasMorteSubita, ConfiguracaoEListasFicamComOConteudoAntigoOuONovo) {
    apoio::PastaTemp pasta;
    const fs::path appdata = pasta.caminho / "usuario";
    setenv("APPDATA", appdata.c_str(), 1);
    costura::RaizDoJogo raiz(pasta.caminho / "jogo");
    fs::create_directories(PASTA_BASE());
    iniciar_caminhos();

    // Na ordem em que o escritor grava dentro de um passo.
    std::vector<ArquivoVigiado> arquivos = {
        {"config.json", ARQUIVO_CONFIG(), falhas::config_depois_de},
        {"ranking local", ARQUIVO_RANKING_LOCAL(), falhas::ranking_depois_de},
        {"ranking local (raiz)", ARQUIVO_RANKING_LOCAL_RESERVA(), falhas::ranking_depois_de},
        {"cache", ARQUIVO_CACHE(), falhas::cache_depois_de},
        {"cache (raiz)", ARQUIVO_CACHE_RESERVA(), falhas::cache_depois_de},
    };

    std::mt19937 rng(std::random_device{}());
    // Um passo leva uns 20 ms: as mortes caem em vários pontos do primeiro ao terceiro.
    std::uniform_int_distribution<int> atraso_us(0, 60000);
    const int mortes = 300;
    long long feito = 0;  // passos que todos os arquivos já guardam
    int no_meio = 0;      // mortes que pegaram um passo pela metade
    size_t mais_temporarios = 0;
    for (int rodada = 0; rodada < mortes; ++rodada) {
        SCOPED_TRACE("rodada " + std::to_string(rodada) + ", passo " + std::to_string(feito + 1));
        falhas::Filho escritor;
        ASSERT_TRUE(falhas::iniciar_filho(escritor,
                                          {BREJAVAL_FALHAS_ESCRITOR, PASTA_BASE().string(), std::to_string(feito + 1)},
                                          {"APPDATA=" + appdata.string()}));
        ASSERT_TRUE(escritor.esperar_texto("pronto\n", 20000)) << escritor.lido;
        std::this_thread::sleep_for(std::chrono::microseconds(atraso_us(rng)));
        escritor.matar();
        const long long terminado = ultimo_passo(escritor.lido, feito);

        // Cada arquivo: legível, e igual ao de depois do último passo
        // terminado ou ao do seguinte. Na ordem de gravação, um arquivo só
        // pode ter mudado se os anteriores também mudaram.
        bool anteriores_novos = true;
        int adiante = 0;
        for (auto& a : arquivos) {
            SCOPED_TRACE(a.nome);
            std::optional<std::string> texto;
            if (fs::exists(a.caminho)) texto = apoio::ler(a.caminho);
            if (texto) {
                ASSERT_FALSE(nlohmann::ordered_json::parse(*texto, nullptr, false).is_discarded()) << *texto;
            }
            const bool antigo = texto == a.conteudo(terminado);
            const bool novo = texto == a.conteudo(terminado + 1);
            ASSERT_TRUE(antigo || novo) << "passo terminado " << terminado << ":\n" << texto.value_or("<ausente>");
            if (novo && !antigo) {
                ASSERT_TRUE(anteriores_novos) << "gravado fora de ordem";
                ++adiante;
            }
            anteriores_novos = anteriores_novos && novo;
        }
        if (adiante > 0 && !anteriores_novos) ++no_meio;
        mais_temporarios = std::max(mais_temporarios, temporarios({APPDATA(), PASTA_BASE()}).size());

        // A próxima rodada continua do último passo terminado: o que já
        // estava adiante volta ao conteúdo dele.
        for (auto& a : arquivos) {
            const auto& esperado = a.conteudo(terminado);
            if (!esperado) {
                fs::remove(a.caminho);
            } else if (!fs::exists(a.caminho) || apoio::ler(a.caminho) != *esperado) {
                std::ofstream(a.caminho, std::ios::binary | std::ios::trunc) << *esperado;
            }
        }
        for (auto& a : arquivos) a.memo.erase(feito);
        feito = terminado;
    }
    std::cout << "[ FALHAS   ] " << mortes << " mortes, " << feito << " passos, " << no_meio
              << " no meio de um passo\n";
    EXPECT_GT(feito, 0) << "o escritor nunca terminou um passo antes de morrer";
    // Um temporário largado por uma morte é reaproveitado na gravação seguinte
    // do mesmo arquivo: nunca se acumulam.
    EXPECT_LE(mais_temporarios, arquivos.size()) << testing::PrintToString(temporarios({APPDATA(), PASTA_BASE()}));
}
