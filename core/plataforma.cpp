#include "core/plataforma.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Depois de windows.h.
#include <dbghelp.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <mutex>
#else
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#ifdef _WIN32
namespace {
std::wstring para_utf16(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string para_utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}
}  // namespace
#endif

std::filesystem::path caminho_executavel() {
#ifdef _WIN32
    static const std::filesystem::path caminho = [] {
        std::wstring buf(32768, L'\0');
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        buf.resize(n);
        return std::filesystem::path(buf);
    }();
    return caminho;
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

Resultado<BibliotecaDinamica> carregar_biblioteca(const std::filesystem::path& caminho) {
    BibliotecaDinamica bib;
#ifdef _WIN32
    // Caminho UTF-16; as dependências da DLL são procuradas na pasta dela.
    std::filesystem::path absoluto = std::filesystem::absolute(caminho);
    bib.identificador =
        reinterpret_cast<void*>(LoadLibraryExW(absoluto.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!bib.identificador) return Erro{"LoadLibrary falhou com o código " + std::to_string(GetLastError())};
#else
    bib.identificador = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bib.identificador) {
        const char* e = dlerror();
        return Erro{e ? e : "dlopen falhou"};
    }
#endif
    return bib;
}

void* simbolo_biblioteca(const BibliotecaDinamica& bib, const char* nome) {
    if (!bib.identificador) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(bib.identificador), nome));
#else
    return dlsym(bib.identificador, nome);
#endif
}

#ifndef _WIN32
namespace {
// Os pedidos de fechar que o SDL transforma em evento de saída.
sigset_t sinais_de_fechar() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}
}  // namespace
#endif

std::string reexecutar_processo() {
#ifdef _WIN32
    // O Windows não troca a imagem do processo: abre-se o novo e este sai.
    std::wstring exe = caminho_executavel().wstring();
    std::wstring linha = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::fflush(stdout);
    std::fflush(stderr);
    if (CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ExitProcess(0);
    }
    return "CreateProcess falhou com o código " + std::to_string(GetLastError());
#else
    // execv troca a imagem do processo: continua havendo uma só cópia do jogo.
    // Entre o execv e o SDL da nova imagem, SIGTERM ainda teria a ação padrão
    // e mataria o jogo; bloqueado, o sinal fica pendente através do execv e é
    // entregue quando a nova imagem o libera.
    std::string exe = caminho_executavel().string();
    char* argv[] = {exe.data(), nullptr};
    sigset_t fechar = sinais_de_fechar(), antes;
    sigprocmask(SIG_BLOCK, &fechar, &antes);
    execv(exe.c_str(), argv);
    std::string erro = std::string("execv falhou: ") + std::strerror(errno);
    sigprocmask(SIG_SETMASK, &antes, nullptr);
    return erro;
#endif
}

void ignorar_sinais_de_fechar() {
#ifndef _WIN32
    // Trocar o tratador do SDL por SIG_IGN vale para o processo todo (uma
    // thread de envio também pode receber o sinal), e o SDL_Quit só devolve
    // a ação padrão quando o tratador ainda é o dele.
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
#endif
}

void liberar_sinais_de_fechar() {
#ifndef _WIN32
    sigset_t fechar = sinais_de_fechar();
    sigprocmask(SIG_UNBLOCK, &fechar, nullptr);
#endif
}

