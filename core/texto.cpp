#include "core/texto.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {
constexpr char32_t SUBSTITUTO = 0xFFFD;
constexpr std::string_view SUBSTITUTO_UTF8 = "\xEF\xBF\xBD";

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

CaractereUtf8 ler_caractere(std::string_view texto, std::size_t& i) {
    const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
    const std::size_t tamanho = texto.size();
    UChar32 c;
    // U8_NEXT rejeita sobrelongas, substitutos e além de U+10FFFF, e pula a
    // maior parte inicial de uma sequência quebrada, como o Unicode recomenda.
    U8_NEXT(s, i, tamanho, c);
    if (c < 0) return {SUBSTITUTO, false};
    return {static_cast<char32_t>(c), true};
}

bool utf8_valido(std::string_view texto) { return contar_utf8(texto).has_value(); }

std::optional<std::size_t> contar_utf8(std::string_view texto) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size(); ++n) {
        if (!ler_caractere(texto, i).valido) return std::nullopt;
    }
    return n;
}

std::size_t contar_caracteres(std::string_view texto) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size(); ++n) ler_caractere(texto, i);
    return n;
}

std::string utf8_prefixo(std::string_view texto, std::size_t n) {
    std::string saida;
    std::size_t i = 0;
    for (std::size_t contados = 0; contados < n && i < texto.size(); ++contados) {
        const std::size_t inicio = i;
        if (ler_caractere(texto, i).valido) {
            saida.append(texto.substr(inicio, i - inicio));
        } else {
            saida.append(SUBSTITUTO_UTF8);
        }
    }
    return saida;
}

std::string sem_ultimo_caractere(std::string_view texto) {
    std::size_t ultimo = 0;
    for (std::size_t i = 0; i < texto.size();) {
        ultimo = i;
        ler_caractere(texto, i);
    }
    return std::string(texto.substr(0, ultimo));
}

std::u16string utf8_para_utf16(std::string_view texto) {
    std::u16string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const char32_t c = ler_caractere(texto, i).ponto;
        if (U16_LENGTH(c) == 1) {
            saida.push_back(static_cast<char16_t>(c));
        } else {
            saida.push_back(static_cast<char16_t>(U16_LEAD(c)));
            saida.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return saida;
}

bool texto_imprimivel(std::string_view texto) {
    if (texto.empty()) return false;
    for (std::size_t i = 0; i < texto.size();) {
        const CaractereUtf8 c = ler_caractere(texto, i);
        if (!c.valido) return false;
        switch (u_charType(static_cast<UChar32>(c.ponto))) {
            case U_CONTROL_CHAR:
            case U_FORMAT_CHAR:
            case U_SURROGATE:
            case U_PRIVATE_USE_CHAR:
            case U_UNASSIGNED:
            case U_LINE_SEPARATOR:
            case U_PARAGRAPH_SEPARATOR:
                return false;
            case U_SPACE_SEPARATOR:
                if (c.ponto != U' ') return false;
                break;
            default:
                break;
        }
    }
    return true;
}

std::string aparar(std::string_view texto) {
    std::size_t ini = 0, fim = texto.size();
    while (ini < fim && espaco(texto[ini])) ++ini;
    while (fim > ini && espaco(texto[fim - 1])) --fim;
    return std::string(texto.substr(ini, fim - ini));
}

std::string minusculas_ascii(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return saida;
}

namespace {
template <typename Mudar>
std::string mudar_caixa(std::string_view texto, Mudar mudar) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    mudar(u);
    std::string saida;
    u.toUTF8String(saida);
    return saida;
}
}  // namespace

std::string minusculas_unicode(std::string_view texto) {
    return mudar_caixa(texto, [](icu::UnicodeString& u) { u.toLower(icu::Locale::getRoot()); });
}

std::string maiusculas_unicode(std::string_view texto) {
    return mudar_caixa(texto, [](icu::UnicodeString& u) { u.toUpper(icu::Locale::getRoot()); });
}
