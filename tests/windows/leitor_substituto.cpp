// Leitor de tela substituto dos testes sob o Wine: escuta por RPC local onde o
// leitor escuta e anota cada chamada num arquivo, uma linha UTF-8 por chamada
// com o instante em ms desde 1970 na frente ("1700000000000 falar: Olá").
// Feito com os stubs de servidor que o widl gera da nossa interface.
//
// Uso: leitor_substituto <arquivo> [travado]
//   travado: anota a chamada e nunca responde (um leitor pendurado).
// Quando já escuta, anota "pronto".

#include <windows.h>

#include <string>

extern "C" {
#include "controlador_leitor.h"
}

namespace {

HANDLE g_arquivo = INVALID_HANDLE_VALUE;
bool g_travado = false;

std::string utf8(const wchar_t* texto) {
    if (!texto) return "(nulo)";
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto, -1, s.data(), n, nullptr, nullptr);
    s.pop_back();
    return s;
}

unsigned long long agora_ms() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (t - 116444736000000000ULL) / 10000ULL;
}

void anotar(const std::string& linha) {
    const std::string s = std::to_string(agora_ms()) + " " + linha + "\n";
    DWORD escritos = 0;
    WriteFile(g_arquivo, s.data(), static_cast<DWORD>(s.size()), &escritos, nullptr);
}

// Toda chamada passa por aqui: anota e, no modo travado, nunca volta.
error_status_t atender(const std::string& linha) {
    anotar(linha);
    if (g_travado) Sleep(INFINITE);
    return 0;
}

}  // namespace

extern "C" {

error_status_t __cdecl testIfRunning(void) { return atender("testar"); }
error_status_t __cdecl speakText(const wchar_t* text) { return atender("falar: " + utf8(text)); }
error_status_t __cdecl cancelSpeech(void) { return atender("cancelar"); }
error_status_t __cdecl brailleMessage(const wchar_t* message) { return atender("braille: " + utf8(message)); }
error_status_t __cdecl getProcessId(unsigned long* pid) {
    *pid = GetCurrentProcessId();
    return atender("processo");
}

void* __RPC_USER MIDL_user_allocate(SIZE_T n) { return HeapAlloc(GetProcessHeap(), 0, n); }
void __RPC_USER MIDL_user_free(void* p) { HeapFree(GetProcessHeap(), 0, p); }
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    g_travado = argc > 2 && std::wstring(argv[2]) == L"travado";
    g_arquivo = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_arquivo == INVALID_HANDLE_VALUE) return 3;

    // O mesmo nome que a biblioteca de fala procura: sessão e mesa.
    DWORD sessao = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessao);
    wchar_t mesa[256] = L"";
    DWORD usados = 0;
    GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, mesa, sizeof mesa, &usados);
    std::wstring ponto = L"NvdaCtlr." + std::to_wstring(sessao) + L"." + mesa;

    RPC_STATUS s = RpcServerUseProtseqEpW(reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncalrpc")),
                                          RPC_C_PROTSEQ_MAX_REQS_DEFAULT,
                                          reinterpret_cast<RPC_WSTR>(ponto.data()), nullptr);
    if (s == RPC_S_OK) s = RpcServerRegisterIf(ControladorLeitor_v1_1_s_ifspec, nullptr, nullptr);
    if (s == RPC_S_OK) s = RpcServerListen(1, RPC_C_LISTEN_MAX_CALLS_DEFAULT, TRUE);
    if (s != RPC_S_OK) {
        anotar("erro " + std::to_string(s));
        return 1;
    }
    anotar("pronto " + utf8(ponto.c_str()));
    RpcMgmtWaitServerListen();
    return 0;
}