std::string abrir_navegador(const std::string& url) {
#ifdef _WIN32
    // O tratador de URL do shell; o endereço nunca passa por um interpretador.
    std::wstring w = para_utf16(url);
    auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (r <= 32) return "ShellExecute falhou com o código " + std::to_string(r);
    return {};
#else
    // O endereço vai como argumento, nunca por um shell.
    pid_t pid = 0;
    std::string prog = "xdg-open";
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    if (int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); rc != 0)
        return std::string("xdg-open: ") + std::strerror(rc);
    // xdg-open pode ficar rodando enquanto o navegador estiver aberto: o jogo
    // não espera por ele, e uma thread solta recolhe o processo quando acabar.
    try {
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    } catch (const std::exception&) {
    }
    return {};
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
    // Módulo e deslocamento sempre (o addr2line resolve depois); o nome quando
    // o dbghelp o acha nos símbolos exportados ou no DWARF.
    static std::mutex trava_dbghelp;  // o dbghelp não é seguro entre threads
    std::lock_guard<std::mutex> trava(trava_dbghelp);
    static const bool simbolos = SymInitialize(GetCurrentProcess(), nullptr, TRUE) == TRUE;
    void* enderecos[62];
    USHORT n = CaptureStackBackTrace(static_cast<DWORD>(1 + pular), 62, enderecos, nullptr);
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
        auto endereco = reinterpret_cast<DWORD64>(enderecos[i]);
        if (endereco == 0) continue;  // o Wine às vezes devolve quadros vazios
        std::string linha = "  ";
        HMODULE modulo = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(enderecos[i]), &modulo)) {
            std::wstring nome(MAX_PATH, L'\0');
            nome.resize(GetModuleFileNameW(modulo, nome.data(), MAX_PATH));
            char desloc[32];
            std::snprintf(desloc, sizeof desloc, "+0x%llx",
                          static_cast<unsigned long long>(endereco - reinterpret_cast<DWORD64>(modulo)));
            linha += para_utf8(std::filesystem::path(nome).filename().wstring()) + desloc;
        } else {
            linha += "?";
        }
        if (simbolos) {
            alignas(SYMBOL_INFO) char espaco[sizeof(SYMBOL_INFO) + 256];
            auto* info = reinterpret_cast<SYMBOL_INFO*>(espaco);
            info->SizeOfStruct = sizeof(SYMBOL_INFO);
            info->MaxNameLen = 255;
            DWORD64 dentro = 0;
            if (SymFromAddr(GetCurrentProcess(), endereco, &dentro, info)) linha += std::string(" (") + info->Name + ")";
        }
        char hex[32];
        std::snprintf(hex, sizeof hex, " [0x%llx]", static_cast<unsigned long long>(endereco));
        quadros.push_back(linha + hex);
    }
#endif
    return quadros;
}

#ifdef _WIN32
namespace {
// Número em hexadecimal sem alocar memória, para o relatório de um sinal.
void escrever_hex_para_sinal(int descritor, unsigned long long valor) {
    char digitos[16];
    int n = 0;
    do {
        digitos[15 - n] = "0123456789abcdef"[valor & 0xf];
        valor >>= 4;
        ++n;
    } while (valor != 0 && n < 16);
    escrever_para_sinal(descritor, std::string_view(digitos + 16 - n, static_cast<std::size_t>(n)));
}
}  // namespace
#endif

std::vector<int> sinais_fatais() {
    return {SIGSEGV, SIGABRT, SIGFPE, SIGILL
#ifdef SIGBUS
            ,
            SIGBUS
#endif
    };
}

void instalar_tratador_de_falhas(void (*tratador)(int)) {
#ifndef _WIN32
    // A primeira chamada do backtrace carrega o desenrolador da libgcc com
    // dlopen (e malloc): feita aqui, a do tratador só percorre a pilha.
    void* um[1];
    backtrace(um, 1);
    struct sigaction acao {};
    acao.sa_handler = tratador;
    sigemptyset(&acao.sa_mask);
    // RESETHAND: outra falha dentro do tratador já mata com a ação padrão, sem
    // laço. NODEFER: o sinal levantado no fim do tratador é entregue na hora.
    acao.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : sinais_fatais()) sigaction(s, &acao, nullptr);
#else
    // O CRT do Windows já devolve a ação padrão antes de chamar o tratador.
    for (int s : sinais_fatais()) std::signal(s, tratador);
#endif
}

