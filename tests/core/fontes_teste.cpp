// Regras da casa que se conferem lendo as fontes do jogo: arquivos que cabem
// numa leitura, um sentido para cada nome e o atualizador sem exceções.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path FONTES = BREJAVAL_FONTE_DIR;

// As pastas do jogo, das bibliotecas de fala e do site.
const char* const PASTAS_DO_JOGO[] = {"core",  "world",   "ducks",    "player",    "online",    "shops",
                                      "match", "screens", "lancador", "fala_nvda", "fala_sapi", "dados/sequenciador",
                                      "site"};

struct Fonte {
    std::string nome;  // "pasta/arquivo.cpp"
    std::string texto;
};

std::vector<Fonte> fontes_do_jogo() {
    std::vector<Fonte> fontes;
    for (const char* pasta : PASTAS_DO_JOGO) {
        for (const auto& entrada : fs::directory_iterator(FONTES / pasta)) {
            const std::string ext = entrada.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            std::ifstream f(entrada.path(), std::ios::binary);
            std::ostringstream texto;
            texto << f.rdbuf();
            fontes.push_back({std::string(pasta) + "/" + entrada.path().filename().string(), texto.str()});
        }
    }
    return fontes;
}

// O texto sem os comentários de linha (basta para as regras daqui).
std::string sem_comentarios(const std::string& texto) {
    std::istringstream linhas(texto);
    std::string linha, saida;
    while (std::getline(linhas, linha)) saida += linha.substr(0, linha.find("//")) + "\n";
    return saida;
}

TEST(Fontes, NenhumArquivoDoJogoPassaDe600Linhas) {
    const std::vector<Fonte> fontes = fontes_do_jogo();
    ASSERT_GT(fontes.size(), 50u) << "as fontes não foram encontradas em " << FONTES;
    for (const Fonte& f : fontes) {
        EXPECT_LE(std::count(f.texto.begin(), f.texto.end(), '\n'), 600) << f.nome;
    }
}

// Um nome de tipo quer dizer uma coisa só no jogo inteiro: declarado num
// arquivo, nunca apelido de outra coisa em outro.
TEST(Fontes, CadaNomeDeTipoMoraNumArquivoSo) {
    const std::map<std::string, std::string> casa = {
        {"Relogio", "core/tempo.h"},       // o relógio de quadros
        {"Resposta", "core/laco_tela.h"},  // o que um tratador pede ao laço de tela
    };
    const std::regex declaracao(R"(\b(?:using|struct|class|enum(?:\s+class)?)\s+(\w+)\b)");
    for (const Fonte& f : fontes_do_jogo()) {
        const std::string texto = sem_comentarios(f.texto);
        for (std::sregex_iterator it(texto.begin(), texto.end(), declaracao), fim; it != fim; ++it) {
            const auto nome = casa.find((*it)[1].str());
            if (nome == casa.end()) continue;
            EXPECT_EQ(f.nome, nome->second) << nome->first << " declarado fora de casa: " << it->str();
        }
    }
}

// O atualizador conta as falhas como valores: nenhum `throw` nele.
TEST(Fontes, AtualizadorNaoLanca) {
    for (const char* arquivo : {"online/atualizador.cpp", "online/instalacao.cpp"}) {
        std::ifstream f(FONTES / arquivo, std::ios::binary);
        ASSERT_TRUE(f) << arquivo;
        std::ostringstream texto;
        texto << f.rdbuf();
        EXPECT_FALSE(std::regex_search(sem_comentarios(texto.str()), std::regex(R"(\bthrow\b)"))) << arquivo;
    }
}

}  // namespace
