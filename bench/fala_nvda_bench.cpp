// Tempo de uma chamada à biblioteca de fala do Linux (cancelar + falar, como
// faz `falar`) com o serviço ausente e com um serviço que aceita a conexão e
// nunca responde (um socket que escuta e ninguém lê). A meta é voltar em
// poucos milissegundos seja qual for o serviço: o contador "pior_us" dá a
// chamada mais lenta da rodada.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

using FnCancelar = int (*)();
using FnFalar = int (*)(const char16_t*);

void medir_chamadas(benchmark::State& state, bool servico_mudo) {
    fs::path pasta = fs::temp_directory_path() / ("fala_bench_" + std::to_string(getpid()));
    fs::create_directories(pasta);
    fs::path sock = pasta / "s.sock";
    int escuta = -1;
    if (servico_mudo) {
        escuta = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un end{};
        end.sun_family = AF_UNIX;
        sock.string().copy(end.sun_path, sizeof(end.sun_path) - 1);
        if (::bind(escuta, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 || ::listen(escuta, 64) != 0) {
            state.SkipWithError("não abriu o socket");
            return;
        }
    }
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + sock.string()).c_str(), 1);
    // Cópia própria: começa sem conexão, como um jogo recém-aberto.
    fs::copy_file(fs::path(BREJAVAL_JOGO_DIR) / "library" / "nvdaControllerClient64.dll", pasta / "fala.dll",
                  fs::copy_options::overwrite_existing);
    void* bib = dlopen((pasta / "fala.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bib) {
        state.SkipWithError("biblioteca de fala não carregou");
        return;
    }
    auto cancelar = reinterpret_cast<FnCancelar>(dlsym(bib, "nvdaController_cancelSpeech"));
    auto falar = reinterpret_cast<FnFalar>(dlsym(bib, "nvdaController_speakText"));
    double pior_us = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        cancelar();
        benchmark::DoNotOptimize(falar(u"Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
        auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        pior_us = std::max(pior_us, us);
    }
    state.counters["pior_us"] = pior_us;
    dlclose(bib);
    if (escuta >= 0) ::close(escuta);
    ::unsetenv("SPEECHD_ADDRESS");
    fs::remove_all(pasta);
}

// Piso desta máquina: o mesmo laço sem chamada nenhuma. O "pior_us" dele é o
// quanto o escalonador sozinho segura uma thread (máquina carregada).
void BM_FalaPiso(benchmark::State& state) {
    double pior_us = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();
        auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        pior_us = std::max(pior_us, us);
    }
    state.counters["pior_us"] = pior_us;
}

void BM_FalaServicoAusente(benchmark::State& state) { medir_chamadas(state, false); }
void BM_FalaServicoMudo(benchmark::State& state) { medir_chamadas(state, true); }

}  // namespace

// Tempo de relógio: a rodada atravessa tentativas de conexão, prazos vencidos
// (3 s de resposta) e intervalos de reconexão (2 s).
BENCHMARK(BM_FalaPiso)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FalaServicoAusente)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FalaServicoMudo)->MinTime(8.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
