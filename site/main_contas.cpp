// brejaval_contas: cria contas do clube e credita moedas.
// A senha vem só pela entrada padrão: na linha de comando, qualquer usuário
// da máquina a leria na lista de processos.

#include "site/banco.h"
#include "site/entrada.h"
#include "site/login.h"
#include "core/texto.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t CREDITO_MAXIMO = 1000000000000;  // por comando, para mais ou para menos

void uso() {
    std::fprintf(stderr,
                 "Uso:\n"
                 "  brejaval_contas criar --banco ARQ.db --email EMAIL --nome NOME [--kdx N] [--vrt N]\n"
                 "      (a senha é lida da entrada padrão, uma linha)\n"
                 "  brejaval_contas creditar --banco ARQ.db --email EMAIL [--kdx N] [--vrt N]\n"
                 "      (N pode ser negativo; nenhum saldo fica abaixo de zero)\n");
}

std::optional<std::int64_t> ler_inteiro(const std::string& texto) {
    if (texto.empty()) return std::nullopt;
    std::int64_t valor = 0;
    auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (ec != std::errc() || fim != texto.data() + texto.size() || valor < -CREDITO_MAXIMO || valor > CREDITO_MAXIMO)
        return std::nullopt;
    return valor;
}

// Desliga o eco do terminal enquanto a senha é digitada.
struct SemEco {
    bool ativo = false;
    termios antes{};
    SemEco() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &antes) != 0) return;
        termios t = antes;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ativo = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
    }
    ~SemEco() {
        if (ativo) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
            std::fputs("\n", stderr);
        }
    }
};

// Uma linha da entrada padrão, sem a quebra de linha.
bool ler_senha(std::string& senha) {
    if (isatty(STDIN_FILENO)) std::fputs("Senha da conta: ", stderr);
    SemEco sem_eco;
    if (!std::getline(std::cin, senha) && senha.empty()) return false;
    if (!senha.empty() && senha.back() == '\r') senha.pop_back();
    return true;
}

void imprimir(const Conta& c) {
    std::printf("Conta %lld <%s> \"%s\": %lld moedas KDX, %lld moedas VRT.\n", static_cast<long long>(c.id),
                c.email.c_str(), c.nome.c_str(), static_cast<long long>(c.moedas_kdx),
                static_cast<long long>(c.moedas_vrt));
}

int criar(Banco& banco, std::map<std::string, std::string>& opcoes, std::int64_t kdx, std::int64_t vrt) {
    Conta conta;
    conta.email = opcoes["email"];
    conta.nome = opcoes["nome"];
    conta.moedas_kdx = kdx;
    conta.moedas_vrt = vrt;
    std::string erro = validar_email(conta.email);
    if (erro.empty()) erro = validar_nome_exibido(conta.nome);
    if (erro.empty() && (kdx < 0 || vrt < 0)) erro = "Saldo inicial negativo.";
    if (!erro.empty()) {
        std::fprintf(stderr, "Erro: %s\n", erro.c_str());
        return 2;
    }
    std::string senha;
    if (!ler_senha(senha)) {
        std::fprintf(stderr, "Erro: a senha não veio pela entrada padrão.\n");
        return 2;
    }
    auto caracteres = contar_utf8(senha);
    if (!caracteres || *caracteres < SENHA_MINIMA_NOVA || senha.size() > SENHA_MAXIMA) {
        sodium_memzero(senha.data(), senha.size());
        std::fprintf(stderr, "Erro: a senha deve ser UTF-8 com %zu a %zu bytes (no mínimo %zu caracteres).\n",
                     SENHA_MINIMA_NOVA, SENHA_MAXIMA, SENHA_MINIMA_NOVA);
        return 2;
    }
    std::optional<std::string> hash = calcular_hash_senha(senha);
    sodium_memzero(senha.data(), senha.size());
    if (!hash) {
        std::fprintf(stderr, "Erro: sem memória para o hash da senha.\n");
        return 1;
    }
    conta.senha_hash = std::move(*hash);
    Resultado<ContaNoBanco> criada = criar_conta(banco, conta);
    if (criada && criada->situacao == SituacaoConta::ok) {
        std::printf("Conta criada. ");
        imprimir(criada->conta);
        return 0;
    }
    if (criada && criada->situacao == SituacaoConta::email_repetido) {
        std::fprintf(stderr, "Erro: já existe uma conta com o e-mail %s.\n", conta.email.c_str());
        return 1;
    }
    // Falha do banco (ou um saldo negativo, já recusado acima): sem mensagem própria.
    std::fprintf(stderr, "Erro ao criar a conta: %s\n", criada.erro.c_str());
    return 1;
}

