#include "core/texto.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

namespace {
constexpr char32_t SUBSTITUTO = 0xFFFD;
constexpr std::string_view SUBSTITUTO_UTF8 = "\xEF\xBF\xBD";

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Categoria de um caractere válido (nunca substituto): recusa controle,
// formato, uso privado, não atribuído, separador de linha ou parágrafo e
// espaço que não seja o espaço comum.
#ifdef _WIN32
// Sem ICU no Windows: GetStringTypeW diz controle, espaço e não definido; uso
// privado, formato e separadores de linha e parágrafo são faixas conhecidas.
bool caractere_imprimivel(char32_t c) {
    if (c >= 0x10000) {
        // Fora do plano básico o Windows não diz a categoria: só as faixas
        // de uso privado e as de formato mais comuns são recusadas.
        return !(c >= 0xF0000 || (c >= 0xE0000 && c <= 0xE007F) || (c >= 0x1D173 && c <= 0x1D17A));
    }
    const WCHAR w = static_cast<WCHAR>(c);
    WORD tipo = 0;
    if (!GetStringTypeW(CT_CTYPE1, &w, 1, &tipo)) return false;
    if (!(tipo & C1_DEFINED) || (tipo & C1_CNTRL)) return false;
    if ((tipo & C1_SPACE) && c != U' ') return false;
    if (c >= 0xE000 && c <= 0xF8FF) return false;  // uso privado
    if (c == 0x2028 || c == 0x2029) return false;  // linha, parágrafo
    const bool formato = c == 0x00AD || (c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD ||
                         c == 0x070F || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
                         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
                         (c >= 0xFFF9 && c <= 0xFFFB);
    return !formato;
}
#else
bool caractere_imprimivel(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        case U_SPACE_SEPARATOR:
            return c == U' ';
        default:
            return true;
    }
}
#endif
}  // namespace

CaractereUtf8 ler_caractere(std::string_view texto, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(texto[k]); };
    const unsigned char inicial = byte(i++);
    if (inicial < 0x80) return {inicial, true};
    // Quantas continuações o byte inicial pede e a faixa da primeira delas:
    // a faixa estreita já recusa sobrelongas (E0, F0), substitutos (ED) e o
    // que passaria de U+10FFFF (F4). Uma sequência quebrada consome só a maior
    // parte inicial que ainda podia dar certo, como o Unicode recomenda.
    int resto = 0;
    char32_t ponto = 0;
    unsigned char menor = 0x80, maior = 0xBF;
    if (inicial >= 0xC2 && inicial <= 0xDF) {
        resto = 1;
        ponto = inicial & 0x1F;
    } else if (inicial >= 0xE0 && inicial <= 0xEF) {
        resto = 2;
        ponto = inicial & 0x0F;
        if (inicial == 0xE0) menor = 0xA0;
        if (inicial == 0xED) maior = 0x9F;
    } else if (inicial >= 0xF0 && inicial <= 0xF4) {
        resto = 3;
        ponto = inicial & 0x07;
        if (inicial == 0xF0) menor = 0x90;
        if (inicial == 0xF4) maior = 0x8F;
    } else {
        return {SUBSTITUTO, false};
    }
    for (; resto > 0; --resto) {
        if (i >= texto.size() || byte(i) < menor || byte(i) > maior) return {SUBSTITUTO, false};
        ponto = (ponto << 6) | (byte(i++) & 0x3F);
        menor = 0x80;
        maior = 0xBF;
    }
    return {ponto, true};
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
        if (c < 0x10000) {
            saida.push_back(static_cast<char16_t>(c));
        } else {
            saida.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            saida.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return saida;
}

bool texto_imprimivel(std::string_view texto) {
    if (texto.empty()) return false;
    for (std::size_t i = 0; i < texto.size();) {
        const CaractereUtf8 c = ler_caractere(texto, i);
        if (!c.valido || !caractere_imprimivel(c.ponto)) return false;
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

#ifdef _WIN32
namespace {
// Sem ICU no Windows: LCMapStringEx com o idioma invariável, sobre o UTF-16
// do texto (sequências inválidas já viram U+FFFD na conversão).
std::string mudar_caixa(std::string_view texto, DWORD regra) {
    const std::u16string u = utf8_para_utf16(texto);
    if (u.empty()) return {};
    const auto* origem = reinterpret_cast<LPCWSTR>(u.data());
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, regra, origem, static_cast<int>(u.size()), nullptr, 0,
                                nullptr, nullptr, 0);
    std::wstring mudado(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n <= 0 || LCMapStringEx(LOCALE_NAME_INVARIANT, regra, origem, static_cast<int>(u.size()), mudado.data(), n,
                                nullptr, nullptr, 0) != n)
        mudado.assign(origem, u.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, mudado.data(), static_cast<int>(mudado.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string saida(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, mudado.data(), static_cast<int>(mudado.size()), saida.data(), bytes, nullptr,
                            nullptr);
    return saida;
}
}  // namespace

std::string minusculas_unicode(std::string_view texto) { return mudar_caixa(texto, LCMAP_LOWERCASE); }

std::string maiusculas_unicode(std::string_view texto) { return mudar_caixa(texto, LCMAP_UPPERCASE); }
#else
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
#endif
