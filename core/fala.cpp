#include "core/fala.h"

#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala_costura.h"
#include "core/plataforma.h"
#include "core/texto.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {
using FnCancel = int (*)();
// Texto UTF-16 terminado em NUL (o wchar_t do Windows).
using FnFalar = int (*)(const char16_t*);

BibliotecaDinamica nvda_dll;
std::mutex g_fala_mutex;
costura::FuncaoOuvinteFala g_ouvinte;
// Guardado por g_fala_mutex: as threads de envio também falam.
HistoricoFalas g_historico;

// Entrega o texto ao leitor de tela ou ao console. Chamada com g_fala_mutex travado.
void emitir(const std::string& texto_str, bool interromper) {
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

// A posição vem como uma frase à parte; sem ponto duplo depois de uma frase já fechada.
bool termina_em_pontuacao(const std::string& texto) {
    static const std::string RETICENCIAS = "…";
    if (texto.empty()) return false;
    char c = texto.back();
    if (c == '.' || c == '!' || c == '?' || c == ':') return true;
    return texto.size() >= RETICENCIAS.size() &&
           texto.compare(texto.size() - RETICENCIAS.size(), RETICENCIAS.size(), RETICENCIAS) == 0;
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
    registrar_fala(g_historico, texto_str);
    emitir(texto_str, interromper);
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

void registrar_fala(HistoricoFalas& historico, const std::string& texto) {
    if (texto.empty()) return;
    historico.mensagens.push_back(texto);
    while (historico.mensagens.size() > HISTORICO_FALAS_MAX) historico.mensagens.pop_front();
    historico.posicao.reset();
}

std::string ultima_fala(const HistoricoFalas& historico) {
    return historico.mensagens.empty() ? HISTORICO_VAZIO : historico.mensagens.back();
}

std::string andar_no_historico(HistoricoFalas& historico, int passo) {
    const std::size_t total = historico.mensagens.size();
    if (total == 0) return HISTORICO_VAZIO;
    // Sem passeio, a posição fica logo depois da mais nova: voltar uma cai nela,
    // e avançar também para nela, por ser a ponta.
    std::size_t i = historico.posicao.value_or(total);
    if (passo < 0) {
        i = i > 0 ? i - 1 : 0;
    } else if (passo > 0) {
        i = std::min(i + 1, total - 1);
    }
    i = std::min(i, total - 1);
    historico.posicao = i;
    const std::string& mensagem = historico.mensagens[i];
    return mensagem + (termina_em_pontuacao(mensagem) ? " " : ". ") + std::to_string(i + 1) + " de " +
           std::to_string(total) + ".";
}

std::vector<std::string> falas_do_historico() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    return {g_historico.mensagens.begin(), g_historico.mensagens.end()};
}

void repetir_ultima_fala() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    emitir(ultima_fala(g_historico), true);
}

void percorrer_historico(int passo) {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    emitir(andar_no_historico(g_historico, passo), true);
}

costura::HistoricoFalasVazio::HistoricoFalasVazio() : troca(g_historico, HistoricoFalas{}, &g_fala_mutex) {}

costura::OuvinteFala::OuvinteFala(FuncaoOuvinteFala ouvinte) : troca(g_ouvinte, std::move(ouvinte), &g_fala_mutex) {}

costura::BibliotecaFalaDescarregada::BibliotecaFalaDescarregada() : troca(nvda_dll, BibliotecaDinamica{}, &g_fala_mutex) {}
