// A partida: o custo de um quadro inteiro com a ronda cheia, o chefe e ovos
// (meta: até 1 ms), e a CPU de uma partida rodando a 60 qps (meta: até 5 % de um núcleo).
#include "core/aleatorio.h"
#include "core/config.h"
#include "core/constantes_costura.h"
#include "core/som.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "core/tempo_costura.h"
#include "ducks/gerenciador_patos.h"
#include "match/jogo.h"
#include "player/player.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

// Janela "dummy" com o renderizador do jogo (o de software, o único do driver dummy)
// e os sons e a música do jogo gerados pela compilação, tocando pelo mixer de verdade.
struct Ambiente {
    fs::path pasta = fs::temp_directory_path() / "brejaval_partida_bench";
    Tela tela;
    std::optional<costura::RaizDoJogo> raiz;
    Partida partida;

    Ambiente() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("APPDATA", (pasta / "usuario").c_str(), 1);
        raiz.emplace(BREJAVAL_JOGO_DIR);
        fs::create_directories(APPDATA());
        restaurar_padroes();
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
        iniciar_mixer();
        carregar_banco();
        carregar_sons_loja();
        carregar_sons_mapa();
        carregar_som_parede();
        tela.janela = SDL_CreateWindow("bench", 0, 0, LARGURA_TELA, ALTURA_TELA, SDL_WINDOW_HIDDEN);
        tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_SOFTWARE);
        partida.jogador = criar_jogador();
    }
    ~Ambiente() {
        descarregar_som_parede();
        descarregar_sons_mapa();
        descarregar_sons_loja();
        SDL_DestroyRenderer(tela.renderizador);
        SDL_DestroyWindow(tela.janela);
        fechar_mixer();
        SDL_Quit();
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }
};

Pato pato_em(const std::string& tipo, int x, int y) {
    Pato p(tipo, 7);
    p.x = x;
    p.y = y;
    return p;
}

// Ronda 7 cheia (7 patos), o chefe e ovos no chão, longe o bastante para
// ninguém encostar no jogador durante o trecho medido.
void montar_cena(Partida& partida) {
    GerenciadorPatos& gerenciador = partida.patos;
    Jogador& jogador = partida.jogador;
    gerenciador.lista.clear();
    const char* tipos[] = {"normal", "kamikaze", "sentinela", "lider", "veloz", "normal", "lider"};
    const int posicoes[][2] = {{20, 30}, {85, 60}, {80, 20}, {30, 80}, {55, 92}, {10, 10}, {90, 85}};
    for (int i = 0; i < 7; ++i) gerenciador.lista.push_back(pato_em(tipos[i], posicoes[i][0], posicoes[i][1]));
    Pato chefe = pato_em("normal", 50, 2);
    configurar_chefe(chefe, 7000);
    gerenciador.lista.push_back(chefe);
    gerenciador.ovos.clear();
    for (int i = 0; i < 5; ++i) gerenciador.ovos.push_back(Ovo{15 + 15 * i, 30, "ouro", 600});
    gerenciador.meta_ronda = 19;
    gerenciador.limite_simultaneo = 7;
    gerenciador.total_derrotados = 0;
    jogador.vida = 5;
    jogador.x = 50;
    jogador.y = 50;
}

SDL_Event tecla(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    return e;
}

// Um quadro da partida (teclas, jogador, patos, eventos, rondas, radar, falas
// dos patos e o desenho), com o relógio falso para não medir a espera do quadro.
void BM_QuadroPartida(benchmark::State& state) {
    Ambiente amb;
    uint32_t agora = 100000;
    costura::FonteTicks fonte_ticks([&] { return agora; });
    costura::Espera espera([&](uint32_t ms) { agora += ms; });
    semear(2026);
    EstadoPartida p;
    iniciar_partida(amb.partida, p, std::nullopt);
    p.meta_atual = 19;
    Relogio relogio;
    long quadros = 0;
    for (auto _ : state) {
        if (quadros % 600 == 0) {
            // A cena é refeita a cada 10 s de jogo, fora da medida.
            state.PauseTiming();
            montar_cena(amb.partida);
            p.tempo_restante = 120.0;
            state.ResumeTiming();
        }
        // Um passo para lá e para cá: passos, bip de item e parede.
        SDL_Event ida = tecla(quadros % 2 ? SDLK_LEFT : SDLK_RIGHT);
        SDL_PushEvent(&ida);
        benchmark::DoNotOptimize(quadro_partida(amb.partida, p, amb.tela, relogio.marcar_quadro(60), std::nullopt));
        // O desenho, que o laço de tela faz quando o terreno muda, entra na medida a cada quadro.
        const Celula* c = celula(amb.partida.mapa, amb.partida.jogador.x, amb.partida.jogador.y);
        desenhar_terreno_e_marcador(amb.tela, c ? c->tipo : "grama");
        apresentar(amb.tela);
        ++quadros;
    }
    state.counters["patos"] = static_cast<double>(amb.partida.patos.lista.size());
    state.counters["ovos"] = static_cast<double>(amb.partida.patos.ovos.size());
}
BENCHMARK(BM_QuadroPartida)->Unit(benchmark::kMicrosecond);

// Uma partida de verdade, no relógio real, por 3 s: a fração de um núcleo usada.
void BM_PartidaA60qps(benchmark::State& state) {
    Ambiente amb;
    double cpu_total = 0, parede_total = 0;
    for (auto _ : state) {
        semear(2026);
        // Escape daqui a 3 s, pela fila do SDL (segura entre threads).
        SDL_TimerID timer = SDL_AddTimer(
            3000,
            [](Uint32, void*) -> Uint32 {
                SDL_Event e = tecla(SDLK_ESCAPE);
                SDL_PushEvent(&e);
                return 0;
            },
            nullptr);
        rusage antes{}, depois{};
        getrusage(RUSAGE_SELF, &antes);
        auto t0 = std::chrono::steady_clock::now();
        Relogio relogio;
        benchmark::DoNotOptimize(jogar(amb.tela, relogio, amb.partida));
        auto parede = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &depois);
        SDL_RemoveTimer(timer);
        auto seg = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpu_total += seg(depois.ru_utime) - seg(antes.ru_utime) + seg(depois.ru_stime) - seg(antes.ru_stime);
        parede_total += parede;
    }
    state.counters["cpu_pct_nucleo"] = 100.0 * cpu_total / parede_total;
    int carregados = 0;
    for (const auto& [chave, som] : sons) carregados += som != nullptr;
    state.counters["sons_no_banco"] = carregados;
}
BENCHMARK(BM_PartidaA60qps)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
