#include "core/fala.h"

#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala_costura.h"
#include "core/plataforma.h"
#include "core/tempo.h"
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

// Ritmo de um leitor de tela na velocidade de fábrica: uns 14 caracteres por
// segundo (170 palavras por minuto em português), mais o começo e a pausa final.
constexpr uint32_t FALA_MS_POR_CARACTERE = 70;
constexpr uint32_t FALA_MS_FIXOS = 400;

// Modo acolhedor, sob g_fala_mutex: quando a fala em curso e a fila acabam
// (ticks_ms); o último resultado enfileirado (texto, começo e fim); e o fim
// da última fala que nada de menor importância corta (resultado ou aviso).
uint32_t g_fim_da_fila = 0;
std::string g_texto_resultado;
uint32_t g_inicio_do_resultado = 0;
uint32_t g_fim_do_resultado = 0;
bool g_resultado_pendente = false;
uint32_t g_fim_protegido = 0;

// Diferença com sinal: vale quando o contador de ms dá a volta.
bool ja_passou(uint32_t instante, uint32_t agora) { return static_cast<int32_t>(instante - agora) <= 0; }

// Chamar sob g_fala_mutex. Uma fala que interrompe recomeça a conta e corta o
// resultado e o aviso que estavam na fila.
void estimar_fim_da_fila(const std::string& texto, bool interromper) {
    const uint32_t agora = ticks_ms();
    const uint32_t inicio = (interromper || ja_passou(g_fim_da_fila, agora)) ? agora : g_fim_da_fila;
    g_fim_da_fila = inicio + duracao_estimada_fala_ms(texto);
    if (interromper) {
        g_resultado_pendente = false;
        g_fim_protegido = agora;
    }
}

// Chamar sob g_fala_mutex: um resultado ou um aviso ainda está sendo dito.
bool protegida_no_ar() { return !ja_passou(g_fim_protegido, ticks_ms()); }

// Chamar sob g_fala_mutex: há um resultado na fila que ainda não acabou.
bool resultado_no_ar() { return g_resultado_pendente && !ja_passou(g_fim_do_resultado, ticks_ms()); }

// Guardado por g_fala_mutex: as threads de envio também falam.
HistoricoFalas g_historico;

// Entrega o texto ao leitor de tela ou ao console. Chamada com g_fala_mutex travado.
void emitir(const std::string& texto_str, bool interromper) {
    // Modo acolhedor: toda fala que sai, repetições do histórico incluídas, conta na estimativa.
    if (modo_acolhedor()) estimar_fim_da_fila(texto_str, interromper);
    if (g_ouvinte) g_ouvinte(texto_str, interromper);
    if (config.ler_bool("nvda", true) && nvda_dll.identificador) {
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
    std::filesystem::path dll_path = CAMINHO_DLL_NVDA();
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

bool nvda_carregada() { return nvda_dll.identificador != nullptr; }

void falar(const std::string& texto_str, bool interromper) {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    registrar_fala(g_historico, texto_str);
    emitir(texto_str, interromper);
}

uint32_t duracao_estimada_fala_ms(const std::string& texto) {
    return FALA_MS_FIXOS + FALA_MS_POR_CARACTERE * static_cast<uint32_t>(contar_caracteres(texto));
}

void falar_resultado(const std::string& texto) {
    if (!modo_acolhedor()) {
        falar(texto);
        return;
    }
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    registrar_fala(g_historico, texto);
    const uint32_t agora = ticks_ms();
    g_inicio_do_resultado = ja_passou(g_fim_da_fila, agora) ? agora : g_fim_da_fila;
    emitir(texto, false);
    g_texto_resultado = texto;
    g_fim_do_resultado = g_fim_da_fila;
    g_resultado_pendente = true;
    g_fim_protegido = g_fim_da_fila;
}

uint32_t falta_ouvir_resultado_ms() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    if (!resultado_no_ar()) {
        g_resultado_pendente = false;
        return 0;
    }
    return g_fim_do_resultado - ticks_ms();
}

void adiantar_resultado() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    const uint32_t agora = ticks_ms();
    if (!resultado_no_ar() || ja_passou(g_inicio_do_resultado, agora)) return;
    emitir(g_texto_resultado, true);
    g_inicio_do_resultado = agora;
    g_fim_do_resultado = g_fim_da_fila;
    g_resultado_pendente = true;
    g_fim_protegido = g_fim_da_fila;
}

namespace {
// Modo acolhedor: a fala espera a vez quando um aviso ou um resultado ainda
// está no ar, em vez de cortá-lo; `protege` a põe entre as que não se cortam.
void falar_sem_cortar_protegida(const std::string& texto, bool protege) {
    if (!modo_acolhedor()) {
        falar(texto);
        return;
    }
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    registrar_fala(g_historico, texto);
    emitir(texto, !protegida_no_ar());
    if (protege) g_fim_protegido = g_fim_da_fila;
}
}  // namespace

void falar_aviso(const std::string& texto) { falar_sem_cortar_protegida(texto, true); }

bool fala_protegida_no_ar() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    return protegida_no_ar();
}

void falar_secundaria(const std::string& texto) { falar_sem_cortar_protegida(texto, false); }

void concluir_fala() {
    using FnEsperar = int (*)(int);
    FnEsperar esperar = nullptr;
    {
        std::lock_guard<std::mutex> trava(g_fala_mutex);
        // Só a nossa biblioteca do Linux tem fila própria; as outras não exportam isto.
        if (config.ler_bool("nvda", true) && nvda_dll.identificador) {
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

namespace {
// Chamar sob g_fala_mutex. Uma tecla do histórico interrompe, mas não leva
// embora o resultado que ainda não foi ouvido inteiro: ele volta para a fila
// (a não ser que a tecla tenha repetido o próprio resultado).
void emitir_do_historico(const std::string& texto) {
    const bool havia_resultado = modo_acolhedor() && resultado_no_ar();
    emitir(texto, true);
    if (!havia_resultado) return;
    if (texto.rfind(g_texto_resultado, 0) != 0) emitir(g_texto_resultado, false);
    g_inicio_do_resultado = ticks_ms();
    g_fim_do_resultado = g_fim_da_fila;
    g_resultado_pendente = true;
    g_fim_protegido = g_fim_da_fila;
}
}  // namespace

void repetir_ultima_fala() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    // Depois de F4 ou F5, repete a mensagem em que o passeio parou.
    emitir_do_historico(g_historico.posicao ? andar_no_historico(g_historico, 0) : ultima_fala(g_historico));
}

void percorrer_historico(int passo) {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    emitir_do_historico(andar_no_historico(g_historico, passo));
}

void costura::zerar_estimativa_fala() {
    std::lock_guard<std::mutex> trava(g_fala_mutex);
    g_fim_da_fila = g_fim_do_resultado = g_inicio_do_resultado = g_fim_protegido = 0;
    g_resultado_pendente = false;
    g_texto_resultado.clear();
}

costura::HistoricoFalasVazio::HistoricoFalasVazio() : troca(g_historico, HistoricoFalas{}, &g_fala_mutex) {}

costura::OuvinteFala::OuvinteFala(FuncaoOuvinteFala ouvinte) : troca(g_ouvinte, std::move(ouvinte), &g_fala_mutex) {}

costura::BibliotecaFalaDescarregada::BibliotecaFalaDescarregada() : troca(nvda_dll, BibliotecaDinamica{}, &g_fala_mutex) {}
