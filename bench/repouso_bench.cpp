// Um menu em repouso: a CPU e a memória do menu principal do executável
// deixado sozinho, ao lado do piso de uma janela nua que limpa, desenha oito
// textos em cache e apresenta a 30 qps (meta do menu: até 1 % de um núcleo).
// E uma partida rodando sem teclas (patos andando, sons e música), aberta pelo
// menu com teclas de verdade (xdotool). Roda num servidor X:
// xvfb-run -a brejaval_bench --benchmark_filter=Repouso
// BREJAVAL_BENCH_SEGUNDOS muda a duração de cada medida (padrão 10 s).
#include "apoio_bench.h"
#include "core/constantes.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
const double SEGUNDOS = [] {
    const char* s = std::getenv("BREJAVAL_BENCH_SEGUNDOS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 10.0;
}();

// Tiques de CPU (usuário + sistema) de um processo.
double cpu_segundos(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string tudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto fim_nome = tudo.rfind(')');
    if (fim_nome == std::string::npos) return -1;
    std::istringstream campos(tudo.substr(fim_nome + 2));
    std::string c;
    double utime = 0, stime = 0;
    // Depois do nome: estado é o campo 3; utime e stime, 14 e 15.
    for (int i = 3; i <= 15 && campos >> c; ++i) {
        if (i == 14) utime = std::stod(c);
        if (i == 15) stime = std::stod(c);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double segundos_desde(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Medida {
    double cpu_pct = -1;
    double rss = -1;
};

// A fatia de um núcleo que o jogo usa em SEGUNDOS, e a memória no fim.
Medida medir_cpu(const JogoRodando& jogo) {
    Medida m;
    double c0 = cpu_segundos(jogo.pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(SEGUNDOS));
    double c1 = cpu_segundos(jogo.pid);
    m.cpu_pct = 100.0 * (c1 - c0) / segundos_desde(t0);
    m.rss = rss_mb(jogo.pid);
    return m;
}

// O executável no menu principal, sem introdução, sem teclas. `audio` é o
// driver de áudio do SDL ("dummy" mistura e decodifica a música como um de
// verdade; "nenhum" falha e o jogo segue sem som).
Medida medir_menu(const char* audio) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", audio, 1);
    JogoRodando jogo;
    if (!lancar_jogo_ate(jogo, R"({"nvda": false, "logo_sound": false})", "Menu principal.")) return {};
    // O menu acabou de abrir: deixa a primeira pintura passar.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return medir_cpu(jogo);
}

// Teclas como uma pessoa aperta, na janela do processo (o servidor X não
// tem gerenciador de janelas: o foco é dado à mão).
bool teclar(pid_t pid, const char* tecla) {
    std::string cmd = "xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                      " --name Brejaval windowfocus --sync key --delay 40 " + tecla + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Enter em "Jogar" e, já na partida, N (o alvo mais próximo é falado): a
// partida está rodando. Depois, nenhuma tecla. Um jogador parado pode morrer
// no meio da medida (um kamikaze o alcança): aí a medida não vale e a partida
// é refeita, até três vezes.
Medida medir_partida() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        JogoRodando jogo;
        if (!lancar_jogo_ate(jogo, R"({"nvda": false, "logo_sound": false})", "Menu principal.")) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!teclar(jogo.pid, "Return")) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!teclar(jogo.pid, "n") || !esperar_no_console(jogo, " metros, ", 5.0)) return {};
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Medida m = medir_cpu(jogo);
        if (!esperar_no_console(jogo, "Você foi derrotado", 0.2)) return m;
    }
    return {};
}

void BM_RepousoMenuPrincipal(benchmark::State& state, const char* audio) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("sem servidor X: rode com xvfb-run -a");
        return;
    }
    Medida ultima;
    for (auto _ : state) {
        ultima = medir_menu(audio);
        if (ultima.cpu_pct < 0) {
            state.SkipWithError("o executável não chegou ao menu principal");
            return;
        }
        state.SetIterationTime(SEGUNDOS);
    }
    state.counters["cpu_pct_nucleo"] = ultima.cpu_pct;
    state.counters["rss_MB"] = ultima.rss;
}
BENCHMARK_CAPTURE(BM_RepousoMenuPrincipal, audio_dummy, "dummy")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RepousoMenuPrincipal, sem_audio, "nenhum")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_RepousoPartida(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("sem servidor X: rode com xvfb-run -a");
        return;
    }
    Medida ultima;
    for (auto _ : state) {
        ultima = medir_partida();
        if (ultima.cpu_pct < 0) {
            state.SkipWithError("o executável não chegou a uma partida rodando, ou o jogador morreu nas três");
            return;
        }
        state.SetIterationTime(SEGUNDOS);
    }
    state.counters["cpu_pct_nucleo"] = ultima.cpu_pct;
    state.counters["rss_MB"] = ultima.rss;
}
BENCHMARK(BM_RepousoPartida)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// O piso de comparação, neste processo: a janela do jogo com o mesmo
// renderizador, limpando, desenhando oito textos em cache e apresentando a
// cada quadro de 30 qps, como uma tela que redesenha sem parar.
void BM_RepousoPisoJanelaNua(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("sem servidor X: rode com xvfb-run -a");
        return;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
    Tela tela;
    tela.janela = SDL_CreateWindow("piso", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, LARGURA_TELA, ALTURA_TELA,
                                   SDL_WINDOW_SHOWN);
    tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_ACCELERATED);
    if (!tela.renderizador) tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_SOFTWARE);
    TTF_Font* f = fonte("Arial", 40, true);
    const char* textos[] = {"Jogar", "Modo Tutorial", "Modo Missão", "Login Clube KDX",
                            "Loja dos Patos", "Ver Ranking", "Configurações", "Sair"};
    Relogio relogio;
    double pct = 0;
    for (auto _ : state) {
        rusage antes{}, depois{};
        getrusage(RUSAGE_SELF, &antes);
        auto t0 = std::chrono::steady_clock::now();
        while (segundos_desde(t0) < SEGUNDOS) {
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) {
            }
            limpar_tela(tela, Cor{5, 15, 40});
            for (int i = 0; i < 8; ++i) desenhar_texto_centrado(tela, textos[i], f, BRANCO, 210 + 44 * i);
            apresentar(tela);
            relogio.marcar_quadro(30);
        }
        double parede = segundos_desde(t0);
        getrusage(RUSAGE_SELF, &depois);
        auto seg = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
        pct = 100.0 * (seg(depois.ru_utime) - seg(antes.ru_utime) + seg(depois.ru_stime) - seg(antes.ru_stime)) / parede;
        state.SetIterationTime(parede);
    }
    state.counters["cpu_pct_nucleo"] = pct;
    state.counters["rss_MB"] = rss_mb(getpid());
    liberar_textos();
    SDL_DestroyRenderer(tela.renderizador);
    SDL_DestroyWindow(tela.janela);
    SDL_Quit();
}
BENCHMARK(BM_RepousoPisoJanelaNua)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
