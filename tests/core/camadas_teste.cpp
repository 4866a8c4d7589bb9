// As pastas do jogo formam camadas: quem está embaixo nunca inclui quem está
// em cima. Este teste lê as linhas #include de cada arquivo e recusa as que
// sobem, além de ciclos entre arquivos.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path FONTES = BREJAVAL_FONTE_DIR;

// Pasta -> pastas que ela pode incluir, além dela mesma. O núcleo fica
// embaixo de tudo; as telas, em cima.
const std::map<std::string, std::set<std::string>> PASTAS_PERMITIDAS = {
    {"core", {}},
    {"world", {"core"}},
    {"ducks", {"core"}},
    {"player", {"core", "world", "ducks"}},
    {"online", {"core"}},
    {"shops", {"core", "world", "ducks", "player", "online"}},
    {"match", {"core", "world", "ducks", "player", "online", "shops"}},
    {"screens", {"core", "world", "ducks", "player", "online", "shops", "match"}},
    // O lançador liga todos os subsistemas no início: fica em cima de tudo.
    {"lancador", {"core", "world", "ducks", "player", "online", "shops", "match", "screens"}},
};

// Módulos do núcleo que não dependem de mais nada do jogo: o armazenamento
// de configurações (a fala e o som é que o leem), a leitura de JSON de fora,
// e o texto UTF-8 e a regra das versões, que o site também compila sozinhos.
const std::map<std::string, std::set<std::string>> MODULOS_ISOLADOS = {
    {"core/config", {"core/arquivos.h", "core/console.h", "core/constantes.h", "core/json.h"}},
    {"core/json", {}},
    {"core/texto", {}},
    {"core/versao", {}},
};

// Cabeçalhos gerados na compilação a partir dos dados (textos dos briefings):
// são só dados, ficam abaixo de tudo e não existem na árvore de fontes.
const std::set<std::string> GERADOS = {"dados/briefings.h"};

struct Inclusao {
    std::string arquivo;  // "pasta/arquivo.cpp"
    std::string incluido; // "pasta/arquivo.h"
};

std::vector<Inclusao> ler_inclusoes() {
    static const std::regex linha_include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Inclusao> todas;
    for (const auto& [pasta, _] : PASTAS_PERMITIDAS) {
        for (const auto& entrada : fs::directory_iterator(FONTES / pasta)) {
            const std::string ext = entrada.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            const std::string arquivo = pasta + "/" + entrada.path().filename().string();
            std::ifstream f(entrada.path());
            std::string linha;
            std::smatch m;
            while (std::getline(f, linha)) {
                if (std::regex_search(linha, m, linha_include)) todas.push_back({arquivo, m[1]});
            }
        }
    }
    return todas;
}

std::string pasta_de(const std::string& caminho) { return caminho.substr(0, caminho.find('/')); }

std::string modulo_de(const std::string& caminho) { return caminho.substr(0, caminho.rfind('.')); }

TEST(Camadas, NenhumaInclusaoSobeDeCamada) {
    const std::vector<Inclusao> inclusoes = ler_inclusoes();
    ASSERT_GT(inclusoes.size(), 100u) << "as fontes não foram encontradas em " << FONTES;
    for (const Inclusao& i : inclusoes) {
        SCOPED_TRACE(i.arquivo + " inclui " + i.incluido);
        if (GERADOS.count(i.incluido)) continue;
        const std::string origem = pasta_de(i.arquivo);
        const std::string destino = pasta_de(i.incluido);
        ASSERT_TRUE(PASTAS_PERMITIDAS.count(destino)) << "pasta fora da tabela de camadas";
        EXPECT_TRUE(fs::exists(FONTES / i.incluido)) << "arquivo incluído não existe";

        auto isolado = MODULOS_ISOLADOS.find(modulo_de(i.arquivo));
        if (isolado != MODULOS_ISOLADOS.end() && modulo_de(i.incluido) != isolado->first) {
            EXPECT_TRUE(isolado->second.count(i.incluido)) << "módulo isolado depende de outro";
        }
        if (origem == destino) continue;
        EXPECT_TRUE(PASTAS_PERMITIDAS.at(origem).count(destino)) << "inclusão que sobe de camada";
    }
}

TEST(Camadas, NenhumCicloEntreArquivos) {
    std::map<std::string, std::vector<std::string>> grafo;
    for (const Inclusao& i : ler_inclusoes()) grafo[i.arquivo].push_back(i.incluido);

    enum class Estado { novo, aberto, fechado };
    std::map<std::string, Estado> estado;
    std::vector<std::string> caminho;
    std::function<void(const std::string&)> visitar = [&](const std::string& arquivo) {
        estado[arquivo] = Estado::aberto;
        caminho.push_back(arquivo);
        auto saidas = grafo.find(arquivo);
        for (const std::string& proximo : saidas == grafo.end() ? std::vector<std::string>{} : saidas->second) {
            if (estado[proximo] == Estado::aberto) {
                std::string ciclo;
                for (auto it = std::find(caminho.begin(), caminho.end(), proximo); it != caminho.end(); ++it)
                    ciclo += *it + " -> ";
                ADD_FAILURE() << "ciclo de inclusões: " << ciclo << proximo;
            } else if (estado[proximo] == Estado::novo) {
                visitar(proximo);
            }
        }
        caminho.pop_back();
        estado[arquivo] = Estado::fechado;
    };
    for (const auto& [arquivo, _] : grafo) {
        if (estado[arquivo] == Estado::novo) visitar(arquivo);
    }
}

}  // namespace
