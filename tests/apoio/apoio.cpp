/*
 * Shared test helpers: scoped changes that undo themselves, recorders of speech and sound, and
 * child processes whose exit status and output come back as a pair. The folder and time zone types
 * act in the constructor and restore in the destructor. The longest path, rodar_ate_fechar,
 * prepares everything, forks, polls the child until it ends and only then reads its output file.
 */
#include "apoio/apoio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

extern char** environ;

namespace apoio {

PastaTemp::PastaTemp() {
    static std::mt19937_64 rng{std::random_device{}()};
    caminho = std::filesystem::temp_directory_path() / ("brejaval_teste_" + std::to_string(rng()));
    std::filesystem::create_directories(caminho);
}

PastaTemp::~PastaTemp() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(caminho, ec);
}

FusoTemporario::FusoTemporario(const char* tz) {
    // The value is copied because setenv may invalidate the pointer from getenv. An empty
    // anterior_ means TZ was not set, so the destructor removes it.
    if (const char* atual = std::getenv("TZ")) anterior_ = atual;
    setenv("TZ", tz, 1);
    tzset();
}

FusoTemporario::~FusoTemporario() {
    if (anterior_) {
        setenv("TZ", anterior_->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

CapturaFala::CapturaFala() : ouvinte([this](const std::string& t, bool i) { falas.emplace_back(t, i); }) {}

std::vector<std::string> CapturaFala::textos() const {
    std::vector<std::string> v;
    for (const auto& f : falas) v.push_back(f.first);
    return v;
}

CapturaSom::CapturaSom() : ouvinte([this](const EventoSom& e) { eventos.push_back(e); }) {}

std::pair<int, std::string> rodar(const std::string& comando) {
    std::string saida;
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return {-1, ""};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), saida};
}

std::pair<int, std::string> rodar_ate_fechar(const std::string& executavel, const std::filesystem::path& pasta,
                                             const std::filesystem::path& appdata) {
    std::filesystem::path saida = pasta / "saida.txt";
    // Tudo preparado antes do fork: o filho só faz chamadas seguras.
    std::vector<std::string> textos_env = {"APPDATA=" + appdata.string(), "SDL_VIDEODRIVER=dummy",
                                           "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // Inherited copies of these three are dropped, so the child sees only the values set
        // above.
        if (v.rfind("APPDATA=", 0) != 0 && v.rfind("SDL_VIDEODRIVER=", 0) != 0 && v.rfind("SDL_AUDIODRIVER=", 0) != 0)
            textos_env.push_back(v);
    }
    // These pointers aim into textos_env, so they are taken only after it stops growing.
    std::vector<char*> env;
    for (auto& t : textos_env) env.push_back(t.data());
    env.push_back(nullptr);
    std::string exe = executavel;
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The output file is opened before chdir, so a relative pasta still resolves from the
        // parent's directory.
        if (fd < 0 || chdir(pasta.c_str()) != 0) _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        execve(exe.c_str(), argv, env.data());
        _exit(127);
    }
    auto trata_sigterm = [pid] {
        std::ifstream st("/proc/" + std::to_string(pid) + "/status");
        std::string linha;
        while (std::getline(st, linha)) {
            // SigCgt is a hexadecimal mask with signal n at bit n - 1: SIGTERM is 15, so mask 4000
            // shifted right by 14 gives 1.
            if (linha.rfind("SigCgt:", 0) == 0) return (std::stoull(linha.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return 0ull;
    };
    int status = 0;
    // Starting ten seconds back lets the first SIGTERM go as soon as the handler exists; later
    // ones are more than a second apart.
    auto ultimo_sinal = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    for (int voltas = 0; waitpid(pid, &status, WNOHANG) == 0; ++voltas) {
        if (voltas > 600) kill(pid, SIGKILL);  // 30 s: o jogo não respondeu
        if (std::chrono::steady_clock::now() - ultimo_sinal > std::chrono::seconds(1) && trata_sigterm()) {
            kill(pid, SIGTERM);
            ultimo_sinal = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A death by signal becomes 128 plus its number, so the SIGKILL above gives 137.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ler(saida)};
}

std::string listas_aninhadas(int niveis) {
    return std::string(static_cast<std::size_t>(niveis), '[') + std::string(static_cast<std::size_t>(niveis), ']');
}

}  // namespace apoio
