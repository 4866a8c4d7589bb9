// A versão normalizada de um texto qualquer de ver.txt ou da configuração.

#include "apoio_fuzz.h"

#include "core/versao.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using versao::Numeros;
using fuzz::exigir;

namespace {

std::string escrever(const Numeros& v, char separador) {
    std::string s;
    for (uint64_t n : v) s += (s.empty() ? "" : std::string(1, separador)) + std::to_string(n);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    const Numeros v = versao::normalizar(texto);

    // Escrita de volta em números, a versão normalizada não muda.
    exigir(versao::normalizar(escrever(v, '.')) == v, "a versão escrita com pontos volta igual");
    exigir(versao::normalizar(" v" + escrever(v, '-') + "-final\n") == v, "a versão escrita com traços volta igual");
    // Quinta peça em diante não conta.
    exigir(versao::normalizar(escrever(v, '.') + "." + texto) == v, "só as quatro primeiras peças contam");

    // Um caractere que não é dígito nem separador, posto em qualquer lugar,
    // não muda nada (letras de "rc", "beta", espaços, bytes soltos).
    if (tamanho >= 2) {
        const char intruso = static_cast<char>(dados[0]);
        if (!std::strchr("0123456789.-", intruso) && intruso != '\0') {
            std::string com_intruso = texto.substr(1);
            const Numeros sem = versao::normalizar(com_intruso);
            com_intruso.insert(dados[1] % com_intruso.size(), 1, intruso);
            exigir(versao::normalizar(com_intruso) == sem, "um caractere que não é dígito nem separador não conta");
        }
    }
    // A porta de ver.txt: aceita só números separados por pontos, com
    // limite de partes e de tamanho; aceita, a versão normalizada é a dos
    // seus números, e as partes que faltam valem 0.
    if (versao::valida(texto)) {
        exigir(tamanho <= versao::MAX_TAMANHO, "versão aceita é curta");
        std::vector<std::string> partes(1);
        for (char c : texto) {
            exigir((c >= '0' && c <= '9') || c == '.', "versão aceita só tem dígitos e pontos");
            if (c == '.') partes.emplace_back();
            else partes.back().push_back(c);
        }
        exigir(partes.size() <= versao::MAX_PARTES, "versão aceita tem poucas partes");
        for (const std::string& parte : partes) exigir(!parte.empty(), "versão aceita não tem parte vazia");
        const Numeros v2 = versao::normalizar(texto);
        exigir(v2 == v, "a normalização não muda");
        // Uma parte a mais: ".0" vale o mesmo, ".1" é mais nova.
        if (partes.size() < versao::MAX_PARTES) {
            exigir(!versao::mais_nova(texto + ".0", texto) && !versao::mais_nova(texto, texto + ".0"),
                   "a parte que falta vale 0");
            exigir(versao::mais_nova(texto + ".1", texto), "uma parte a mais, maior que 0, é mais nova");
        }
    }
    return 0;
}
