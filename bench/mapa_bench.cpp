// Uma geração completa do mapa em cada layout (meta: até 2 ms cada).

#include "core/aleatorio.h"
#include "world/mapa.h"

#include <benchmark/benchmark.h>

namespace {

void gerar_layout(benchmark::State& estado, const std::string& tipo, const std::optional<std::string>& item, int qtd) {
    Mapa mapa;
    // Seeded once per run, outside the timed loop: the seed is not reset between iterations.
    semear(2024);
    for (auto _ : estado) {
        gerar_mapa_expandido(mapa, tipo, item, qtd);
        // Makes the grid's address escape, so that the clobber below counts its writes as observed
        // and the compiler cannot drop them as unused.
        benchmark::DoNotOptimize(mapa.grade.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The only layout run with no item and a quantity of zero.
BENCHMARK_CAPTURE(gerar_layout, normal, std::string("normal"), std::nullopt, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(gerar_layout, pantano, std::string("pantano"), std::string("Flor do Brejo"), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(gerar_layout, cidade, std::string("cidade"), std::string("Chave"), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(gerar_layout, arena, std::string("arena"), std::string("Cristal"), 5)
    ->Unit(benchmark::kMicrosecond);
