// Início do jogo, piso de decodificação, CPU ociosa de uma tela a 30 qps e memória residente.
#include "apoio_bench.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/som.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {
namespace fs = std::filesystem;
const std::string JOGO = BREJAVAL_JOGO_DIR;

struct Medida {
    double ms = -1;
    double rss_mb = -1;
};

// Roda o executável até a fala de boas-vindas aparecer no console e o encerra.
// Com um servidor X (xvfb-run) a janela é de verdade, como o jogador a abre;
// sem ele, o driver "dummy".
Medida medir_inicio() {
    Medida m;
    setenv("SDL_VIDEODRIVER", std::getenv("DISPLAY") ? "x11" : "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    JogoRodando jogo;
    // Fala no console, para ver a linha de boas-vindas.
    if (lancar_jogo_ate(jogo, R"({"nvda": false})", "Jogo inicializado. Bem-vindo ao lago!")) {
        m.ms = jogo.ms_ate_a_linha;
        m.rss_mb = rss_mb(jogo.pid);
    }
    return m;
}

void BM_Inicio(benchmark::State& state) {
    double rss = 0;
    for (auto _ : state) {
        Medida m = medir_inicio();
        if (m.ms < 0) {
            state.SkipWithError("o executável não chegou às boas-vindas");
            return;
        }
        state.SetIterationTime(m.ms / 1000.0);
        rss = m.rss_mb;
    }
    state.counters["rss_MB"] = rss;
    state.SetLabel(std::getenv("DISPLAY") ? "x11" : "dummy");
}
BENCHMARK(BM_Inicio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// O piso: só decodificar os mesmos efeitos que o início carrega.
void BM_PisoDecodificacao(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_AUDIO);
    Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512);
    std::vector<fs::path> arquivos;
    for (const char* pasta : {"/sons/game", "/sons/passos"}) {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(JOGO + pasta, ec)) {
            std::string nome = e.path().filename().string();
            // As músicas e os briefings tocam do arquivo; o início não os decodifica.
            bool musica = nome.rfind("missao", 0) == 0 || (nome.rfind("m", 0) == 0 && nome[1] >= '1' && nome[1] <= '5') ||
                          nome == "musica_fundo.mp3" || nome == "trilhalagoa.ogg" || nome == "menu_missoes.mp3" ||
                          nome == "radio_loja.ogg";
            if (!musica) arquivos.push_back(e.path());
        }
    }
    for (auto _ : state) {
        for (const auto& a : arquivos) {
            Mix_Chunk* c = Mix_LoadWAV(a.c_str());
            if (c) Mix_FreeChunk(c);
        }
    }
    state.counters["arquivos"] = static_cast<double>(arquivos.size());
    Mix_CloseAudio();
    SDL_Quit();
}
BENCHMARK(BM_PisoDecodificacao)->Unit(benchmark::kMillisecond)->Iterations(10);

// Uma tela parada a 30 quadros por segundo: a fração de um núcleo que ela usa.
void BM_TelaOciosa30qps(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
    Tela tela;
    tela.janela = SDL_CreateWindow("bench", 0, 0, LARGURA_TELA, ALTURA_TELA, 0);
    tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_SOFTWARE);
    TTF_Font* f = fonte("Arial", 30);
    Relogio relogio;
    double cpu_total = 0, parede_total = 0;
    for (auto _ : state) {
        rusage antes{}, depois{};
        getrusage(RUSAGE_SELF, &antes);
        auto t0 = std::chrono::steady_clock::now();
        for (int q = 0; q < 90; ++q) {  // três segundos
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) {
            }
            limpar_tela(tela, Cor{5, 5, 15});
            desenhar_texto_centrado(tela, "Jogar", f, Cor{0, 255, 0}, 200);
            apresentar(tela);
            relogio.marcar_quadro(30);
        }
        auto parede = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &depois);
        auto seg = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpu_total += seg(depois.ru_utime) - seg(antes.ru_utime) + seg(depois.ru_stime) - seg(antes.ru_stime);
        parede_total += parede;
    }
    state.counters["cpu_pct_nucleo"] = 100.0 * cpu_total / parede_total;
    SDL_DestroyRenderer(tela.renderizador);
    SDL_DestroyWindow(tela.janela);
    SDL_Quit();
}
BENCHMARK(BM_TelaOciosa30qps)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

