// Biblioteca de fala do jogo no Windows, com o nome e as funções do cliente
// do controlador do NVDA: fala pelo leitor de tela que o jogador já usa. Cada
// linha vai ao NVDA (e à linha braille dele); sem NVDA, ao JAWS; sem nenhum
// dos dois, à voz do Windows (SAPI 5). A escolha é refeita a cada linha, então
// um leitor aberto ou fechado com o jogo rodando é notado na linha seguinte.
//
// As funções exportadas só enfileiram: as chamadas aos leitores rodam em
// threads da biblioteca, com prazo (despacho.h), e o jogo nunca espera por elas.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <mutex>
#include <string>

#include "despacho.h"
#include "saidas_windows.h"

namespace {

constexpr unsigned long FALA_OK = 0;
constexpr unsigned long SEM_LEITOR = 1722;  // RPC_S_SERVER_UNAVAILABLE, como o cliente do leitor
constexpr unsigned long FILA_NAO_TERMINOU = 1717;

std::mutex g_trava;  // guarda g_despacho
std::shared_ptr<despacho::Despacho> g_despacho;

despacho::Opcoes opcoes() {
    despacho::Opcoes o;
    o.saidas = {
        {"NVDA", leitor_nvda::falar, leitor_nvda::calar, leitor_nvda::braille, leitor_nvda::testar, nullptr},
        {"JAWS", leitor_jaws::falar, leitor_jaws::calar, nullptr, nullptr, nullptr},
        {"SAPI", voz_sapi::falar, voz_sapi::calar, nullptr, nullptr, voz_sapi::esperar_terminar},
    };
    // A thread do jogo pode estar em STA (o SDL); as de chamadas são nossas e
    // entram no apartamento livre, onde os objetos COM servem a qualquer uma.
    o.preparar_thread = [] { CoInitializeEx(nullptr, COINIT_MULTITHREADED); };
    // Para quem depura (DebugView, ou WINEDEBUG=warn+debugstr no Wine). A
    // versão A: a W do Wine não chega ao canal debugstr.
    o.ao_trocar = [](const std::string& texto) { OutputDebugStringA(("Brejaval: " + texto + "\n").c_str()); };
    return o;
}

// O despacho, começado na primeira chamada (nunca dentro do DllMain, onde
// criar threads trava o carregador).
despacho::Despacho& obter() {
    std::lock_guard<std::mutex> trava(g_trava);
    if (!g_despacho) g_despacho = despacho::criar(opcoes());
    return *g_despacho;
}

std::u16string texto_de(const wchar_t* texto) {
    return texto ? std::u16string(reinterpret_cast<const char16_t*>(texto)) : std::u16string();
}

}  // namespace

extern "C" {

// 0 quando o NVDA responde (espera no máximo uns dois segundos).
__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() {
    return despacho::testar(obter(), SEM_LEITOR);
}

// Acrescenta um texto (UTF-16 terminado em NUL) ao que será falado; logo
// depois de cancelSpeech, ele interrompe.
__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* texto) {
    std::u16string t = texto_de(texto);
    if (!t.empty()) despacho::falar(obter(), std::move(t));
    return FALA_OK;
}

// Para o que está sendo dito e descarta o que espera na fila.
__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
    despacho::cancelar(obter());
    return FALA_OK;
}

// Mostra o texto na linha braille do NVDA, sem falar.
__declspec(dllexport) unsigned long __stdcall nvdaController_brailleMessage(const wchar_t* texto) {
    std::u16string t = texto_de(texto);
    if (!t.empty()) despacho::braille(obter(), std::move(t));
    return FALA_OK;
}

// Espera, até `ms` milissegundos, o que já foi pedido sair (e a voz do
// Windows terminar, que fala dentro do processo): o jogo chama isto antes de
// sair. 0 quando terminou; outro valor quando o prazo acabou.
__declspec(dllexport) int fala_nvda_esperar_fila(int ms) {
    {
        std::lock_guard<std::mutex> trava(g_trava);
        if (!g_despacho) return static_cast<int>(FALA_OK);  // nada foi pedido
    }
    const unsigned prazo = ms > 0 ? static_cast<unsigned>(ms) : 0;
    return despacho::esperar_fila(obter(), prazo) ? static_cast<int>(FALA_OK) : static_cast<int>(FILA_NAO_TERMINOU);
}

}
