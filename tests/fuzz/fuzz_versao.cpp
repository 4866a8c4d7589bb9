// A versão normalizada de um texto qualquer de ver.txt ou da configuração.

#include "apoio_fuzz.h"

#include "online/atualizador.h"
#include "online/atualizador_pacote.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using atualizador::_normalizar_versao;
using atualizador::Versao;
using fuzz::exigir;

namespace {

std::string escrever(const Versao& v, char separador) {
    return std::to_string(v[0]) + separador + std::to_string(v[1]) + separador + std::to_string(v[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    const Versao v = _normalizar_versao(texto);

    // Escrita de volta em números, a versão normalizada não muda.
    exigir(_normalizar_versao(escrever(v, '.')) == v, "a versão escrita com pontos volta igual");
    exigir(_normalizar_versao(" v" + escrever(v, '-') + "-final\n") == v, "a versão escrita com traços volta igual");
    // Quarta peça em diante não conta.
    exigir(_normalizar_versao(escrever(v, '.') + "." + texto) == v, "só as três primeiras peças contam");

    // Um caractere que não é dígito nem separador, posto em qualquer lugar,
    // não muda nada (letras de "rc", "beta", espaços, bytes soltos).
    if (tamanho >= 2) {
        const char intruso = static_cast<char>(dados[0]);
        if (!std::strchr("0123456789.-", intruso) && intruso != '\0') {
            std::string com_intruso = texto.substr(1);
            const Versao sem = _normalizar_versao(com_intruso);
            com_intruso.insert(dados[1] % com_intruso.size(), 1, intruso);
            exigir(_normalizar_versao(com_intruso) == sem, "um caractere que não é dígito nem separador não conta");
        }
    }
    // A porta de ver.txt: aceita só números separados por pontos, com
    // limite de partes e de tamanho; aceita, a versão normalizada é a dos
    // três primeiros números.
    if (pacote_atualizacao::versao_valida(texto)) {
        exigir(tamanho <= pacote_atualizacao::MAX_TAMANHO_VERSAO, "versão aceita é curta");
        std::vector<std::string> partes(1);
        for (char c : texto) {
            exigir((c >= '0' && c <= '9') || c == '.', "versão aceita só tem dígitos e pontos");
            if (c == '.') partes.emplace_back();
            else partes.back().push_back(c);
        }
        exigir(partes.size() <= pacote_atualizacao::MAX_PARTES_VERSAO, "versão aceita tem poucas partes");
        for (const std::string& parte : partes) exigir(!parte.empty(), "versão aceita não tem parte vazia");
        const Versao v2 = _normalizar_versao(texto);
        exigir(v2 == v, "a normalização não muda");
    }
    return 0;
}
