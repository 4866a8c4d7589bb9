#include "core/volume.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/som.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

double arredondar_centesimo(double valor) {
    // printf do glibc arredonda o valor binário exato (empate vai para o par).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", valor);
    return std::strtod(buf, nullptr);
}

int porcentagem_volume(double valor) {
    const double porcentagem = std::trunc(valor * 100.0);
    // O config.json editado à mão pode trazer qualquer número: fora do que um
    // int guarda a conversão seria indefinida, então a conta satura.
    if (std::isnan(porcentagem)) return 0;
    if (porcentagem >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (porcentagem <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(porcentagem);
}

void ajustar_volume(const std::string& tipo, double delta) {
    double atual = config.ler_numero(tipo, 0.5);
    double novo = atual + delta;
    if (novo < 0.0) novo = 0.0;
    if (novo > 1.0) novo = 1.0;
    novo = arredondar_centesimo(novo);
    config.definir(tipo, novo);
    falar(std::to_string(porcentagem_volume(novo)) + " por cento");
    try {
        atualizar_volumes();
    } catch (...) {
        // Falha ao reaplicar volumes não impede salvar.
    }
    salvar();
}
