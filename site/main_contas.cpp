// brejaval_contas: cria contas do clube e credita moedas.
// A senha vem só pela entrada padrão: na linha de comando, qualquer usuário
// da máquina a leria na lista de processos.

#include "site/banco.h"
#include "site/entrada.h"
#include "site/linha_comando.h"
#include "site/login.h"
#include "core/texto.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Creates club accounts and adjusts their coin balances. main hands FORMA and rodar to
// rodar_comando; rodar checks the two coin amounts, starts libsodium and opens the database before
// choosing criar or creditar, so both work on a Banco that is already open. Exit code 2 stands for
// refused input, 1 for an operation that failed and 0 for success. The password is read and hashed
// inside criar, and its text is wiped before the account is stored.
constexpr std::int64_t CREDITO_MAXIMO = 1000000000000;  // por comando, para mais ou para menos

// Options marked true, true are those the usage shows without brackets. The text and the table
// repeat the same options, so change them together.
const FormaComando FORMA = {
    "Uso:\n"
    "  brejaval_contas criar --banco ARQ.db --email EMAIL --nome NOME [--kdx N] [--vrt N]\n"
    "      (a senha é lida da entrada padrão, uma linha)\n"
    "  brejaval_contas creditar --banco ARQ.db --email EMAIL [--kdx N] [--vrt N]\n"
    "      (N pode ser negativo; nenhum saldo fica abaixo de zero)\n",
    {{"criar", {{"--banco", true, true}, {"--email", true, true}, {"--nome", true, true}, {"--kdx"}, {"--vrt"}}},
     {"creditar", {{"--banco", true, true}, {"--email", true, true}, {"--kdx"}, {"--vrt"}}}}};

// Desliga o eco do terminal enquanto a senha é digitada.
struct SemEco {
    // Becomes true only if the echo was really switched off; otherwise the destructor would write
    // back settings that may never have been read.
    bool ativo = false;
    termios antes{};
    SemEco() {
        // With piped input there is no terminal to change, and the object does nothing.
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &antes) != 0) return;
        termios t = antes;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops input not yet read, so keys pressed before the echo went off do not
        // end up in the password.
        ativo = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
    }
    ~SemEco() {
        if (ativo) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
            // The user's Enter was not echoed, so the line break is written here.
            std::fputs("\n", stderr);
        }
    }
};

// Uma linha da entrada padrão, sem a quebra de linha.
bool ler_senha(std::string& senha) {
    if (isatty(STDIN_FILENO)) std::fputs("Senha da conta: ", stderr);
    // Must stay alive during getline; its destructor restores the echo on every return below.
    SemEco sem_eco;
    // End of input with nothing read gives false. A bare Enter gives true with an empty password,
    // which is left to the length check in criar.
    if (!std::getline(std::cin, senha) && senha.empty()) return false;
    // Input with Windows line endings arrives as "abc\r"; without this the \r would be hashed as
    // part of the password.
    if (!senha.empty() && senha.back() == '\r') senha.pop_back();
    return true;
}

void imprimir(const Conta& c) {
    std::printf("Conta %lld <%s> \"%s\": %lld moedas KDX, %lld moedas VRT.\n", static_cast<long long>(c.id),
                c.email.c_str(), c.nome.c_str(), static_cast<long long>(c.moedas_kdx),
                static_cast<long long>(c.moedas_vrt));
}

int criar(Banco& banco, const LinhaComando& linha, std::int64_t kdx, std::int64_t vrt) {
    Conta conta;
    conta.email = linha.valor("--email");
    conta.nome = linha.valor("--nome");
    conta.moedas_kdx = kdx;
    conta.moedas_vrt = vrt;
    // These checks come before the password prompt, so a bad option is reported without asking for
    // it. The first error found is the one shown.
    std::string erro = validar_email(conta.email);
    if (erro.empty()) erro = validar_nome_exibido(conta.nome);
    // credito lets -5 through because creditar accepts it; a new account has no balance to take it
    // from.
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
    // The minimum counts characters and the maximum counts bytes: "ação" has 4 characters but 6
    // bytes. Text that contar_utf8 can't count is refused first, before the result is
    // dereferenced.
    if (!caracteres || *caracteres < SENHA_MINIMA_NOVA || senha.size() > SENHA_MAXIMA) {
        sodium_memzero(senha.data(), senha.size());
        std::fprintf(stderr, "Erro: a senha deve ser UTF-8 com %zu a %zu bytes (no mínimo %zu caracteres).\n",
                     SENHA_MINIMA_NOVA, SENHA_MAXIMA, SENHA_MINIMA_NOVA);
        return 2;
    }
    std::optional<std::string> hash = calcular_hash_senha(senha);
    // Wiped before the hash is tested, so the failure path leaves no plain text in this buffer
    // either.
    sodium_memzero(senha.data(), senha.size());
    if (!hash) {
        std::fprintf(stderr, "Erro: sem memória para o hash da senha.\n");
        return 1;
    }
    conta.senha_hash = std::move(*hash);
    Resultado<ContaNoBanco> criada = criar_conta(banco, conta);
    // Two levels of result: criada itself is false on a database failure, while situacao tells how
    // a completed call ended.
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

// Um crédito (ou saldo inicial) dado, ou 0 quando não veio.
std::optional<std::int64_t> credito(const LinhaComando& linha, const std::string& nome) {
    // An absent option is a valid 0, unlike an unreadable number, which comes back empty and makes
    // rodar stop.
    if (!linha.tem(nome)) return 0;
    return ler_inteiro(linha.valor(nome), -CREDITO_MAXIMO, CREDITO_MAXIMO);
}

int rodar(const LinhaComando& linha) {
    const std::optional<std::int64_t> kdx = credito(linha, "--kdx");
    const std::optional<std::int64_t> vrt = credito(linha, "--vrt");
    if (!kdx || !vrt) {
        std::fprintf(stderr, "Erro: --kdx e --vrt são inteiros de -%lld a %lld.\n",
                     static_cast<long long>(CREDITO_MAXIMO), static_cast<long long>(CREDITO_MAXIMO));
        return 2;
    }
    // Must run before criar hashes the password. It returns 1 if the library was already started,
    // so only negative values are errors.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "Erro ao iniciar a libsodium.\n");
        return 1;
    }
    Banco banco;
    const std::string arquivo = linha.valor("--banco");
    if (std::string erro = abrir_banco(banco, arquivo); !erro.empty()) {
        std::fprintf(stderr, "Erro ao abrir o banco %s: %s\n", arquivo.c_str(), erro.c_str());
        return 1;
    }
    if (linha.subcomando == "criar") return criar(banco, linha, *kdx, *vrt);
    return creditar(banco, linha.valor("--email"), *kdx, *vrt);
}

}  // namespace

int main(int argc, char** argv) { return rodar_comando(FORMA, argc, argv, rodar); }
