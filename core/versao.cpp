/*
 * Holds a strict check for version text and a lenient parser that turns any text into numbers; the
 * comparison uses only the parser, so malformed input still gets an order.
 */
#include "core/versao.h"

#include <limits>

namespace versao {

bool valida(std::string_view texto) {
    if (texto.empty() || texto.size() > MAX_TAMANHO) return false;
    std::size_t partes = 1;
    bool digito_antes = false;
    for (char c : texto) {
        if (c >= '0' && c <= '9') {
            digito_antes = true;
        } else if (c == '.' && digito_antes && partes < MAX_PARTES) {
            ++partes;
            digito_antes = false;
        } else {
            return false;
        }
    }
    // False after a trailing dot, so "1." is refused here.
    return digito_antes;
}

Numeros normalizar(std::string_view texto) {
    Numeros numeros{};
    std::size_t parte = 0;
    for (char c : texto) {
        if (c == '.' || c == '-') {
            if (++parte == MAX_PARTES) break;
            continue;
        }
        if (c < '0' || c > '9') continue;
        // Peça só de dígitos vale o número; as outras valem seus dígitos juntos.
        const uint64_t d = static_cast<uint64_t>(c - '0');
        constexpr uint64_t MAXIMO = std::numeric_limits<uint64_t>::max();
        uint64_t& n = numeros[parte];
        // Tests before multiplying, so the value cannot wrap; once at the maximum, further digits
        // keep it there.
        n = n > (MAXIMO - d) / 10 ? MAXIMO : n * 10 + d;
    }
    return numeros;
}

bool mais_nova(std::string_view candidata, std::string_view instalada) {
    // Arrays compare left to right, so "1.10" beats "1.9".
    return normalizar(candidata) > normalizar(instalada);
}

}  // namespace versao
