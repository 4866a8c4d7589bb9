// As pastas do jogo formam camadas: quem está embaixo nunca inclui quem está
// em cima. Este teste lê as linhas #include de cada arquivo e recusa as que
// sobem, as do site que saem do que ele compila do núcleo e os ciclos entre
// módulos; e confere que as ligações das bibliotecas por pasta
// (cmake/camadas.cmake) dizem o mesmo que a tabela daqui.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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
    {"shops", {"core", "world", "ducks", "player"}},
    {"match", {"core", "world", "ducks", "player", "online", "shops"}},
    {"screens", {"core", "world", "ducks", "player", "online", "shops", "match"}},
    // O lançador liga todos os subsistemas no início: fica em cima de tudo.
    {"lancador", {"core", "world", "ducks", "player", "online", "shops", "match", "screens"}},
};

// O site não liga na biblioteca do jogo: do núcleo, ele compila sozinho
// alguns módulos (site/CMakeLists.txt) e só pode incluir esses e os que são
// só cabeçalho. Das outras pastas do jogo, nada.
const std::string SITE = "site";

// Módulos do núcleo que não dependem de mais nada do jogo: o armazenamento
// de configurações (a fala e o som é que o leem), a leitura de JSON de fora,
// e o texto UTF-8, a regra das versões e a do pacote de atualização, que o
// site também usa.
const std::map<std::string, std::set<std::string>> MODULOS_ISOLADOS = {
    {"core/config", {"core/arquivos.h", "core/console.h", "core/constantes.h", "core/json.h"}},
    {"core/json", {}},
    {"core/texto", {}},
    {"core/versao", {}},
    {"core/pacote_atualizacao", {}},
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
    std::vector<std::string> pastas;
    for (const auto& [pasta, _] : PASTAS_PERMITIDAS) pastas.push_back(pasta);
    pastas.push_back(SITE);
    std::vector<Inclusao> todas;
    for (const std::string& pasta : pastas) {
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

std::string ler_texto(const fs::path& caminho) {
    std::ifstream f(caminho);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

std::string pasta_de(const std::string& caminho) { return caminho.substr(0, caminho.find('/')); }

std::string modulo_de(const std::string& caminho) { return caminho.substr(0, caminho.rfind('.')); }

// O módulo de um arquivo para os ciclos: as costuras de teste (tempo_costura.h)
// são parte do módulo ao lado, que as implementa.
std::string modulo_com_costura(const std::string& caminho) {
    static const std::string COSTURA = "_costura";
    std::string modulo = modulo_de(caminho);
    if (modulo.ends_with(COSTURA)) modulo.resize(modulo.size() - COSTURA.size());
    return modulo;
}

// Os módulos do núcleo ("core/texto") cujo .cpp o site compila.
std::set<std::string> nucleo_do_site() {
    static const std::regex fonte_nucleo(R"(\$\{CMAKE_SOURCE_DIR\}/(core/[a-z_]+)\.cpp)");
    const std::string cmake = ler_texto(FONTES / SITE / "CMakeLists.txt");
    std::set<std::string> modulos;
    for (std::sregex_iterator it(cmake.begin(), cmake.end(), fonte_nucleo), fim; it != fim; ++it)
        modulos.insert((*it)[1]);
    return modulos;
}

// Vazio se o site pode incluir `incluido`; senão, o porquê. Um cabeçalho do
// núcleo vale se o site compila o módulo dele ou se não há .cpp, e o mesmo
// para o que ele inclui.
std::string motivo_site_nao_pode(const std::string& incluido, const std::set<std::string>& compilados,
                                 const std::map<std::string, std::vector<std::string>>& inclusoes,
                                 std::set<std::string>& vistos) {
    const std::string pasta = pasta_de(incluido);
    if (pasta == SITE || !vistos.insert(incluido).second) return {};
    if (pasta != "core") return "o site inclui uma pasta do jogo";
    const std::string modulo = modulo_de(incluido);
    if (!compilados.count(modulo) && fs::exists(FONTES / (modulo + ".cpp")))
        return "o site inclui " + incluido + " sem compilar " + modulo + ".cpp";
    auto seguintes = inclusoes.find(incluido);
    if (seguintes == inclusoes.end()) return {};
    for (const std::string& proximo : seguintes->second) {
        if (const std::string motivo = motivo_site_nao_pode(proximo, compilados, inclusoes, vistos); !motivo.empty())
            return motivo + " (por " + incluido + ")";
    }
    return {};
}

TEST(Camadas, NenhumaInclusaoSobeDeCamada) {
    const std::vector<Inclusao> inclusoes = ler_inclusoes();
    ASSERT_GT(inclusoes.size(), 100u) << "as fontes não foram encontradas em " << FONTES;
    std::map<std::string, std::vector<std::string>> por_arquivo;
    for (const Inclusao& i : inclusoes) por_arquivo[i.arquivo].push_back(i.incluido);
    const std::set<std::string> compilados_pelo_site = nucleo_do_site();
    ASSERT_TRUE(compilados_pelo_site.count("core/texto")) << "site/CMakeLists.txt sem os módulos do núcleo";

    for (const Inclusao& i : inclusoes) {
        SCOPED_TRACE(i.arquivo + " inclui " + i.incluido);
        if (GERADOS.count(i.incluido)) continue;
        const std::string origem = pasta_de(i.arquivo);
        const std::string destino = pasta_de(i.incluido);
        ASSERT_TRUE(PASTAS_PERMITIDAS.count(destino) || destino == SITE) << "pasta fora da tabela de camadas";
        EXPECT_TRUE(fs::exists(FONTES / i.incluido)) << "arquivo incluído não existe";

        auto isolado = MODULOS_ISOLADOS.find(modulo_de(i.arquivo));
        if (isolado != MODULOS_ISOLADOS.end() && modulo_de(i.incluido) != isolado->first) {
            EXPECT_TRUE(isolado->second.count(i.incluido)) << "módulo isolado depende de outro";
        }
        if (origem == SITE) {
            std::set<std::string> vistos;
            EXPECT_EQ(motivo_site_nao_pode(i.incluido, compilados_pelo_site, por_arquivo, vistos), "");
            continue;
        }
        if (origem == destino) continue;
        EXPECT_TRUE(PASTAS_PERMITIDAS.at(origem).count(destino)) << "inclusão que sobe de camada";
    }
}

// Um ciclo entre módulos (a.cpp inclui b.h, b.h inclui a.h) amarra os dois:
// nenhum se entende, se testa ou se troca sem o outro. Vale dentro da mesma
// pasta também.
TEST(Camadas, NenhumCicloEntreModulos) {
    std::map<std::string, std::set<std::string>> grafo;
    for (const Inclusao& i : ler_inclusoes()) {
        const std::string de = modulo_com_costura(i.arquivo), para = modulo_com_costura(i.incluido);
        if (de != para) grafo[de].insert(para);
    }

    enum class Estado { novo, aberto, fechado };
    std::map<std::string, Estado> estado;
    std::vector<std::string> caminho;
    std::function<void(const std::string&)> visitar = [&](const std::string& modulo) {
        estado[modulo] = Estado::aberto;
        caminho.push_back(modulo);
        auto saidas = grafo.find(modulo);
        for (const std::string& proximo : saidas == grafo.end() ? std::set<std::string>{} : saidas->second) {
            if (estado[proximo] == Estado::aberto) {
                std::string ciclo;
                for (auto it = std::find(caminho.begin(), caminho.end(), proximo); it != caminho.end(); ++it)
                    ciclo += *it + " -> ";
                ADD_FAILURE() << "ciclo de inclusões entre módulos: " << ciclo << proximo;
            } else if (estado[proximo] == Estado::novo) {
                visitar(proximo);
            }
        }
        caminho.pop_back();
        estado[modulo] = Estado::fechado;
    };
    for (const auto& [modulo, _] : grafo) {
        if (estado[modulo] == Estado::novo) visitar(modulo);
    }
}

// A compilação é quem faz valer as camadas: cada pasta é uma biblioteca ligada
// só às que ela usa (cmake/camadas.cmake). Uma ligação a mais lá deixaria
// passar uma chamada que esta tabela recusa; uma a menos, o contrário.
TEST(Camadas, BibliotecasPorPastaSeguemATabela) {
    static const std::regex camada(R"(^brejaval_camada\(([a-z_]+)([^)]*)\))");
    std::map<std::string, std::vector<std::string>> usa;
    std::istringstream cmake(ler_texto(FONTES / "cmake" / "camadas.cmake"));
    std::string linha;
    std::smatch m;
    while (std::getline(cmake, linha)) {
        if (!std::regex_search(linha, m, camada)) continue;
        std::istringstream argumentos(m[2].str());
        std::vector<std::string>& usadas = usa[m[1]];
        bool lendo_usa = false;
        for (std::string palavra; argumentos >> palavra;) {
            if (palavra == "USA" || palavra == "EXTERNAS") {
                lendo_usa = palavra == "USA";
            } else if (lendo_usa) {
                usadas.push_back(palavra);
            }
        }
    }

    std::set<std::string> pastas_cmake, pastas_tabela;
    for (const auto& [pasta, _] : usa) pastas_cmake.insert(pasta);
    for (const auto& [pasta, _] : PASTAS_PERMITIDAS) pastas_tabela.insert(pasta);
    ASSERT_EQ(pastas_cmake, pastas_tabela);

    for (const auto& [pasta, permitidas] : PASTAS_PERMITIDAS) {
        SCOPED_TRACE(pasta);
        // Tudo o que a biblioteca alcança pelas ligações, direta ou indiretamente.
        std::set<std::string> alcancadas;
        std::vector<std::string> pendentes = usa[pasta];
        while (!pendentes.empty()) {
            const std::string proxima = pendentes.back();
            pendentes.pop_back();
            if (!alcancadas.insert(proxima).second) continue;
            pendentes.insert(pendentes.end(), usa[proxima].begin(), usa[proxima].end());
        }
        EXPECT_EQ(alcancadas, permitidas);
    }
}

}  // namespace
