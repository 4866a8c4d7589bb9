/*
 * Checks, cuts, trims and changes the case of UTF-8 text, and turns JSON values into text.
 * Validation and cutting share one decoder that measures the sequence at a given byte, so both
 * agree on what is malformed. Trimming and the ASCII case change work byte by byte, while the
 * Unicode case change goes through ICU.
 */
#include "online/texto.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

// Tamanho da sequência UTF-8 válida que começa em `i`, ou 0 quando inválida.
std::size_t tamanho_sequencia(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    char32_t cp;
    // C0 and C1 could only start overlong two-byte forms, so they fail here. For "ç" (C3 A7), cp
    // starts as 3 and becomes (3 << 6) | 0x27 = 0xE7.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0 and ED A0 80 to 0xD800.
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return n;
}

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool utf8_valido(std::string_view texto) {
    for (std::size_t i = 0; i < texto.size();) {
        std::size_t n = tamanho_sequencia(texto, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_prefixo(std::string_view texto, std::size_t n) {
    std::string saida;
    std::size_t i = 0;
    for (std::size_t contados = 0; contados < n && i < texto.size(); ++contados) {
        std::size_t t = tamanho_sequencia(texto, i);
        if (t == 0) {
            // One bad byte counts as one character and only that byte is skipped, so decoding
            // resumes at the next one.
            saida += "\xEF\xBF\xBD";
            ++i;
        } else {
            saida.append(texto.substr(i, t));
            i += t;
        }
    }
    return saida;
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
        // Bytes of multibyte characters are 0x80 or above, so they never match.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return saida;
}

std::string texto_de_valor(const nlohmann::ordered_json& valor, const std::string& fallback) {
    if (valor.is_null()) return fallback;
    if (valor.is_string()) return valor.get<std::string>();
    return valor.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {
template <typename Mudar>
std::string mudar_caixa(std::string_view texto, Mudar mudar) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    mudar(u);
    std::string saida;
    u.toUTF8String(saida);
    return saida;
}
}  // namespace

std::string minusculas_unicode(std::string_view texto) {
    // The root locale keeps the result independent of the system language: "I" becomes "i" even
    // under Turkish settings.
    return mudar_caixa(texto, [](icu::UnicodeString& u) { u.toLower(icu::Locale::getRoot()); });
}

std::string maiusculas_unicode(std::string_view texto) {
    return mudar_caixa(texto, [](icu::UnicodeString& u) { u.toUpper(icu::Locale::getRoot()); });
}
