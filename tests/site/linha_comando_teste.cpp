// O leitor da linha de comando dos comandos do site.

#include "site/linha_comando.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Table-driven checks of the command line reader and of the two number readers. Each row pairs
// arguments with either the exact error text or the options and help flag expected, and one shared
// routine turns a row into an argv and compares the outcome. One table uses a form without
// subcommands, the next a form with two, and the last feeds the same texts to both number readers.
struct Caso {
    const char* descricao;
    std::vector<std::string> args;  // sem o nome do programa
    std::string erro;               // vazio: a linha é aceita
    // Left out in rows that expect an error or help, where it is not compared. A key that takes no
    // value maps to an empty string.
    std::map<std::string, std::string> opcoes = {};
    bool ajuda = false;
};

void conferir(const FormaComando& forma, const std::vector<Caso>& casos) {
    for (const auto& caso : casos) {
        std::vector<std::string> args = caso.args;
        args.insert(args.begin(), "programa");
        std::vector<char*> argv;
        // The pointers are taken only after the program name is inserted, since that insertion can
        // move the strings. args must outlive argv, which has no null entry after the last
        // argument.
        for (auto& a : args) argv.push_back(a.data());
        Resultado<LinhaComando> linha = ler_linha_comando(forma, static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(linha.erro, caso.erro) << caso.descricao;
        // A refused line has no options to inspect; its error text was already compared above.
        if (!linha) continue;
        EXPECT_EQ(linha->ajuda, caso.ajuda) << caso.descricao;
        if (!caso.ajuda) {
            EXPECT_EQ(linha->opcoes, caso.opcoes) << caso.descricao;
        }
    }
}

TEST(LinhaComando, ComandoSemSubcomandos) {
    // The empty subcommand name means options start right away. The first flag says whether the
    // key takes a value, the second whether it is required; --nome shows the defaults, a value and
    // optional.
    const FormaComando forma = {"Uso: programa\n", {{"", {{"--porta", true, true}, {"--http", false}, {"--nome"}}}}};
    const std::vector<Caso> casos = {
        {"só a obrigatória", {"--porta", "80"}, "", {{"--porta", "80"}}},
        {"chave sem valor", {"--http", "--porta", "0"}, "", {{"--http", ""}, {"--porta", "0"}}},
        {"valor que parece opção", {"--nome", "--http", "--porta", "1"}, "", {{"--nome", "--http"}, {"--porta", "1"}}},
        {"--help antes do resto", {"--help", "--porta"}, "", {}, true},
        {"--help depois de opções certas", {"--porta", "80", "--help"}, "", {}, true},
        {"--help como valor", {"--nome", "--help", "--porta", "1"}, "", {{"--nome", "--help"}, {"--porta", "1"}}},
        {"opção desconhecida", {"--porta", "80", "--senha", "x"}, "Opção desconhecida: --senha"},
        {"argumento solto", {"--porta", "80", "extra"}, "Argumento inválido: extra"},
        {"valor faltando no fim", {"--porta"}, "Falta o valor de --porta"},
        {"opção repetida", {"--porta", "80", "--porta", "81"}, "Opção repetida: --porta"},
        {"obrigatória ausente", {"--http"}, "Falta --porta."},
        {"obrigatória vazia", {"--porta", ""}, "Falta --porta."},
        {"linha vazia", {}, "Falta --porta."},
    };
    conferir(forma, casos);
}

TEST(LinhaComando, ComandoComSubcomandos) {
    const FormaComando forma = {"Uso: programa\n",
                                {{"criar", {{"--email", true, true}, {"--nome", true, true}}},
                                 {"creditar", {{"--email", true, true}, {"--kdx"}}}}};
    // The first argument is taken as the subcommand even when it looks like an option, except
    // --help. Options belong to their subcommand, so --nome is unknown under creditar.
    const std::vector<Caso> casos = {
        {"criar", {"criar", "--email", "a@b", "--nome", "A"}, "", {{"--email", "a@b"}, {"--nome", "A"}}},
        {"creditar", {"creditar", "--email", "a@b"}, "", {{"--email", "a@b"}}},
        {"opção de outro subcomando", {"creditar", "--email", "a@b", "--nome", "A"}, "Opção desconhecida: --nome"},
        {"sem subcomando", {}, "Falta o comando."},
        {"subcomando desconhecido", {"apagar", "--email", "a@b"}, "Comando desconhecido: apagar"},
        {"opção no lugar do subcomando", {"--email", "a@b"}, "Comando desconhecido: --email"},
        {"--help no lugar do subcomando", {"--help"}, "", {}, true},
        {"--help depois do subcomando", {"criar", "--help"}, "", {}, true},
    };
    conferir(forma, casos);
}

TEST(LinhaComando, NumerosDaLinha) {
    struct CasoNumero {
        const char* texto;
        std::optional<std::int64_t> inteiro;  // de -10 a 1000
        std::optional<int> porta;
    };
    // The readers differ beyond range: "000080" is 80 as an integer but refused as a port.
    const CasoNumero casos[] = {
        {"0", 0, 0},
        {"1000", 1000, 1000},
        {"1001", std::nullopt, 1001},
        {"65535", std::nullopt, 65535},
        {"65536", std::nullopt, std::nullopt},
        {"-5", -5, std::nullopt},
        {"-11", std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {" 7", std::nullopt, std::nullopt},
        {"000080", 80, std::nullopt},
    };
    for (const auto& caso : casos) {
        // Comparing optionals keeps a valid 0 distinct from a refusal.
        EXPECT_EQ(ler_inteiro(caso.texto, -10, 1000), caso.inteiro) << caso.texto;
        EXPECT_EQ(ler_porta(caso.texto), caso.porta) << caso.texto;
    }
}

}  // namespace
