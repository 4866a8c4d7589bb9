/*
 * Draws integers, reals and weighted indexes from one shared generator, so a seed reproduces
 * results only if the calls keep their order.
 */
#include "core/aleatorio.h"

namespace {
std::mt19937_64 g_rng{std::random_device{}()};

// Inteiro uniforme em [0, n) sem viés (rejeição), igual em qualquer plataforma.
uint64_t abaixo_de(uint64_t n) {
    if (n <= 1) return 0;
    // Values from this multiple of n upward are redrawn, or small remainders would come up more
    // often; n = 10 rejects the top six.
    uint64_t limite = UINT64_MAX - (UINT64_MAX % n);
    uint64_t x;
    do {
        x = g_rng();
    } while (x >= limite);
    return x % n;
}
}  // namespace

std::mt19937_64& gerador_aleatorio() { return g_rng; }
void semear(uint64_t semente) { g_rng.seed(semente); }

int uniforme(int a, int b) {
    if (b < a) return a;
    return a + static_cast<int>(abaixo_de(static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1));
}

// Keeping 53 bits, a double's precision, stops the result rounding up to 1.
double real_uniforme() { return static_cast<double>(g_rng() >> 11) * 0x1.0p-53; }
double real_uniforme(double a, double b) { return a + (b - a) * real_uniforme(); }
bool com_probabilidade(double p) { return real_uniforme() < p; }

int sorteio_ponderado(const std::vector<int>& pesos) {
    uint64_t total = 0;
    for (int p : pesos) total += p > 0 ? static_cast<uint64_t>(p) : 0;
    if (total == 0) return -1;
    uint64_t r = abaixo_de(total);
    for (std::size_t i = 0; i < pesos.size(); ++i) {
        // With weights {2, 0, 3}, r = 2 passes index 0, becomes 0, skips the zero weight and picks
        // index 2.
        uint64_t p = pesos[i] > 0 ? static_cast<uint64_t>(pesos[i]) : 0;
        if (r < p) return static_cast<int>(i);
        r -= p;
    }
    return static_cast<int>(pesos.size()) - 1;
}
