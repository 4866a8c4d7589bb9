#pragma once
// Conversão UTF-16 -> UTF-8 da biblioteca de fala (só cabeçalho, para os testes).

#include <string>

namespace fala_nvda {

// Converte um texto UTF-16 terminado em NUL; pares substitutos viram um só
// caractere e unidades soltas viram U+FFFD. Ponteiro nulo dá texto vazio.
inline std::string utf16_para_utf8(const char16_t* texto) {
    std::string saida;
    if (!texto) return saida;
    auto anexar = [&saida](char32_t cp) {
        if (cp < 0x80) {
            saida.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            saida.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            saida.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            saida.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            saida.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    for (const char16_t* p = texto; *p; ++p) {
        char32_t u = *p;
        if (u >= 0xD800 && u <= 0xDBFF) {
            char32_t baixo = p[1];
            if (baixo >= 0xDC00 && baixo <= 0xDFFF) {
                anexar(0x10000 + ((u - 0xD800) << 10) + (baixo - 0xDC00));
                ++p;
            } else {
                // Alto sem par: a próxima unidade segue normalmente.
                anexar(0xFFFD);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            anexar(0xFFFD);
        } else {
            anexar(u);
        }
    }
    return saida;
}

}  // namespace fala_nvda
