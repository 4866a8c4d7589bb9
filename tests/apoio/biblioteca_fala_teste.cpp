// Biblioteca de fala falsa: registra cada chamada para os testes lerem.
#include <string>

namespace {
// Calls pile up here in order, as in [cancel][fala:oi], until fala_teste_limpar empties it.
std::string g_registro;

std::string para_utf8(const char16_t* t) {
    std::string s;
    for (; *t; ++t) {
        char32_t c = *t;
        // A surrogate pair becomes one code point: D83E DD86 gives 10000 + F800 + 186 = 1F986.
        // Reading t[1] stays inside the text because t[0] is not the terminator; an unpaired half
        // falls to the three-byte case.
        if (c >= 0xD800 && c < 0xDC00 && t[1] >= 0xDC00 && t[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (t[1] - 0xDC00);
            ++t;
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}
}  // namespace

extern "C" {
#ifndef SEM_CANCEL
__attribute__((visibility("default"))) int nvdaController_cancelSpeech() {
    g_registro += "[cancel]";
    return 0;
}
#endif
__attribute__((visibility("default"))) int nvdaController_speakText(const char16_t* texto) {
    g_registro += "[fala:" + para_utf8(texto) + "]";
    return 0;
}
// The pointer is into g_registro itself, so copy the text before the next call that changes it.
__attribute__((visibility("default"))) const char* fala_teste_registro() { return g_registro.c_str(); }
__attribute__((visibility("default"))) void fala_teste_limpar() { g_registro.clear(); }
}
