#include "core/texto.h"

#include <gtest/gtest.h>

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
