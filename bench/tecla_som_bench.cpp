// Da tecla ao som: o tempo entre uma seta apertada e a primeira amostra
// audível da resposta na mistura que o jogo escreve. Cada cenário roda num
// processo filho que faz o início do jogo com o driver de áudio "disk" do SDL
// (a mistura vai para um arquivo, no ritmo do relógio) e roda uma tela de
// verdade: o menu principal (som `mover`) ou uma partida (um passo, ou a
// batida na parede). Outra thread empurra as teclas na fila do SDL; um
// pós-mixer só anota quando cada bloco foi misturado, para saber que amostra
// tocava no instante de cada tecla.
//
// A latência vai da tecla até a amostra entrar na saída de áudio; a fila do
// dispositivo de verdade vem depois e não conta. O mínimo possível é perto de
// zero e o teto de um quadro bem atendido é um bloco do mixer (512 quadros).
#include "core/config.h"
#include "core/constantes.h"
#include "core/constantes_costura.h"
#include "core/laco_tela.h"
#include "lancador/lancador.h"
#include "core/som.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "match/jogo.h"
#include "player/player.h"
#include "screens/menu.h"
#include "world/mapa.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Cronometro = std::chrono::steady_clock;

constexpr int TAXA = 44100;
constexpr int CANAIS = 2;
constexpr int BLOCO = 512;          // quadros por bloco do mixer
constexpr int LIMIAR = 33;          // -60 dBFS em 16 bits: "audível"
constexpr int TECLAS = 10;          // teclas por cenário (a mediana pede ≥ 8)
constexpr double JANELA_S = 0.5;    // procura da resposta depois da tecla
constexpr double SILENCIO_S = 0.03; // antes da tecla a mistura tem de estar muda

enum class Cenario { menu, partida };

// Quando cada bloco começou a ser misturado: quadro inicial e instante.
struct Marca {
    int64_t quadro = 0;
    Cronometro::time_point instante;
};
std::vector<Marca> g_marcas;
std::atomic<std::size_t> g_n_marcas{0};
int64_t g_quadros = 0;  // só a thread de áudio mexe

void anotar_bloco(void*, Uint8*, int bytes) {
    std::size_t n = g_n_marcas.load(std::memory_order_relaxed);
    if (n < g_marcas.size()) {
        g_marcas[n] = {g_quadros, Cronometro::now()};
        g_n_marcas.store(n + 1, std::memory_order_release);
    }
    g_quadros += bytes / (2 * CANAIS);
}

// A amostra que tocava em `t`: o bloco começa a tocar quando é misturado.
std::optional<int64_t> quadro_no_instante(Cronometro::time_point t) {
    std::size_t n = g_n_marcas.load(std::memory_order_acquire);
    if (n == 0) return std::nullopt;
    const Marca& m = g_marcas[n - 1];
    double dentro = std::chrono::duration<double>(t - m.instante).count() * TAXA;
    return m.quadro + static_cast<int64_t>(std::clamp(dentro, 0.0, static_cast<double>(BLOCO)));
}

// Como o SDL entrega uma tecla de verdade: para a janela com o foco.
void empurrar_tecla(Uint32 janela, Uint32 tipo, SDL_Keycode tecla, SDL_Scancode codigo) {
    SDL_Event e{};
    e.type = tipo;
    e.key.windowID = janela;
    e.key.state = tipo == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = tecla;
    e.key.keysym.scancode = codigo;
    SDL_PushEvent(&e);
}

// As teclas, a intervalos sorteados (a fase em relação ao quadro muda),
// depois o pedido de fechar. Devolve o quadro de áudio de cada tecla.
std::vector<int64_t> apertar_teclas(Cenario c, Uint32 janela) {
    std::vector<int64_t> quadros;
    std::mt19937 sorteio(2026);
    // Partida: a resposta (passo) dura até meio segundo; menu: o `mover` é curto.
    const int base_ms = c == Cenario::menu ? 300 : 700;
    std::uniform_int_distribution<int> folga(0, 97);
    // Só com o mixer já misturando (numa máquina carregada ele demora) e a
    // tela de pé, depois da fala de entrada.
    for (int i = 0; i < 1000 && g_n_marcas.load(std::memory_order_acquire) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < TECLAS; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(base_ms + folga(sorteio)));
        // Partida: esquerda e direita alternadas ficam perto do centro.
        SDL_Keycode tecla = c == Cenario::menu ? SDLK_DOWN : (i % 2 ? SDLK_RIGHT : SDLK_LEFT);
        SDL_Scancode codigo = SDL_GetScancodeFromKey(tecla);
        auto agora = Cronometro::now();
        empurrar_tecla(janela, SDL_KEYDOWN, tecla, codigo);
        if (auto q = quadro_no_instante(agora)) quadros.push_back(*q);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        empurrar_tecla(janela, SDL_KEYUP, tecla, codigo);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SDL_Event fim{};
    fim.type = SDL_QUIT;
    SDL_PushEvent(&fim);
    return quadros;
}

