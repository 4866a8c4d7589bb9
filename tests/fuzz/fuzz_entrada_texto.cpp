// A entrada de texto recebendo teclas quaisquer (texto do SDL, teclas mortas,
// IME) e Backspace: o texto fica UTF-8 imprimível e dentro do máximo.

#include "apoio_fuzz.h"

#include "core/texto.h"
#include "screens/ui_utils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::exigir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider entrada(dados, tamanho);
    const std::size_t maximo = entrada.ConsumeIntegralInRange<std::size_t>(0, 48);
    std::string texto;
    std::size_t n = 0;
    while (entrada.remaining_bytes() > 0) {
        if (entrada.ConsumeIntegralInRange<int>(0, 7) == 0) {
            // Backspace, como a tela faz.
            if (n > 0) {
                texto = sem_ultimo_caractere(texto);
                --n;
            }
        } else {
            const std::string digitado = entrada.ConsumeRandomLengthString(12);
            const std::string novo = ui_utils::_filtrar_digitado(digitado, n, maximo);
            exigir(digitado.compare(0, novo.size(), novo) == 0, "o que entra é começo do que foi digitado");
            texto += novo;
            n += contar_caracteres(novo);
        }
        exigir(utf8_valido(texto), "o texto digitado é UTF-8 válido");
        exigir(contar_utf8(texto) == n, "a conta de caracteres confere com o texto");
        exigir(n <= maximo, "o texto não passa do máximo");
        exigir(texto.empty() || texto_imprimivel(texto), "o texto só tem caracteres imprimíveis");
    }
    // Um Backspace por caractere esvazia a entrada.
    for (; n > 0; --n) texto = sem_ultimo_caractere(texto);
    exigir(texto.empty(), "um Backspace por caractere esvazia a entrada");
    return 0;
}
