// A voz do próprio Windows (SAPI 5), a última saída: só fala quando nenhum
// leitor de tela responde.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Define os GUIDs da SAPI neste arquivo.
#include <initguid.h>
#include <sapi.h>

#include <memory>
#include <mutex>
#include <string>

#include "saidas_windows.h"

namespace voz_sapi {
namespace {

template <class T>
struct Soltar {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
using Voz = std::unique_ptr<ISpVoice, Soltar<ISpVoice>>;

struct Estado {
    std::mutex trava;  // guarda os dois abaixo
    Voz voz;
    bool sem_voz = false;  // a SAPI não criou uma voz: não adianta tentar de novo
};

// Nunca destruído: soltar a voz durante a saída do processo chamaria a SAPI
// depois de ela ter sido descarregada.
Estado& estado() {
    static Estado* e = std::make_unique<Estado>().release();
    return *e;
}

// Escolhe a primeira voz com idioma 0x416 (português do Brasil), se houver.
void escolher_voz_brasileira(ISpVoice* voz) {
    ISpObjectTokenCategory* categoria = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                                reinterpret_cast<void**>(&categoria))))
        return;
    std::unique_ptr<ISpObjectTokenCategory, Soltar<ISpObjectTokenCategory>> cat(categoria);
    if (FAILED(cat->SetId(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices", FALSE))) return;
    IEnumSpObjectTokens* lista = nullptr;
    if (FAILED(cat->EnumTokens(L"Language=416", nullptr, &lista)) || !lista) return;
    std::unique_ptr<IEnumSpObjectTokens, Soltar<IEnumSpObjectTokens>> enumeracao(lista);
    ISpObjectToken* ficha = nullptr;
    if (enumeracao->Next(1, &ficha, nullptr) == S_OK && ficha) {
        voz->SetVoice(ficha);
        ficha->Release();
    }
}

// A voz (uma referência nova), criada na primeira vez; nula sem SAPI.
Voz obter() {
    Estado& e = estado();
    std::lock_guard<std::mutex> trava(e.trava);
    if (e.sem_voz) return nullptr;
    Voz& voz = e.voz;
    if (!voz) {
        ISpVoice* bruta = nullptr;
        if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                    reinterpret_cast<void**>(&bruta))) ||
            !bruta) {
            e.sem_voz = true;
            return nullptr;
        }
        voz.reset(bruta);
        escolher_voz_brasileira(bruta);
    }
    voz->AddRef();
    return Voz(voz.get());
}

}  // namespace

despacho::Entrega falar(const std::u16string& texto, bool interromper) {
    Voz voz = obter();
    if (!voz) return despacho::Entrega::falhou;
    const std::wstring w(texto.begin(), texto.end());
    // Assíncrono: a SAPI enfileira, e uma fala sem interromper não corta a anterior.
    DWORD modo = SPF_ASYNC | SPF_IS_NOT_XML;
    if (interromper) modo |= SPF_PURGEBEFORESPEAK;
    return SUCCEEDED(voz->Speak(w.c_str(), modo, nullptr)) ? despacho::Entrega::entregue
                                                            : despacho::Entrega::falhou;
}

void calar() {
    Voz voz = obter();
    if (voz) voz->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
}

void esperar_terminar(unsigned ms) {
    Voz voz = obter();
    if (voz) voz->WaitUntilDone(ms);
}

}  // namespace voz_sapi
