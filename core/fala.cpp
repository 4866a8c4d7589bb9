#include "core/fala.h"

#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala_costura.h"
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
costura::FuncaoOuvinteFala g_ouvinte;
}  // namespace

void inicializar_nvda() {
    std::filesystem::path dll_path = NVDA_DLL_PATH();
    std::error_code ec;
    if (!std::filesystem::exists(dll_path, ec)) {
        console("Erro: DLL não encontrada em " + dll_path.string());
        return;
    }
    Resultado<BibliotecaDinamica> bib = carregar_biblioteca(dll_path);
    if (!bib) {
        console("Aviso: Não foi possível carregar a DLL do NVDA: " + bib.erro);
        return;
    }
    nvda_dll = *bib;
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

costura::OuvinteFala::OuvinteFala(FuncaoOuvinteFala ouvinte) : troca(g_ouvinte, std::move(ouvinte), &g_fala_mutex) {}

costura::BibliotecaFalaDescarregada::BibliotecaFalaDescarregada() : troca(nvda_dll, BibliotecaDinamica{}, &g_fala_mutex) {}
