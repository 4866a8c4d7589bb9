/*
 * Launches the game executable as a child process with its stdout on a pipe, and reads that pipe
 * to learn when a given text has been printed. The launch fills a JogoRodando with the pid and the
 * read end; later waits read on from the same pipe, and the destructor ends the process and closes
 * it.
 */
#include "apoio_bench.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

JogoRodando::~JogoRodando() {
    if (pid > 0) {
        // The kill comes before the wait, which would otherwise block on a game still running; the
        // wait reaps the zombie, and only then is its folder deleted.
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }
    if (console >= 0) close(console);
    std::error_code ec;
    if (!appdata.empty()) fs::remove_all(appdata, ec);
}

bool lancar_jogo_ate(JogoRodando& jogo, const std::string& config_json, const std::string& linha) {
    jogo.appdata = fs::temp_directory_path() / ("brejaval_bench_" + std::to_string(getpid()));
    fs::create_directories(jogo.appdata / "Torvelim" / "brejaval");
    std::ofstream(jogo.appdata / "Torvelim" / "brejaval" / "config.json") << config_json;
    setenv("APPDATA", jogo.appdata.c_str(), 1);
    int canos[2];
    if (pipe(canos) != 0) return false;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canos[1], 1);
    posix_spawn_file_actions_addclose(&acoes, canos[0]);
    std::string exe = std::string(BREJAVAL_JOGO_DIR) + "/brejaval";
    char* argv[] = {exe.data(), nullptr};
    auto inicio = std::chrono::steady_clock::now();
    bool achou = false;
    if (posix_spawn(&jogo.pid, exe.c_str(), &acoes, nullptr, argv, environ) == 0) {
        // The parent's copy of the write end must go, or read() would not return 0 once the game
        // exits and the loop would hang.
        close(canos[1]);
        std::string saida;
        char buf[4096];
        ssize_t n;
        while (!achou && (n = read(canos[0], buf, sizeof buf)) > 0) {
            // Output accumulates because the line can be split between two reads.
            saida.append(buf, static_cast<size_t>(n));
            achou = saida.find(linha) != std::string::npos;
        }
        if (achou)
            jogo.ms_ate_a_linha =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
    } else {
        // A failed spawn leaves the pid unspecified, and the destructor kills any positive one.
        jogo.pid = -1;
        close(canos[1]);
    }
    jogo.console = canos[0];
    posix_spawn_file_actions_destroy(&acoes);
    return achou;
}

bool esperar_no_console(JogoRodando& jogo, const std::string& trecho, double segundos) {
    if (jogo.console < 0) return false;
    const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
    std::string saida;
    char buf[4096];
    while (saida.find(trecho) == std::string::npos) {
        auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
        if (resta.count() <= 0) return false;
        pollfd p{jogo.console, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
        ssize_t n = read(jogo.console, buf, sizeof buf);
        if (n <= 0) return false;
        saida.append(buf, static_cast<size_t>(n));
    }
    return true;
}

double rss_mb(pid_t pid) {
    std::ifstream st("/proc/" + std::to_string(pid) + "/status");
    std::string l;
    while (std::getline(st, l)) {
        // The kernel reports kB: "VmRSS: 51200 kB" gives 50.0, as stod skips the blanks and stops
        // at the unit.
        if (l.rfind("VmRSS:", 0) == 0) return std::stod(l.substr(6)) / 1024.0;
    }
    return -1;
}
