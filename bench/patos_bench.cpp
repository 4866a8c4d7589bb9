// Uma atualização dos patos com a ronda cheia: 7 patos, o chefe, os kamikazes
// que ele chamou e ovos no chão. Meta: até 20 µs por atualização.

#include "apoio/wav.h"
#include "core/aleatorio.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/som.h"
#include "ducks/gerenciador_patos.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void preparar_som() {
    // Refeito a cada chamada: outro benchmark pode ter fechado o mixer.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::path pasta = fs::temp_directory_path() / "brejaval_patos_bench";
    fs::create_directories(pasta);
    restaurar_padroes();
    iniciar_mixer();
    const char* chaves[] = {"pato_quack", "boa",    "pato_voando", "asa_batendo", "alerta",
                            "ovo",        "uni_chamada", "uni_grito", "uni_passo"};
    for (const char* chave : chaves) {
        fs::path arquivo = pasta / (std::string(chave) + ".wav");
        // WAV curto: os toques passam pelo mixer de verdade (driver dummy).
        apoio::gravar_wav(arquivo, 3);
        sons[chave] = carregar_som(arquivo.filename().string(), pasta);
    }
}

Pato pato_em(const std::string& tipo, int onda, int x, int y) {
    Pato p(tipo, onda);
    p.x = x;
    p.y = y;
    return p;
}

GerenciadorPatos onda_cheia() {
    semear(2026);
    GerenciadorPatos g;
    g.meta_ronda = 23;
    g.limite_simultaneo = 7;
    const char* tipos[] = {"normal", "kamikaze", "sentinela", "lider", "veloz", "normal", "lider"};
    const int posicoes[][2] = {{20, 30}, {70, 60}, {80, 20}, {30, 75}, {55, 90}, {10, 10}, {90, 85}};
    for (int i = 0; i < 7; ++i) g.lista.push_back(pato_em(tipos[i], 10, posicoes[i][0], posicoes[i][1]));
    g.lista[3].raiva = true;  // um líder enraivecido pelo apito
    Pato chefe = pato_em("normal", 1, 50, 20);
    chefe.tipo = "Unicórnio Corrompido";
    chefe.vida = 7000;
    chefe.e_chefe = true;
    chefe.velocidade_base = chefe.velocidade = 20;
    g.lista.push_back(chefe);
    for (int i = 0; i < 3; ++i) g.lista.push_back(pato_em("kamikaze", 10, 44 + 6 * i, 30));
    for (int i = 0; i < 4; ++i) g.ovos.push_back(Ovo{20 + 15 * i, 40, "ouro", 600});
    return g;
}

void BM_AtualizarTodos_OndaCheia(benchmark::State& state) {
    preparar_som();
    const GerenciadorPatos modelo = onda_cheia();
    constexpr int QUADROS = 60;
    for (auto _ : state) {
        state.PauseTiming();
        GerenciadorPatos g = modelo;
        semear(7);
        state.ResumeTiming();
        for (int i = 0; i < QUADROS; ++i) benchmark::DoNotOptimize(g.atualizar_todos(50, 50));
    }
    state.counters["por_atualizacao"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * QUADROS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["mixer"] = MIXER_DISPONIVEL ? 1 : 0;
    // Fecha o áudio: um benchmark seguinte que faz fork (da tecla ao som) não
    // pode herdar um dispositivo aberto.
    fechar_mixer();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_AtualizarTodos_OndaCheia)->Unit(benchmark::kMicrosecond);

}  // namespace
