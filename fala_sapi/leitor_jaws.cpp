// O JAWS pelo objeto de automação que ele registra (FreedomSci.JawsApi),
// por IDispatch e nomes, sem biblioteca de tipos.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <mutex>
#include <string>

#include "saidas_windows.h"

namespace leitor_jaws {
namespace {

struct Soltar {
    void operator()(IDispatch* p) const {
        if (p) p->Release();
    }
};
using Objeto = std::unique_ptr<IDispatch, Soltar>;

struct Estado {
    std::mutex trava;  // guarda o objeto
    Objeto objeto;
};

// Nunca destruído: soltar o objeto durante a saída do processo chamaria uma
// DLL do JAWS que já pode ter sido descarregada.
Estado& estado() {
    static Estado* e = std::make_unique<Estado>().release();
    return *e;
}

// O objeto do JAWS (uma referência nova), criado na primeira vez; nulo quando
// ele não está instalado.
Objeto obter() {
    std::lock_guard<std::mutex> trava(estado().trava);
    Objeto& objeto = estado().objeto;
    if (!objeto) {
        CLSID classe;
        if (FAILED(CLSIDFromProgID(L"FreedomSci.JawsApi", &classe))) return nullptr;
        IDispatch* bruto = nullptr;
        if (FAILED(CoCreateInstance(classe, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&bruto))) ||
            !bruto)
            return nullptr;
        objeto.reset(bruto);
    }
    objeto->AddRef();
    return Objeto(objeto.get());
}

// Um objeto que deixou de responder é pedido de novo na próxima vez.
void esquecer(IDispatch* objeto) {
    std::lock_guard<std::mutex> trava(estado().trava);
    if (estado().objeto.get() == objeto) estado().objeto.reset();
}

// Chama o método `nome` com os argumentos (do último ao primeiro, como o
// IDispatch os quer). true quando a chamada deu certo e não devolveu falso.
bool invocar(IDispatch* objeto, const wchar_t* nome, VARIANT* argumentos, UINT quantos) {
    DISPID id = 0;
    LPOLESTR nomes[] = {const_cast<LPOLESTR>(nome)};
    HRESULT hr = objeto->GetIDsOfNames(IID_NULL, nomes, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        DISPPARAMS params{argumentos, nullptr, quantos, 0};
        VARIANT resultado;
        VariantInit(&resultado);
        hr = objeto->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &resultado, nullptr, nullptr);
        // SayString devolve falso quando o JAWS não está rodando.
        const bool negou = SUCCEEDED(hr) && resultado.vt == VT_BOOL && resultado.boolVal == VARIANT_FALSE;
        VariantClear(&resultado);
        if (SUCCEEDED(hr)) return !negou;
    }
    esquecer(objeto);
    return false;
}

}  // namespace

despacho::Entrega falar(const std::u16string& texto, bool interromper) {
    Objeto objeto = obter();
    if (!objeto) return despacho::Entrega::falhou;
    const std::wstring w(texto.begin(), texto.end());
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BOOL;
    args[0].boolVal = interromper ? VARIANT_TRUE : VARIANT_FALSE;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    const bool ok = args[1].bstrVal && invocar(objeto.get(), L"SayString", args, 2);
    VariantClear(&args[1]);
    return ok ? despacho::Entrega::entregue : despacho::Entrega::falhou;
}

void calar() {
    Objeto objeto = obter();
    if (objeto) invocar(objeto.get(), L"StopSpeech", nullptr, 0);
}

}  // namespace leitor_jaws
