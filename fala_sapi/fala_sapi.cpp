// Biblioteca de fala do jogo no Windows: exporta as duas funções do cliente
// do leitor de tela (e a espera da fila, que o jogo usa ao sair) e fala pela SAPI 5, com uma voz em português do Brasil
// quando houver uma instalada.
//
// A SAPI é COM: a voz vive numa thread só dela (o jogo chama de threads que o
// SDL pode ter posto em apartamento STA). As chamadas só enfileiram pedidos.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Define os GUIDs da SAPI neste arquivo.
#include <initguid.h>
#include <sapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr unsigned long FALA_OK = 0;
constexpr unsigned long FALA_SEM_VOZ = 1717;  // RPC_S_UNKNOWN_IF: "não há com quem falar"

struct Pedido {
    bool cancelar = false;
    std::wstring texto;
    // Pedido de espera: a thread aguarda a SAPI terminar de falar (até o
    // prazo) e conta mais uma espera feita.
    bool esperar = false;
    unsigned long prazo_ms = 0;
};

std::mutex g_trava;  // guarda a fila, o estado e o início da thread
std::condition_variable g_aviso;
std::condition_variable g_espera_feita;
unsigned long long g_esperas_pedidas = 0;
unsigned long long g_esperas_feitas = 0;
std::deque<Pedido> g_fila;
bool g_iniciada = false;
bool g_sem_voz = false;

template <class T>
struct Liberar {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};

// Escolhe a primeira voz com idioma 0x416 (português do Brasil), se houver.
void escolher_voz_brasileira(ISpVoice* voz) {
    ISpObjectTokenCategory* categoria = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                                reinterpret_cast<void**>(&categoria))))
        return;
    std::unique_ptr<ISpObjectTokenCategory, Liberar<ISpObjectTokenCategory>> cat(categoria);
    if (FAILED(cat->SetId(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices", FALSE))) return;
    IEnumSpObjectTokens* lista = nullptr;
    if (FAILED(cat->EnumTokens(L"Language=416", nullptr, &lista)) || !lista) return;
    std::unique_ptr<IEnumSpObjectTokens, Liberar<IEnumSpObjectTokens>> enumeracao(lista);
    ISpObjectToken* ficha = nullptr;
    if (enumeracao->Next(1, &ficha, nullptr) == S_OK && ficha) {
        voz->SetVoice(ficha);
        ficha->Release();
    }
}

void thread_da_voz() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ISpVoice* bruta = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void**>(&bruta))) ||
        !bruta) {
        std::lock_guard<std::mutex> trava(g_trava);
        g_sem_voz = true;
        g_fila.clear();
        g_espera_feita.notify_all();
        return;
    }
    std::unique_ptr<ISpVoice, Liberar<ISpVoice>> voz(bruta);
    escolher_voz_brasileira(voz.get());
    for (;;) {
        Pedido p;
        {
            std::unique_lock<std::mutex> trava(g_trava);
            g_aviso.wait(trava, [] { return !g_fila.empty(); });
            p = std::move(g_fila.front());
            g_fila.pop_front();
        }
        if (p.esperar) {
            voz->WaitUntilDone(p.prazo_ms);
            {
                std::lock_guard<std::mutex> trava(g_trava);
                ++g_esperas_feitas;
            }
            g_espera_feita.notify_all();
            continue;
        }
        // Assíncrono: a SAPI enfileira, e uma mensagem não corta a anterior.
        if (p.cancelar)
            voz->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
        else
            voz->Speak(p.texto.c_str(), SPF_ASYNC | SPF_IS_NOT_XML, nullptr);
    }
}

// Põe um pedido na fila, iniciando a thread da voz na primeira vez (nunca
// dentro do DllMain, onde criar threads trava o carregador).
unsigned long enfileirar(Pedido p) {
    std::lock_guard<std::mutex> trava(g_trava);
    if (g_sem_voz) return FALA_SEM_VOZ;
    if (!g_iniciada) {
        std::thread(thread_da_voz).detach();
        g_iniciada = true;
    }
    // Cancelar descarta também o que ainda não chegou à SAPI (menos as esperas,
    // que alguém aguarda).
    if (p.cancelar) std::erase_if(g_fila, [](const Pedido& q) { return !q.esperar; });
    g_fila.push_back(std::move(p));
    g_aviso.notify_one();
    return FALA_OK;
}

}  // namespace

extern "C" {

// Para o que está sendo dito e descarta o que espera na fila.
__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
    return enfileirar(Pedido{true, {}});
}

// Acrescenta um texto (UTF-16 terminado em NUL) ao que será falado.
__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* texto) {
    if (!texto || !*texto) return FALA_OK;
    return enfileirar(Pedido{false, texto});
}

// Espera, até `ms` milissegundos, a voz terminar o que já foi pedido: a SAPI
// fala dentro do processo, e o jogo chama isto antes de sair para não cortar a
// última mensagem. 0 quando terminou; outro valor quando não há voz ou o
// prazo acabou.
__declspec(dllexport) int fala_nvda_esperar_fila(int ms) {
    const unsigned long prazo = ms > 0 ? static_cast<unsigned long>(ms) : 0;
    std::unique_lock<std::mutex> trava(g_trava);
    if (g_sem_voz) return static_cast<int>(FALA_SEM_VOZ);
    if (!g_iniciada) return static_cast<int>(FALA_OK);  // nada foi pedido
    const unsigned long long minha = ++g_esperas_pedidas;
    Pedido p;
    p.esperar = true;
    p.prazo_ms = prazo;
    g_fila.push_back(std::move(p));
    g_aviso.notify_one();
    const bool feita = g_espera_feita.wait_for(trava, std::chrono::milliseconds(prazo),
                                               [&] { return g_esperas_feitas >= minha || g_sem_voz; });
    return feita && !g_sem_voz ? static_cast<int>(FALA_OK) : static_cast<int>(FALA_SEM_VOZ);
}

}
