// Os %XX do site, decodificados num lugar só para os dois leitores: o caminho
// do pedido (pela microhttpd) e o corpo de formulário. Uma tabela com a saída
// de cada modo para a mesma entrada, e os dois leitores de verdade.

#include "site/entrada.h"
#include "site/leitura_pedido.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string decodificado(std::string texto, Percentual modo) {
    texto.resize(decodificar_percentual(texto.data(), texto.size(), modo));
    return texto;
}

TEST(DecodificarPercentual, CadaModoComAMesmaEntrada) {
    struct Caso {
        std::string entrada;
        std::string caminho;
        std::string formulario;
    };
    const std::vector<Caso> casos = {
        {"", "", ""},
        {"/brejaval/ver.txt", "/brejaval/ver.txt", "/brejaval/ver.txt"},
        // Dígitos hexadecimais em qualquer caixa.
        {"%41%6a%6A", "Ajj", "Ajj"},
        {"%C3%A9", "\xC3\xA9", "\xC3\xA9"},
        // "+" só é espaço no formulário; o "+" escrito como %2B é "+" nos dois.
        {"a+b%2Bc", "a+b+c", "a b+c"},
        // %00: no caminho não corta a rota; no formulário é o byte (a validação recusa depois).
        {"ver.txt%00.png", "ver.txt?.png", "ver.txt\0.png"s},
        // Um NUL que já veio cru passa como está.
        {"a\0b"s, "a\0b"s, "a\0b"s},
        // Escapes malformados ficam como estão, inclusive cortados no fim.
        {"%", "%", "%"},
        {"a%4", "a%4", "a%4"},
        {"%zz%4g%g4", "%zz%4g%g4", "%zz%4g%g4"},
        {"50%", "50%", "50%"},
        // Uma passada só: o "%" que sai de %25 não começa outro escape.
        {"%2541", "%41", "%41"},
        {"%%41", "%A", "%A"},
        {"%ff%FF", "\xFF\xFF", "\xFF\xFF"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::PrintToString(c.entrada));
        EXPECT_EQ(decodificado(c.entrada, Percentual::caminho), c.caminho);
        EXPECT_EQ(decodificado(c.entrada, Percentual::formulario), c.formulario);
    }
}

// Uma entrada longa não cresce e não tem limite próprio: o tamanho do pedido
// é limitado antes, por quem o lê.
TEST(DecodificarPercentual, EntradaLongaEncolheSemCorte) {
    std::string longa;
    for (int i = 0; i < 100000; ++i) longa += "%41+";
    const std::string caminho = decodificado(longa, Percentual::caminho);
    const std::string formulario = decodificado(longa, Percentual::formulario);
    ASSERT_EQ(caminho.size(), 200000u);
    ASSERT_EQ(formulario.size(), 200000u);
    EXPECT_EQ(caminho.find_first_not_of("A+"), std::string::npos);
    EXPECT_EQ(formulario.find_first_not_of("A "), std::string::npos);
}

// Os dois leitores de verdade: a microhttpd entrega o caminho como texto C e
// recebe de volta o tamanho; o formulário separa os campos antes de decodificar.
TEST(DecodificarPercentual, OsDoisLeitoresDoSite) {
    std::string caminho = "/brejaval/ver.txt%00.png+%2F\0lixo depois"s;
    EXPECT_EQ(desescapar(nullptr, nullptr, caminho.data()), 24u);
    EXPECT_EQ(std::string(caminho.c_str()), "/brejaval/ver.txt?.png+/");

    const CamposFormulario esperados = {
        {"nome", "Zé Lima"}, {"a&b", "1=2"}, {"vazio", ""}, {"nulo", "x\0y"s}, {"ruim", "%G1%"}};
    EXPECT_EQ(ler_formulario("nome=Z%C3%A9+Lima&a%26b=1%3D2&vazio&&nulo=x%00y&ruim=%G1%"), esperados);
}

}  // namespace