int abrir_para_sinal(const char* nome) {
#ifdef _WIN32
    return _open(nome, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(nome, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
}

void escrever_para_sinal(int descritor, std::string_view texto) {
    while (!texto.empty()) {
#ifdef _WIN32
        int n = _write(descritor, texto.data(), static_cast<unsigned>(texto.size()));
#else
        ssize_t n = ::write(descritor, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) return;
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
}

void fechar_para_sinal(int descritor) {
#ifdef _WIN32
    _close(descritor);
#else
    ::close(descritor);
#endif
}

void escrever_pilha_para_sinal(int descritor, int pular) {
#ifndef _WIN32
    void* enderecos[128];
    int n = backtrace(enderecos, 128);
    // O quadro 0 é esta própria função. backtrace_symbols_fd escreve direto no
    // descritor, sem o malloc do backtrace_symbols; um quadro por vez dá a ordem.
    for (int i = n - 1; i >= 1 + pular; --i) {
        escrever_para_sinal(descritor, "  ");
        backtrace_symbols_fd(&enderecos[i], 1, descritor);
    }
#else
    // Como pilha_de_chamadas, sem o dbghelp (aloca e tem trava própria):
    // módulo e deslocamento, que o addr2line resolve depois.
    void* enderecos[62];
    USHORT n = CaptureStackBackTrace(static_cast<DWORD>(1 + pular), 62, enderecos, nullptr);
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
        auto endereco = reinterpret_cast<DWORD64>(enderecos[i]);
        if (endereco == 0) continue;
        escrever_para_sinal(descritor, "  ");
        HMODULE modulo = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(enderecos[i]), &modulo)) {
            wchar_t caminho[MAX_PATH];
            DWORD tam = GetModuleFileNameW(modulo, caminho, MAX_PATH);
            DWORD inicio = tam;
            while (inicio > 0 && caminho[inicio - 1] != L'\\' && caminho[inicio - 1] != L'/') --inicio;
            char nome[MAX_PATH * 3];
            int m = WideCharToMultiByte(CP_UTF8, 0, caminho + inicio, static_cast<int>(tam - inicio), nome,
                                        static_cast<int>(sizeof nome), nullptr, nullptr);
            escrever_para_sinal(descritor, std::string_view(nome, m > 0 ? static_cast<std::size_t>(m) : 0));
            escrever_para_sinal(descritor, "+0x");
            escrever_hex_para_sinal(descritor, endereco - reinterpret_cast<DWORD64>(modulo));
        } else {
            escrever_para_sinal(descritor, "?");
        }
        escrever_para_sinal(descritor, " [0x");
        escrever_hex_para_sinal(descritor, endereco);
        escrever_para_sinal(descritor, "]\n");
    }
#endif
}

void morrer_pelo_sinal(int sinal) {
#ifndef _WIN32
    // Ação padrão e o sinal livre: quem esperava o processo vê a morte pelo
    // sinal (e o núcleo, quando habilitado).
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    sigaction(sinal, &padrao, nullptr);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sinal);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
#else
    std::signal(sinal, SIG_DFL);
#endif
    std::raise(sinal);
    std::_Exit(128 + sinal);
}

#ifndef _WIN32
namespace {
std::atomic<void (*)()> g_ao_perder_a_tela{nullptr};

// Tratador de erro de E/S do Xlib. O Display fica opaco: o jogo não inclui
// o Xlib, só acha o que o SDL já carregou.
extern "C" int ao_erro_de_es_do_x(void*) {
    if (auto acao = g_ao_perder_a_tela.load()) acao();
    std::_Exit(1);
}

extern "C" void ignorar_cano_quebrado(int) {}
}  // namespace
#endif

void ao_perder_a_tela(void (*acao)()) {
#ifndef _WIN32
    // Só quando o SDL usa o X11: ele já carregou o Xlib (RTLD_NOLOAD não carrega nada).
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using TratadorEs = int (*)(void*);
    using DefinirTratador = TratadorEs (*)(TratadorEs);
    if (auto definir = reinterpret_cast<DefinirTratador>(dlsym(x11, "XSetIOErrorHandler"))) {
        g_ao_perder_a_tela = acao;
        definir(ao_erro_de_es_do_x);
        // Uma escrita no X com o servidor já fora levanta SIGPIPE, que mataria
        // o jogo antes do tratador acima. Com um tratador vazio (e não SIG_IGN,
        // que os programas abertos pelo jogo herdariam), a escrita só falha, e
        // o Xlib chama o tratador de E/S.
        struct sigaction cano {};
        cano.sa_handler = ignorar_cano_quebrado;
        sigemptyset(&cano.sa_mask);
        cano.sa_flags = SA_RESTART;
        sigaction(SIGPIPE, &cano, nullptr);
    }
    // Solta só a referência tomada aqui; o SDL continua com a dele.
    dlclose(x11);
#else
    (void)acao;
#endif
}

std::string ler_ambiente(const char* nome) {
#ifdef _WIN32
    // _wgetenv: o valor em UTF-16, sem perder acentos do nome do usuário.
    const wchar_t* v = _wgetenv(para_utf16(nome).c_str());
    return v ? para_utf8(v) : std::string();
#else
    const char* v = std::getenv(nome);
    return v ? std::string(v) : std::string();
#endif
}

