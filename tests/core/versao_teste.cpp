// A regra das versões: o que é uma versão, quanto ela vale e qual é a mais nova.
#include "apoio/casos_versao.h"
#include "core/versao.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using versao::Numeros;

// Each shared case goes through the three functions separately, because they answer different
// questions: a text that valida refuses still gets numbers from normalizar, and mais_nova still
// has to give an answer for it.
TEST(Versao, TabelaDaRegra) {
    const Numeros instalada = versao::normalizar("1.2.3.4");
    for (const apoio::CasoVersao& c : apoio::CASOS_VERSAO) {
        SCOPED_TRACE("\"" + c.texto + "\"");
        EXPECT_EQ(versao::valida(c.texto), c.valida);
        EXPECT_EQ(versao::normalizar(c.texto), c.numeros);
        EXPECT_EQ(versao::mais_nova(c.texto, "1.2.3.4"), c.mais_nova_que_1_2_3_4);
        // A comparação é a dos números: a mesma versão nunca é mais nova que ela.
        EXPECT_FALSE(versao::mais_nova(c.texto, c.texto));
        // Asks the same question through the numbers alone, so mais_nova cannot drift away from
        // what normalizar and the > operator say.
        EXPECT_EQ(versao::normalizar(c.texto) > instalada, c.mais_nova_que_1_2_3_4);
    }
}

// normalizar has to return four numbers for any text here, filling the absent positions with zero,
// so "2.10" becomes {2, 10, 0, 0}.
TEST(Versao, NormalizaCadaForma) {
    struct Caso {
        const char* texto;
        Numeros esperada;
    };
    // The hyphen in "2.0-beta3" opens a new position, so the 3 lands third; "2.0rc1" has no
    // separator there and its second position becomes 1. An empty piece counts as 0, a fifth
    // number is dropped, and a number too large for 64 bits stays at UINT64_MAX instead of
    // wrapping round.
    const Caso casos[] = {
        {"1.0.0", {1, 0, 0, 0}},
        {" 1.0 \n", {1, 0, 0, 0}},
        {"2.10", {2, 10, 0, 0}},
        {"2.0-beta3", {2, 0, 3, 0}},
        {"2.0rc1", {2, 1, 0, 0}},
        {"r1.2", {1, 2, 0, 0}},
        {"1.2.3.4", {1, 2, 3, 4}},
        {"1.2.3.4.9", {1, 2, 3, 4}},
        {"1..3", {1, 0, 3, 0}},
        {"", {0, 0, 0, 0}},
        {"versão", {0, 0, 0, 0}},
        {"007.08", {7, 8, 0, 0}},
        {"99999999999999999999999.1", {UINT64_MAX, 1, 0, 0}},
    };
    for (const Caso& c : casos) EXPECT_EQ(versao::normalizar(c.texto), c.esperada) << c.texto;
}

TEST(Versao, SoUmaVersaoMaiorEAtualizacao) {
    struct Caso {
        const char* local;
        const char* remota;
        bool atualiza;
    };
    const Caso casos[] = {
        {"1.0", "1.0.0", false},   {"2.9", "2.10", true},         {"1.10", "1.9", false},
        {"2.0.3", "2.0rc1", true}, {"1.2.3", "1.2.3.9", true},    {"1.0.0", "sem número", false},
        {"1.0.0", "r1.2", true},   {"2.0.0", "2.0-beta3", true},  {"1.2.3.4", "1.2.3.5", true},
        {"1.2.3.5", "1.2.3.4", false}, {"1.2.3", "1.2.3.0", false},
    };
    for (const Caso& c : casos) {
        // The table lists the local version first, but mais_nova takes the candidate first and the
        // reference second.
        EXPECT_EQ(versao::mais_nova(c.remota, c.local), c.atualiza) << c.local << " -> " << c.remota;
    }
}

// ver.txt só passa com números separados por pontos; o resto (letras,
// quebras de linha, textos longos) é recusado antes de qualquer download.
TEST(Versao, SoNumerosEPontosSaoVersaoDoServidor) {
    // The last two entries are exactly 32 characters long, the longest accepted size. The limit is
    // on length, not value: 32 nines do not fit in 64 bits and still pass.
    const std::string aceitas[] = {"1", "1.2", "2.10.0", "1.2.3.4", "007.08", std::string(32, '9'),
                                   "1." + std::string(30, '0')};
    // Several of these are texts normalizar can read, such as "r1.2" and "1.2.3.4.5", so being
    // readable is not enough to be valid. The explicit length in std::string("1.2\0", 4) keeps the
    // zero byte; without it the string would end at "1.2", which is accepted.
    const std::string recusadas[] = {"",
                                     "r1.2",
                                     "2.0-beta3",
                                     "2.0rc1",
                                     "1..2",
                                     ".1",
                                     "1.",
                                     "1.2.3.4.5",
                                     "1 .2",
                                     "1.2\n3",
                                     "1.2\r",
                                     "+1",
                                     "-1",
                                     "1,2",
                                     "\xef\xbc\x91",  // dígito de largura total
                                     std::string(33, '9'),
                                     std::string("1.2\0", 4),
                                     "Nova versão 9.9.9! Baixe em outro site."};
    for (const std::string& v : aceitas) EXPECT_TRUE(versao::valida(v)) << v;
    for (const std::string& v : recusadas) EXPECT_FALSE(versao::valida(v)) << v;
}

}  // namespace