int creditar(Banco& banco, const std::string& email, std::int64_t kdx, std::int64_t vrt) {
    Resultado<ContaNoBanco> creditada = creditar_moedas(banco, email, kdx, vrt);
    if (!creditada) {
        std::fprintf(stderr, "Erro ao creditar: %s\n", creditada.erro.c_str());
        return 1;
    }
    switch (creditada->situacao) {
        case SituacaoConta::ok:
            imprimir(creditada->conta);
            return 0;
        case SituacaoConta::nao_encontrada:
            std::fprintf(stderr, "Erro: nenhuma conta com o e-mail %s.\n", email.c_str());
            return 1;
        case SituacaoConta::saldo_negativo:
            std::fprintf(stderr, "Erro: o saldo ficaria negativo; nada mudou.\n");
            return 1;
        case SituacaoConta::email_repetido:  // não acontece ao creditar
            break;
    }
    std::fprintf(stderr, "Erro ao creditar: %s\n", creditada.erro.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        uso();
        return 2;
    }
    const std::string comando = argv[1];
    std::map<std::string, std::string> opcoes;
    for (int i = 2; i < argc; i += 2) {
        std::string nome = argv[i];
        if (nome.rfind("--", 0) != 0 || i + 1 >= argc || opcoes.count(nome.substr(2))) {
            std::fprintf(stderr, "Argumento inválido: %s\n", nome.c_str());
            uso();
            return 2;
        }
        opcoes[nome.substr(2)] = argv[i + 1];
    }
    const bool eh_criar = comando == "criar";
    if (!eh_criar && comando != "creditar") {
        uso();
        return 2;
    }
    for (const auto& [nome, valor] : opcoes) {
        bool conhecida = nome == "banco" || nome == "email" || nome == "kdx" || nome == "vrt" || (eh_criar && nome == "nome");
        if (!conhecida) {
            std::fprintf(stderr, "Opção desconhecida: --%s\n", nome.c_str());
            uso();
            return 2;
        }
    }
    if (opcoes["banco"].empty() || opcoes["email"].empty() || (eh_criar && opcoes.count("nome") == 0)) {
        std::fprintf(stderr, "Faltam --banco, --email%s.\n", eh_criar ? " ou --nome" : "");
        uso();
        return 2;
    }
    const std::optional<std::int64_t> kdx = opcoes.count("kdx") ? ler_inteiro(opcoes["kdx"]) : 0;
    const std::optional<std::int64_t> vrt = opcoes.count("vrt") ? ler_inteiro(opcoes["vrt"]) : 0;
    if (!kdx || !vrt) {
        std::fprintf(stderr, "Erro: --kdx e --vrt são inteiros de -%lld a %lld.\n",
                     static_cast<long long>(CREDITO_MAXIMO), static_cast<long long>(CREDITO_MAXIMO));
        return 2;
    }
    if (sodium_init() < 0) {
        std::fprintf(stderr, "Erro ao iniciar a libsodium.\n");
        return 1;
    }
    Banco banco;
    if (std::string erro = abrir_banco(banco, opcoes["banco"]); !erro.empty()) {
        std::fprintf(stderr, "Erro ao abrir o banco %s: %s\n", opcoes["banco"].c_str(), erro.c_str());
        return 1;
    }
    return eh_criar ? criar(banco, opcoes, *kdx, *vrt) : creditar(banco, opcoes["email"], *kdx, *vrt);
}
