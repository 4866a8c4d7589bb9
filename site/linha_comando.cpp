/*
 * Turns argv into a LinhaComando checked against the accepted form, and turns the outcome into an
 * exit code. rodar_comando parses first and calls the body only when parsing succeeded and help
 * was not requested. The body can still reject a value through recusar_linha, which gives the same
 * code 2 as a parsing error. Parsing stops at the first error, and no state survives between
 * calls.
 */
#include "site/linha_comando.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

const OpcaoAceita* achar_opcao(const Subcomando& sub, const std::string& nome) {
    auto o = std::find_if(sub.opcoes.begin(), sub.opcoes.end(), [&](const OpcaoAceita& a) { return a.nome == nome; });
    return o == sub.opcoes.end() ? nullptr : &*o;
}

}  // namespace

std::string LinhaComando::valor(const std::string& nome) const {
    auto o = opcoes.find(nome);
    return o == opcoes.end() ? std::string() : o->second;
}

Resultado<LinhaComando> ler_linha_comando(const FormaComando& forma, int argc, char** argv) {
    LinhaComando linha;
    int i = 1;
    // The form needs at least one entry, since front() on an empty vector is undefined. An empty
    // name in that first entry means options start at argv[1].
    const Subcomando* sub = &forma.subcomandos.front();
    if (!sub->nome.empty()) {
        if (argc < 2) return Erro{"Falta o comando."};
        linha.subcomando = argv[1];
        if (linha.subcomando == "--help") {
            linha.ajuda = true;
            return linha;
        }
        auto achado = std::find_if(forma.subcomandos.begin(), forma.subcomandos.end(),
                                   [&](const Subcomando& s) { return s.nome == linha.subcomando; });
        if (achado == forma.subcomandos.end()) return Erro{"Comando desconhecido: " + linha.subcomando};
        sub = &*achado;
        i = 2;
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            linha.ajuda = true;
            return linha;
        }
        if (arg.rfind("--", 0) != 0) return Erro{"Argumento inválido: " + arg};
        const OpcaoAceita* opcao = achar_opcao(*sub, arg);
        if (!opcao) return Erro{"Opção desconhecida: " + arg};
        if (linha.tem(arg)) return Erro{"Opção repetida: " + arg};
        std::string valor;
        if (opcao->com_valor) {
            if (i + 1 >= argc) return Erro{"Falta o valor de " + arg};
            // The next argument is taken whatever it looks like, so in "--porta --help" the value
            // is "--help" and no help is requested.
            valor = argv[++i];
        }
        linha.opcoes[arg] = std::move(valor);
    }
    for (const OpcaoAceita& o : sub->opcoes) {
        // This tests the value, not the presence, so a required option must also take a value: a
        // bare switch stores "" and would count as missing.
        if (o.obrigatoria && linha.valor(o.nome).empty()) return Erro{"Falta " + o.nome + "."};
    }
    return linha;
}

int recusar_linha(const FormaComando& forma, const std::string& mensagem) {
    std::fprintf(stderr, "%s\n%s", mensagem.c_str(), forma.uso.c_str());
    return 2;
}

int rodar_comando(const FormaComando& forma, int argc, char** argv,
                  const std::function<int(const LinhaComando&)>& corpo) {
    Resultado<LinhaComando> linha = ler_linha_comando(forma, argc, argv);
    if (!linha) return recusar_linha(forma, linha.erro);
    if (linha->ajuda) {
        std::fputs(forma.uso.c_str(), stdout);
        return 0;
    }
    return corpo(*linha);
}

std::optional<std::int64_t> ler_inteiro(const std::string& texto, std::int64_t minimo, std::int64_t maximo) {
    std::int64_t valor = 0;
    auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // Comparing fim with the end refuses trailing text: "12a" stops at the "a". Overflow of 64
    // bits arrives through ec, before the range is compared.
    if (texto.empty() || ec != std::errc() || fim != texto.data() + texto.size() || valor < minimo || valor > maximo) {
        return std::nullopt;
    }
    return valor;
}

std::optional<int> ler_porta(const std::string& texto) {
    // At most five digits reach stoi, so the largest input is 99999 and it cannot throw; only the
    // upper bound is left to test.
    if (texto.empty() || texto.size() > 5 ||
        !std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int porta = std::stoi(texto);
    if (porta > 65535) return std::nullopt;
    return porta;
}
