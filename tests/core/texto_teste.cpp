#include "core/texto.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <optional>
#include <string>

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

// O mesmo leitor decide a validade (site), a contagem (entrada de texto), o
// recorte com U+FFFD (registros) e o UTF-16 (fala): uma sequência quebrada
// vale um caractere só, e nada que não seja UTF-8 passa como válido.
struct CasoLeitor {
    const char* nome;
    std::string texto;
    bool valido;
    std::size_t caracteres;
    std::string recortado;  // utf8_prefixo com folga
    std::u16string utf16;
};

TEST(TextoUtf8, UmLeitorParaValidarContarRecortarEConverter) {
    const CasoLeitor casos[] = {
        {"vazio", "", true, 0, "", u""},
        {"acentos e fora do plano básico", "ação😀", true, 5, "ação😀", u"ação😀"},
        {"dois bytes quebrados", "\xC3(", false, 2, FFFD + "(", u"\uFFFD("},
        {"forma longa", "\xC0\xAF", false, 2, FFFD + FFFD, u"\uFFFD\uFFFD"},
        {"substituto codificado", "\xED\xA0\x80", false, 3, FFFD + FFFD + FFFD, u"\uFFFD\uFFFD\uFFFD"},
        {"além de U+10FFFF", "\xF4\x90\x80\x80", false, 4, FFFD + FFFD + FFFD + FFFD,
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cortado no fim: um caractere só", "a\xE2\x82", false, 2, "a" + FFFD, u"a\uFFFD"},
        {"byte que nunca aparece", "\xFFz", false, 2, FFFD + "z", u"\uFFFDz"},
        {"continuação solta", "\x80", false, 1, FFFD, u"\uFFFD"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(utf8_valido(c.texto), c.valido);
        EXPECT_EQ(contar_utf8(c.texto), c.valido ? std::optional<std::size_t>(c.caracteres) : std::nullopt);
        EXPECT_EQ(contar_caracteres(c.texto), c.caracteres);
        EXPECT_EQ(utf8_prefixo(c.texto, 100), c.recortado);
        EXPECT_EQ(utf8_para_utf16(c.texto), c.utf16);
    }
}

// O leitor é nosso (o Windows não tem ICU), mas precisa dar o mesmo que o
// U8_NEXT do ICU: todo byte inicial, todo segundo byte e, depois, bytes de
// cada faixa que importa, inteiros ou cortados no fim do texto.
TEST(TextoUtf8, LeitorIgualAoDoIcuEmTodoComecoDeSequencia) {
    int diferencas = 0;
    std::string exemplo;
    auto comparar = [&](std::string_view texto) {
        std::size_t nosso = 0;
        const CaractereUtf8 lido = ler_caractere(texto, nosso);
        const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
        int32_t icu = 0;
        UChar32 c;
        U8_NEXT(s, icu, static_cast<int32_t>(texto.size()), c);
        const bool igual = nosso == static_cast<std::size_t>(icu) && lido.valido == (c >= 0) &&
                           lido.ponto == (c >= 0 ? static_cast<char32_t>(c) : 0xFFFD);
        if (!igual && diferencas++ == 0) {
            for (char b : texto) exemplo += std::to_string(b & 0xFF) + " ";
        }
    };
    const unsigned char seguintes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
    char bytes[4];
    for (int b0 = 0; b0 < 256; ++b0) {
        bytes[0] = static_cast<char>(b0);
        comparar({bytes, 1});
        for (int b1 = 0; b1 < 256; ++b1) {
            bytes[1] = static_cast<char>(b1);
            comparar({bytes, 2});
            for (unsigned char b2 : seguintes) {
                bytes[2] = static_cast<char>(b2);
                comparar({bytes, 3});
                for (unsigned char b3 : seguintes) {
                    bytes[3] = static_cast<char>(b3);
                    comparar({bytes, 4});
                }
            }
        }
    }
    EXPECT_EQ(diferencas, 0) << "primeira diferença nos bytes " << exemplo;
}

TEST(TextoUtf8, RecortaETiraOUltimoPorCaractereNaoPorByte) {
    EXPECT_EQ(utf8_prefixo("ação😀", 3), "açã");
    EXPECT_EQ(utf8_prefixo("ação", 0), "");
    EXPECT_EQ(sem_ultimo_caractere("açã"), "aç");
    EXPECT_EQ(sem_ultimo_caractere("a😀"), "a");
    EXPECT_EQ(sem_ultimo_caractere("a\xE2\x82"), "a");
    EXPECT_EQ(sem_ultimo_caractere(""), "");
}

TEST(TextoUtf8, ApararTiraSoBrancosAsciiDasPontas) {
    EXPECT_EQ(aparar(" \t\r\n\f\v 1.2.3 \n"), "1.2.3");
    EXPECT_EQ(aparar("  "), "");
    EXPECT_EQ(aparar("a b"), "a b");
    // O espaço sem quebra não é branco ASCII.
    EXPECT_EQ(aparar("\u00a0x\u00a0"), "\u00a0x\u00a0");
    EXPECT_EQ(minusculas_ascii("OK Ção"), "ok Ção");
}

}  // namespace
