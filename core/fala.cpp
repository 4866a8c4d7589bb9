#include "core/fala.h"

#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/plataforma.h"
#include "core/texto.h"

#include <filesystem>
#include <mutex>

namespace {
using FnCancel = int (*)();
// Texto UTF-16 terminado em NUL (o wchar_t do Windows).
using FnFalar = int (*)(const char16_t*);

BibliotecaDinamica nvda_dll;
std::mutex g_fala_mutex;
std::function<void(const std::string&, bool)> g_ouvinte;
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
        std::u16string w = utf8_para_utf16(texto_str);
        falar_texto(w.c_str());
        return;
    }
    console("[TTS Offline]: " + texto_str);
}

void definir_ouvinte_fala(std::function<void(const std::string&, bool)> ouvinte) {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    g_ouvinte = std::move(ouvinte);
}

void reiniciar_nvda_para_teste() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    nvda_dll = BibliotecaDinamica{};
}
