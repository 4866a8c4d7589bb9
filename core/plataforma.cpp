#include "core/plataforma.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

std::filesystem::path caminho_executavel() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return std::filesystem::path(buf);
#else
    // Guardado na primeira chamada (no início): depois de uma atualização o
    // arquivo é trocado e /proc/self/exe passa a apontar para "... (deleted)".
    static const std::filesystem::path caminho = [] {
        std::error_code ec;
        std::string p = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        if (ec) return std::filesystem::current_path() / "brejaval";
        const std::string apagado = " (deleted)";
        if (p.size() > apagado.size() && p.compare(p.size() - apagado.size(), apagado.size(), apagado) == 0)
            p.resize(p.size() - apagado.size());
        return std::filesystem::path(p);
    }();
    return caminho;
#endif
}

BibliotecaDinamica carregar_biblioteca(const std::filesystem::path& caminho, std::string& erro) {
    BibliotecaDinamica bib;
#ifdef _WIN32
    bib.handle = reinterpret_cast<void*>(LoadLibraryW(caminho.wstring().c_str()));
    if (!bib.handle) erro = "LoadLibrary falhou com o código " + std::to_string(GetLastError());
#else
    bib.handle = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bib.handle) {
        const char* e = dlerror();
        erro = e ? e : "dlopen falhou";
    }
#endif
    return bib;
}

void* simbolo_biblioteca(const BibliotecaDinamica& bib, const char* nome) {
    if (!bib.handle) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(bib.handle), nome));
#else
    return dlsym(bib.handle, nome);
#endif
}

void reexecutar_processo(std::string& erro) {
#ifdef _WIN32
    std::wstring exe = caminho_executavel().wstring();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ExitProcess(0);
    }
    erro = "CreateProcess falhou com o código " + std::to_string(GetLastError());
#else
    // execv troca a imagem do processo: continua havendo uma só cópia do jogo.
    std::string exe = caminho_executavel().string();
    char* argv[] = {exe.data(), nullptr};
    execv(exe.c_str(), argv);
    erro = std::string("execv falhou: ") + std::strerror(errno);
#endif
}

bool abrir_navegador(const std::string& url) {
#ifdef _WIN32
    auto r = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return r > 32;
#else
    // O endereço vai como argumento, nunca por um shell.
    pid_t pid = 0;
    std::string prog = "xdg-open";
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open pode ficar rodando enquanto o navegador estiver aberto: o jogo
    // não espera por ele, e uma thread solta recolhe o processo quando acabar.
    try {
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    } catch (const std::exception&) {
    }
    return true;
#endif
}

std::vector<std::string> pilha_de_chamadas(int pular) {
    std::vector<std::string> quadros;
#ifndef _WIN32
    void* enderecos[128];
    int n = backtrace(enderecos, 128);
    char** nomes = backtrace_symbols(enderecos, n);
    // O quadro 0 é esta própria função.
    for (int i = n - 1; i >= 1 + pular; --i) {
        std::string linha = nomes ? nomes[i] : "?";
        // Desmanglar "binario(_Z...+0x12) [0x...]".
        auto abre = linha.find('(');
        auto mais = linha.find('+', abre == std::string::npos ? 0 : abre);
        if (abre != std::string::npos && mais != std::string::npos && mais > abre + 1) {
            std::string mangled = linha.substr(abre + 1, mais - abre - 1);
            int status = 0;
            char* dem = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (status == 0 && dem) linha = linha.substr(0, abre + 1) + dem + linha.substr(mais);
            std::free(dem);
        }
        quadros.push_back("  " + linha);
    }
    std::free(nomes);
#else
    (void)pular;
#endif
    return quadros;
}