// A partida de jogar(), o mesmo laço e o mesmo quadro, com vida de sobra: um
// kamikaze colado não encerra a partida no meio das teclas.
void jogar_sem_morrer(Tela& tela, Relogio& relogio, Partida& partida) {
    EstadoPartida p;
    iniciar_partida(partida, p, std::nullopt);
    partida.jogador.vida = 1000;
    auto terreno = [&partida] {
        const Celula* c = celula(partida.mapa, partida.jogador.x, partida.jogador.y);
        return c ? c->tipo : std::string("grama");
    };
    std::string terreno_desenhado;
    LacoTela laco;
    laco.fps = 60;
    laco.entrada_no_quadro = true;
    laco.quadro = [&](uint32_t dt_ms) {
        if (quadro_partida(partida, p, tela, dt_ms, std::nullopt) || !partida_continua(partida, p))
            return Resposta::sair;
        if (terreno() != terreno_desenhado) pedir_redesenho();
        return Resposta::continuar;
    };
    laco.desenhar = [&](const Tela& t) {
        terreno_desenhado = terreno();
        desenhar_terreno_e_marcador(t, terreno_desenhado);
    };
    rodar_tela(tela, relogio, laco);
}

// O processo filho: início do jogo, a tela e as teclas. Grava um quadro por
// linha em `teclas` e sai sem voltar.
[[noreturn]] void rodar_filho(Cenario c, const fs::path& pasta) {
    // A fala vai para o console, que não interessa aqui.
    int nulo = open("/dev/null", O_WRONLY);
    if (nulo >= 0) dup2(nulo, STDOUT_FILENO);
    fs::create_directories(pasta / "usuario" / "Torvelim" / "brejaval");
    // Sem introdução e com a música muda: na mistura só fica a resposta.
    std::ofstream(pasta / "usuario" / "Torvelim" / "brejaval" / "config.json")
        << R"({"nvda": false, "logo_sound": false, "volume_musica": 0.0})";
    setenv("APPDATA", (pasta / "usuario").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (pasta / "mistura.raw").c_str(), 1);
    // Um áudio aberto no pai (outro benchmark) viria junto no fork, sem a
    // thread dele: o início usaria esse e não o driver "disk".
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) _exit(8);
    costura::RaizDoJogo raiz(BREJAVAL_JOGO_DIR);
    std::optional<Partida> partida;
    try {
        partida.emplace(iniciar_fundacao());
    } catch (...) {
        _exit(3);
    }
    int freq = 0, canais = 0;
    Uint16 formato = 0;
    if (!MIXER_DISPONIVEL || Mix_QuerySpec(&freq, &formato, &canais) == 0 || freq != TAXA || canais != CANAIS ||
        formato != AUDIO_S16SYS)
        _exit(4);
    g_marcas.resize(1 << 16);
    Mix_SetPostMix(anotar_bloco, nullptr);
    if (c == Cenario::partida) {
        // Só os passos e a parede: patos, bip e arma ficam mudos.
        for (auto& [chave, som] : sons) {
            if (som) definir_volume(som, 0.0);
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) _exit(5);
    Tela tela;
    tela.janela = SDL_CreateWindow("bench", 0, 0, LARGURA_TELA, ALTURA_TELA, 0);
    tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_SOFTWARE);
    if (!tela.janela || !tela.renderizador) _exit(6);

    std::vector<int64_t> quadros;
    const Uint32 janela = SDL_GetWindowID(tela.janela);
    std::thread teclas([&] { quadros = apertar_teclas(c, janela); });
    Relogio relogio;
    if (c == Cenario::menu) {
        menu_principal(tela, relogio, *partida);
    } else {
        jogar_sem_morrer(tela, relogio, *partida);
    }
    teclas.join();
    Mix_SetPostMix(nullptr, nullptr);
    fechar_mixer();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);  // fecha e esvazia o arquivo da mistura
    // Primeiro o total misturado, depois um quadro por tecla.
    std::ofstream saida(pasta / "teclas");
    saida << g_quadros << '\n';
    for (int64_t q : quadros) saida << q << '\n';
    saida.close();
    _exit(saida ? 0 : 7);
}

