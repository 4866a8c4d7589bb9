#include "core/fala.h"

#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/plataforma.h"

#include <filesystem>
#include <mutex>

namespace {
using FnCancel = int (*)();
// Texto UTF-16 terminado em NUL (o wchar_t do Windows).
using FnFalar = int (*)(const char16_t*);

BibliotecaDinamica nvda_dll;
std::mutex g_fala_mutex;
std::function<void(const std::string&, bool)> g_ouvinte;

// UTF-8 -> UTF-16; sequências inválidas viram U+FFFD.
std::u16string para_utf16(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    auto ruim = [&] { out.push_back(static_cast<char16_t>(0xFFFD)); ++i; };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else { ruim(); continue; }
        if (i + n > s.size()) { ruim(); continue; }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) { ruim(); continue; }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            continue;
        }
        out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}
}  // namespace

void inicializar_nvda() {
    std::filesystem::path dll_path = NVDA_DLL_PATH();
    std::error_code ec;
    if (!std::filesystem::exists(dll_path, ec)) {
        console("Erro: DLL não encontrada em " + dll_path.string());
        return;
    }
    std::string erro;
    BibliotecaDinamica bib = carregar_biblioteca(dll_path, erro);
    if (!bib.handle) {
        console("Aviso: Não foi possível carregar a DLL do NVDA: " + erro);
        return;
    }
    nvda_dll = bib;
    console("Sucesso: DLL do NVDA carregada de " + dll_path.string());
}

bool nvda_carregada() { return nvda_dll.handle != nullptr; }

void falar(const std::string& texto_str, bool interromper) {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    if (g_ouvinte) g_ouvinte(texto_str, interromper);
    if (config.ler_bool("nvda", true) && nvda_dll.handle) {
        auto cancelar = reinterpret_cast<FnCancel>(simbolo_biblioteca(nvda_dll, "nvdaController_cancelSpeech"));
        auto falar_texto = reinterpret_cast<FnFalar>(simbolo_biblioteca(nvda_dll, "nvdaController_speakText"));
        if ((interromper && !cancelar) || !falar_texto) {
            console("[Erro na DLL]: " + texto_str);
            return;
        }
        if (interromper) cancelar();
        std::u16string w = para_utf16(texto_str);
        falar_texto(w.c_str());
        return;
    }
    console("[TTS Offline]: " + texto_str);
}

void concluir_fala() {
    using FnEsperar = int (*)(int);
    FnEsperar esperar = nullptr;
    {
        std::lock_guard<std::mutex> trava(g_fala_mutex);
        // Só a nossa biblioteca do Linux tem fila própria; as outras não exportam isto.
        if (config.ler_bool("nvda", true) && nvda_dll.handle) {
            esperar = reinterpret_cast<FnEsperar>(simbolo_biblioteca(nvda_dll, "fala_nvda_esperar_fila"));
        }
    }
    // Fora da trava: um envio ainda pode falar enquanto isto espera.
    if (esperar) esperar(500);
}

void definir_ouvinte_fala(std::function<void(const std::string&, bool)> ouvinte) {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    g_ouvinte = std::move(ouvinte);
}

void reiniciar_nvda_para_teste() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    nvda_dll = BibliotecaDinamica{};
}
