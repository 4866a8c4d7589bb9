// Objeto de automação substituto do JAWS para os testes sob o Wine: um
// servidor COM dentro do processo, registrado no prefixo do Wine com o ProgID
// que a biblioteca de fala procura. Anota cada chamada em jaws_substituto.txt,
// ao lado da DLL, como o leitor substituto: "<ms desde 1970> falar 1: texto"
// (1 quando interrompe) e "<ms> calar".

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace {

// {38397822-BFDD-4F92-8CFF-6E312C62B060}: a classe do substituto.
const CLSID CLASSE_SUBSTITUTO = {0x38397822, 0xBFDD, 0x4F92, {0x8C, 0xFF, 0x6E, 0x31, 0x2C, 0x62, 0xB0, 0x60}};
// GetIDsOfNames hands these numbers out and Invoke branches on them, so both must use the same
// pair.
constexpr DISPID ID_FALAR = 1;
constexpr DISPID ID_CALAR = 2;

// Filled in by DllMain. With a null handle GetModuleFileNameW would give the path of the host
// program, and the notes would land beside it instead of beside the DLL.
HMODULE g_modulo = nullptr;

// Converts in two passes, first for the size and then for the bytes. The length is explicit, so no
// terminator is counted: "Olá" goes in as n = 3 and comes out as 4 bytes. Null or zero length
// leaves early, because WideCharToMultiByte treats a length of 0 as an error.
std::string utf8(const wchar_t* texto, int n) {
    if (!texto || n <= 0) return {};
    const int tam = WideCharToMultiByte(CP_UTF8, 0, texto, n, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(tam), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto, n, s.data(), tam, nullptr, nullptr);
    return s;
}

void anotar(const std::string& linha) {
    wchar_t caminho[MAX_PATH];
    const DWORD n = GetModuleFileNameW(g_modulo, caminho, MAX_PATH);
    std::wstring arquivo(caminho, n);
    arquivo = arquivo.substr(0, arquivo.find_last_of(L'.')) + L".txt";
    // Append access puts each write at the end of the file, and OPEN_ALWAYS keeps the lines
    // already there. The sharing flags let a test read the file while it is open here.
    HANDLE h = CreateFileW(arquivo.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A note that can't be written is dropped, and the automation call that asked for it still
    // succeeds.
    if (h == INVALID_HANDLE_VALUE) return;
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601. Subtracting the distance to 1970 and dividing by
    // 10000 gives ms: t = 116444736000010000 becomes 1.
    const std::string s = std::to_string((t - 116444736000000000ULL) / 10000ULL) + " " + linha + "\n";
    DWORD escritos = 0;
    WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &escritos, nullptr);
    CloseHandle(h);
}

// Um objeto só, que vive enquanto a DLL estiver carregada: a contagem de
// referências não precisa liberar nada.
struct Jaws : IDispatch {

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** saida) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *saida = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *saida = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts are enough because g_jaws is a static object: a Release must not delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Resolves one name per call, ignoring case. A request that also names arguments has n above 1
    // and is refused whole.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* nomes, UINT n, LCID, DISPID* ids) override {
        if (n != 1) return DISP_E_UNKNOWNNAME;
        if (_wcsicmp(nomes[0], L"SayString") == 0) {
            ids[0] = ID_FALAR;
            return S_OK;
        }
        if (_wcsicmp(nomes[0], L"StopSpeech") == 0) {
            ids[0] = ID_CALAR;
            return S_OK;
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* resultado, EXCEPINFO*,
                                     UINT*) override {
        if (id == ID_FALAR) {
            // Os argumentos vêm do último ao primeiro: (texto, interromper).
            if (p->cArgs != 2) return DISP_E_BADPARAMCOUNT;
            VARIANT texto, flush;
            VariantInit(&texto);
            VariantInit(&flush);
            // With the order reversed, rgvarg[1] is the text and rgvarg[0] the flag. Converting
            // into local variants accepts other types the system can coerce, such as an integer
            // flag, and leaves the caller's arguments untouched.
            if (FAILED(VariantChangeType(&texto, &p->rgvarg[1], 0, VT_BSTR)) ||
                FAILED(VariantChangeType(&flush, &p->rgvarg[0], 0, VT_BOOL)))
                return DISP_E_TYPEMISMATCH;
            // The length comes from the BSTR itself. A null BSTR counts as 0, which utf8 turns
            // into an empty text.
            anotar(std::string("falar ") + (flush.boolVal ? "1" : "0") + ": " +
                   utf8(texto.bstrVal, static_cast<int>(SysStringLen(texto.bstrVal))));
            // Only the text owns memory here; a VT_BOOL has nothing to free.
            VariantClear(&texto);
        } else if (id == ID_CALAR) {
            anotar("calar");
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        // The caller may pass null when it wants no result. VariantInit is used because the
        // incoming contents may be uninitialised, and clearing them could free garbage.
        if (resultado) {
            VariantInit(resultado);
            resultado->vt = VT_BOOL;
            resultado->boolVal = VARIANT_TRUE;
        }
        return S_OK;
    }
};

Jaws g_jaws;

struct Fabrica : IClassFactory {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** saida) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *saida = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *saida = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Every successful creation hands out the same g_jaws, so creating a second object adds no new
    // state.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* fora, REFIID iid, void** saida) override {
        if (fora) return CLASS_E_NOAGGREGATION;
        return g_jaws.QueryInterface(iid, saida);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Fabrica g_fabrica;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE modulo, DWORD motivo, LPVOID) {
    if (motivo == DLL_PROCESS_ATTACH) g_modulo = modulo;
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID classe, REFIID iid, void** saida) {
    if (classe != CLASSE_SUBSTITUTO) return CLASS_E_CLASSNOTAVAILABLE;
    return g_fabrica.QueryInterface(iid, saida);
}

// S_FALSE keeps COM from unloading the DLL. The objects live inside the module and their
// references aren't counted, so nothing here could tell when unloading is possible.
__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
}
