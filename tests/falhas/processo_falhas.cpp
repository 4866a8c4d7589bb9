/*
 * Runs a child process whose error output flows through a pipe into an accumulating buffer.
 * Starting it hands the pid and the read end to the Filho, which then owns both. Waiting and
 * killing each reap the child, reset pid to -1 and only then drain the pipe, because that drain
 * blocks until the write end is closed.
 */
#include "falhas/processo_falhas.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

extern char** environ;

namespace falhas {

namespace {
// Lets a unique_ptr guard a stack object: it destroys the actions without deleting the pointer.
struct LiberaAcoes {
    void operator()(posix_spawn_file_actions_t* a) const { posix_spawn_file_actions_destroy(a); }
};
}  // namespace

Filho::~Filho() {
    if (pid > 0) matar();
    if (erros >= 0) ::close(erros);
}

// Searches everything accumulated so far, so text read earlier matches at once and text split
// between two reads is still found.
bool Filho::esperar_texto(const std::string& texto, int prazo_ms) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(prazo_ms);
    while (lido.find(texto) == std::string::npos) {
        auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{erros, POLLIN, 0};
        if (falta.count() <= 0 || ::poll(&p, 1, static_cast<int>(falta.count())) <= 0) return false;
        char bloco[4096];
        ssize_t n = ::read(erros, bloco, sizeof bloco);
        // Zero means the write end was closed, so the text can no longer arrive.
        if (n <= 0) return false;
        lido.append(bloco, static_cast<size_t>(n));
    }
    return true;
}

std::optional<int> Filho::esperar_fim(int prazo_ms) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(prazo_ms);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        // On timeout the child keeps running and pid stays set, so matar or the destructor can
        // still end it.
        if (std::chrono::steady_clock::now() > limite) return std::nullopt;
        // Lê o que chegou: um cano cheio seguraria o filho.
        pollfd p{erros, POLLIN, 0};
        char bloco[4096];
        ssize_t n = erros >= 0 && ::poll(&p, 1, 20) > 0 ? ::read(erros, bloco, sizeof bloco) : 0;
        if (n > 0) {
            lido.append(bloco, static_cast<size_t>(n));
        } else {
            ::usleep(20000);
        }
    }
    // Already reaped: clearing pid keeps matar from signalling a number the system may reuse.
    pid = -1;
    ler_o_resto();
    return status;
}

void Filho::ler_o_resto() {
    char bloco[4096];
    ssize_t n;
    while (erros >= 0 && (n = ::read(erros, bloco, sizeof bloco)) > 0) lido.append(bloco, static_cast<size_t>(n));
}

void Filho::matar() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
    // Morto o filho, tudo o que ele escreveu já está no cano.
    ler_o_resto();
}

bool iniciar_filho(Filho& filho, const std::vector<std::string>& argumentos, const std::vector<std::string>& ambiente) {
    int cano[2];
    // Close-on-exec keeps both ends out of the child; the dup2 copy on its stderr does not inherit
    // the flag.
    if (::pipe2(cano, O_CLOEXEC) != 0) return false;
    std::vector<std::string> textos_env = ambiente;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool trocada = false;
        // Compares up to and including '=', so "HOME=x" replaces HOME but not HOMEPAGE. Entries
        // must contain '='.
        for (const auto& a : ambiente) trocada = trocada || v.rfind(a.substr(0, a.find('=') + 1), 0) == 0;
        if (!trocada) textos_env.push_back(v);
    }
    std::vector<char*> env;
    // These pointers reach into textos_env, which must not grow from here on.
    for (auto& t : textos_env) env.push_back(t.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argumentos;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    std::unique_ptr<posix_spawn_file_actions_t, LiberaAcoes> guarda(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, cano[1], STDERR_FILENO);
    pid_t pid = -1;
    // argv[0] is used as a path, without a PATH search. The parent then closes its write end, or
    // reads would never see the end.
    int rc = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), env.data());
    ::close(cano[1]);
    if (rc != 0) {
        ::close(cano[0]);
        return false;
    }
    filho.pid = pid;
    filho.erros = cano[0];
    return true;
}

std::filesystem::path copiar_jogo(const std::filesystem::path& raiz) {
    std::filesystem::create_directories(raiz);
    const std::filesystem::path copia = raiz / "brejaval";
    std::filesystem::copy_file(std::filesystem::path(BREJAVAL_JOGO_DIR) / "brejaval", copia,
                               std::filesystem::copy_options::overwrite_existing);
    return copia;
}

}  // namespace falhas
