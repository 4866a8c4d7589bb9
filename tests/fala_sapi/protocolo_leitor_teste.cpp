// O que a biblioteca de fala do Windows põe no fio para o leitor de tela e
// como lê a resposta: um texto errado chega cortado ou derruba a chamada.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fala_sapi/protocolo_leitor.h"

namespace {

using namespace protocolo_leitor;

TEST(ProtocoloLeitor, TextoVaiComContagensEONulFinal) {
    struct Caso {
        const char* nome;
        std::u16string texto;
        std::vector<uint8_t> esperado;
    };
    const std::vector<Caso> casos = {
        // "Olá": 4 caracteres com o NUL; o á (U+00E1) em UTF-16 little-endian.
        {"acento", u"Olá", {4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'O', 0, 'l', 0, 0xE1, 0, 0, 0}},
        {"vazio", u"", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        // Fora do plano básico: dois caracteres UTF-16 (par substituto).
        {"emoji", u"\U0001F986", {3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x3E, 0xD8, 0x86, 0xDD, 0, 0}},
        {"nul no meio", std::u16string(u"a\0b", 3), {2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(texto_ndr(c.texto), c.esperado);
    }
}

TEST(ProtocoloLeitor, TextoLongoTemAsContagensCertas) {
    const std::vector<uint8_t> ndr = texto_ndr(std::u16string(300, u'ç'));
    ASSERT_EQ(ndr.size(), 12u + 2 * 301);
    EXPECT_EQ(ndr[0] | ndr[1] << 8, 301);
    EXPECT_EQ(ndr[8] | ndr[9] << 8, 301);
    EXPECT_EQ(ndr[12], 0xE7);
    EXPECT_EQ(ndr[ndr.size() - 2], 0);
}

TEST(ProtocoloLeitor, StatusDaRespostaRecusaRespostaCurta) {
    const uint8_t resposta[] = {0x11, 0x22, 0x33, 0x44, 0xBA, 0x06, 0, 0};
    struct Caso {
        std::size_t tamanho, antes;
        std::optional<uint32_t> esperado;
    };
    const std::vector<Caso> casos = {
        {4, 0, 0x44332211u}, {8, 4, 1722u}, {3, 0, std::nullopt}, {7, 4, std::nullopt}, {8, 9, std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tamanho << " bytes, " << c.antes << " antes");
        EXPECT_EQ(status_da_resposta(resposta, c.tamanho, c.antes), c.esperado);
    }
    EXPECT_EQ(status_da_resposta(nullptr, 4), std::nullopt);
}

TEST(ProtocoloLeitor, PontoDeEscutaTemSessaoEMesa) {
    EXPECT_EQ(ponto_de_escuta(1, u"Default"), u"NvdaCtlr.1.Default");
    EXPECT_EQ(ponto_de_escuta(12, u"Área"), u"NvdaCtlr.12.Área");
}

}  // namespace
