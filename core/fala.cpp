#include "core/fala.h"

#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala_costura.h"
#include "core/plataforma.h"
#include "core/tempo.h"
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

// Ritmo de um leitor de tela na velocidade de fábrica: uns 14 caracteres por
// segundo (170 palavras por minuto em português), mais o começo e a pausa final.
constexpr uint32_t FALA_MS_POR_CARACTERE = 70;
constexpr uint32_t FALA_MS_FIXOS = 400;

// Modo acolhedor, sob g_fala_mutex: quando a fala em curso e a fila acabam
// (ticks_ms) e quando acaba o último resultado enfileirado.
uint32_t g_fim_da_fila = 0;
uint32_t g_fim_do_resultado = 0;
bool g_resultado_pendente = false;

// Diferença com sinal: vale quando o contador de ms dá a volta.
bool ja_passou(uint32_t instante, uint32_t agora) { return static_cast<int32_t>(instante - agora) <= 0; }

// Chamar sob g_fala_mutex. Uma fala que interrompe recomeça a conta e corta o resultado.
void estimar_fim_da_fila(const std::string& texto, bool interromper) {
    const uint32_t agora = ticks_ms();
    const uint32_t inicio = (interromper || ja_passou(g_fim_da_fila, agora)) ? agora : g_fim_da_fila;
    g_fim_da_fila = inicio + duracao_estimada_fala_ms(texto);
    if (interromper) g_resultado_pendente = false;
}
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
    if (modo_acolhedor()) estimar_fim_da_fila(texto_str, interromper);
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

uint32_t duracao_estimada_fala_ms(const std::string& texto) {
    return FALA_MS_FIXOS + FALA_MS_POR_CARACTERE * static_cast<uint32_t>(contar_caracteres(texto));
}

void falar_resultado(const std::string& texto) {
    if (!modo_acolhedor()) {
        falar(texto);
        return;
    }
    falar(texto, false);
    // Uma fala de outra thread entre as duas travas só alonga a espera, que tem limite.
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    g_fim_do_resultado = g_fim_da_fila;
    g_resultado_pendente = true;
}

uint32_t falta_ouvir_resultado_ms() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    const uint32_t agora = ticks_ms();
    if (!g_resultado_pendente || ja_passou(g_fim_do_resultado, agora)) {
        g_resultado_pendente = false;
        return 0;
    }
    return g_fim_do_resultado - agora;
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