struct Resultado {
    std::vector<double> ms;  // uma latência por tecla aproveitada
    int descartadas = 0;     // mistura não estava muda antes da tecla
    std::string erro;
};

// Maior valor absoluto do quadro (os dois canais).
int nivel(const std::vector<int16_t>& a, int64_t quadro) {
    return std::max(std::abs(static_cast<int>(a[static_cast<std::size_t>(quadro * CANAIS)])),
                    std::abs(static_cast<int>(a[static_cast<std::size_t>(quadro * CANAIS + 1)])));
}

Resultado medir(Cenario c) {
    Resultado r;
    fs::path pasta = fs::temp_directory_path() / ("brejaval_tecla_som_" + std::to_string(getpid()));
    fs::remove_all(pasta);
    fs::create_directories(pasta);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) rodar_filho(c, pasta);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.erro = "o processo da tela falhou (status " + std::to_string(status) + ")";
        fs::remove_all(pasta);
        return r;
    }
    int64_t misturados = 0;
    std::vector<int64_t> teclas;
    std::ifstream lista(pasta / "teclas");
    lista >> misturados;
    for (int64_t q; lista >> q;) teclas.push_back(q);
    // A mistura crua: 16 bits com sinal, estéreo intercalado.
    std::ifstream raw(pasta / "mistura.raw", std::ios::binary | std::ios::ate);
    if (!raw || raw.tellg() < 0) {
        r.erro = "a mistura não foi gravada (o driver de áudio não era o \"disk\")";
        fs::remove_all(pasta);
        return r;
    }
    std::vector<int16_t> a(static_cast<std::size_t>(raw.tellg()) / 2);
    raw.seekg(0);
    raw.read(reinterpret_cast<char*>(a.data()), static_cast<std::streamsize>(a.size() * 2));
    fs::remove_all(pasta);
    const int64_t total = static_cast<int64_t>(a.size() / CANAIS);
    // Antes de o mixer soltar a pausa o driver já grava blocos de silêncio
    // que não passam pela mistura: o arquivo está adiantado desse tanto.
    const int64_t adiantado = total - misturados;
    if (adiantado < 0 || adiantado % BLOCO != 0) {
        r.erro = "o arquivo da mistura não bate com os blocos misturados";
        return r;
    }
    for (int64_t t : teclas) {
        t += adiantado;
        const int64_t antes = t - static_cast<int64_t>(SILENCIO_S * TAXA);
        const int64_t fim = std::min(total, t + static_cast<int64_t>(JANELA_S * TAXA));
        if (antes < 0 || fim <= t) {
            ++r.descartadas;
            continue;
        }
        bool mudo = true;
        for (int64_t q = antes; q < t && mudo; ++q) mudo = nivel(a, q) < LIMIAR;
        if (!mudo) {
            ++r.descartadas;
            continue;
        }
        int64_t q = t;
        while (q < fim && nivel(a, q) < LIMIAR) ++q;
        if (q == fim) {
            r.erro = "uma tecla ficou sem resposta audível";
            return r;
        }
        r.ms.push_back(1000.0 * static_cast<double>(q - t) / TAXA);
    }
    if (r.ms.size() < 8)
        r.erro = "menos de 8 teclas aproveitáveis (" + std::to_string(r.ms.size()) + " de " +
                 std::to_string(teclas.size()) + " anotadas; " + std::to_string(r.descartadas) +
                 " com a mistura soando antes)";
    return r;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void BM_TeclaAoSom(benchmark::State& state, Cenario c) {
    Resultado r;
    for (auto _ : state) {
        r = medir(c);
        if (!r.erro.empty()) {
            state.SkipWithError(r.erro.c_str());
            return;
        }
        state.SetIterationTime(mediana(r.ms) / 1000.0);
    }
    state.counters["mediana_ms"] = mediana(r.ms);
    state.counters["min_ms"] = *std::min_element(r.ms.begin(), r.ms.end());
    state.counters["max_ms"] = *std::max_element(r.ms.begin(), r.ms.end());
    state.counters["teclas"] = static_cast<double>(r.ms.size());
    state.counters["descartadas"] = r.descartadas;
}
BENCHMARK_CAPTURE(BM_TeclaAoSom, menu_principal, Cenario::menu)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_TeclaAoSom, partida, Cenario::partida)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