std::string data_hora_local(std::time_t quando) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &quando);
#else
    localtime_r(&quando, &local);
#endif
    std::string texto(32, '\0');
    texto.resize(std::strftime(texto.data(), texto.size(), "%Y-%m-%d %H:%M:%S", &local));
    return texto;
}

std::filesystem::path caminho_utf8(const std::string& texto) {
#ifdef _WIN32
    return std::filesystem::path(para_utf16(texto));
#else
    return std::filesystem::path(texto);
#endif
}

void preparar_console() {
#ifdef _WIN32
    // O executável é de janela: aberto de um console (cmd) sem redirecionar a
    // saída, ele se liga ao console de quem o abriu para a fala no console aparecer.
    HANDLE saida = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((saida == nullptr || saida == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE* f = nullptr;
        freopen_s(&f, "CONOUT$", "w", stdout);
        freopen_s(&f, "CONOUT$", "w", stderr);
    }
    SetConsoleOutputCP(CP_UTF8);
#endif
}

std::string descricao_sinal(int sinal) {
#ifdef _WIN32
    switch (sinal) {
        case SIGSEGV: return "Segmentation fault";
        case SIGABRT: return "Aborted";
        case SIGFPE: return "Floating point exception";
        case SIGILL: return "Illegal instruction";
        default: return "Signal " + std::to_string(sinal);
    }
#else
    return strsignal(sinal);
#endif
}

std::string arquivo_de_fonte(const std::string& familia, bool negrito) {
    std::string arquivo;
#ifdef _WIN32
    // O registro liga "Arial Bold (TrueType)" a "arialbd.ttf"; o nome é
    // relativo à pasta de fontes do Windows, ou absoluto (fontes do usuário).
    std::wstring pasta(MAX_PATH, L'\0');
    pasta.resize(GetWindowsDirectoryW(pasta.data(), MAX_PATH));
    std::filesystem::path fontes = std::filesystem::path(pasta) / L"Fonts";
    std::wstring procurado = para_utf16(familia) + (negrito ? L" Bold" : L"") + L" (TrueType)";
    for (HKEY raiz : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        wchar_t valor[MAX_PATH];
        DWORD tam = sizeof valor;
        if (RegGetValueW(raiz, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", procurado.c_str(),
                         RRF_RT_REG_SZ, nullptr, valor, &tam) == ERROR_SUCCESS) {
            std::filesystem::path p(valor);
            if (p.is_relative()) p = fontes / p;
            std::error_code ec;
            if (std::filesystem::exists(p, ec)) return para_utf8(p.wstring());
        }
    }
    // Sem registro: os nomes de arquivo de sempre das duas famílias do jogo.
    const wchar_t* padrao = nullptr;
    if (familia == "Arial") padrao = negrito ? L"arialbd.ttf" : L"arial.ttf";
    if (familia == "Consolas") padrao = negrito ? L"consolab.ttf" : L"consola.ttf";
    if (padrao) {
        std::error_code ec;
        if (std::filesystem::exists(fontes / padrao, ec)) arquivo = para_utf8((fontes / padrao).wstring());
    }
#else
    // Arial cai na Liberation Sans, Consolas na Liberation Mono.
    if (FcInit()) {
        FcPattern* padrao = FcPatternCreate();
        FcPatternAddString(padrao, FC_FAMILY, reinterpret_cast<const FcChar8*>(familia.c_str()));
        FcPatternAddInteger(padrao, FC_WEIGHT, negrito ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddString(padrao, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
        FcConfigSubstitute(nullptr, padrao, FcMatchPattern);
        FcDefaultSubstitute(padrao);
        FcResult resultado;
        FcPattern* achado = FcFontMatch(nullptr, padrao, &resultado);
        if (achado) {
            FcChar8* caminho = nullptr;
            if (FcPatternGetString(achado, FC_FILE, 0, &caminho) == FcResultMatch && caminho)
                arquivo = reinterpret_cast<const char*>(caminho);
            FcPatternDestroy(achado);
        }
        FcPatternDestroy(padrao);
    }
#endif
    return arquivo;
}
