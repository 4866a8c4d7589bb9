/*
 * Builds the endpoint name and request bytes that leitor_nvda.cpp uses for its RPC calls, and
 * reads the status out of each reply, with no system calls of its own.
 */
#include "protocolo_leitor.h"

namespace protocolo_leitor {
namespace {

void acrescentar_u32(std::vector<uint8_t>& saida, uint32_t v) {
    for (int i = 0; i < 4; ++i) saida.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::u16string ponto_de_escuta(unsigned long sessao, const std::u16string& mesa) {
    std::u16string nome = u"NvdaCtlr.";
    // Session 1 and desktop Default give NvdaCtlr.1.Default.
    for (char c : std::to_string(sessao)) nome.push_back(static_cast<char16_t>(c));
    nome.push_back(u'.');
    return nome + mesa;
}

std::vector<uint8_t> texto_ndr(const std::u16string& texto) {
    const std::size_t fim = texto.find(u'\0');
    const std::size_t n = (fim == std::u16string::npos ? texto.size() : fim) + 1;  // com o NUL
    std::vector<uint8_t> saida;
    // Three 4-byte counts, then two bytes per unit: "ab" has n = 3 and takes 18 bytes.
    saida.reserve(12 + 2 * n);
    acrescentar_u32(saida, static_cast<uint32_t>(n));
    acrescentar_u32(saida, 0);
    acrescentar_u32(saida, static_cast<uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = i + 1 < n ? texto[i] : u'\0';
        saida.push_back(static_cast<uint8_t>(c & 0xFF));
        saida.push_back(static_cast<uint8_t>(c >> 8));
    }
    return saida;
}

std::optional<uint32_t> status_da_resposta(const uint8_t* dados, std::size_t tamanho, std::size_t antes) {
    // The size is compared with antes before subtracting, since 2 - 4 would wrap to a huge
    // unsigned value and pass the 4-byte test.
    if (!dados || tamanho < antes || tamanho - antes < 4) return std::nullopt;
    const uint8_t* p = dados + antes;
    // Widening before the shift keeps a top byte of 0x80 or more out of a signed int's sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace protocolo_leitor
