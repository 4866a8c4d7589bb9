// Quanto um quadro do jogo passa dentro da biblioteca de fala: a cada quadro
// (60 por segundo) cancelar e falar, como o menu faz a cada seta, com o tempo
// de cada par medido; no fim, testIfRunning e a espera que o jogo faz ao sair,
// que também têm prazo. O teste de fumaça roda isto com um leitor pendurado.
//
// Uso: quadros_fala <DLL de fala> [quadros] [limite em ms]
// Sai com 1 quando algum quadro passou do limite (padrão 100 ms) dentro dela,
// ou quando testIfRunning ou a espera da saída passaram do prazo deles.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using FnCancelar = unsigned long(__stdcall*)();
using FnFalar = unsigned long(__stdcall*)(const wchar_t*);
using FnEsperar = int (*)(int);

// GetProcAddress devolve um FARPROC; o void* no meio evita o aviso de tipos.
template <class F>
F simbolo(HMODULE bib, const char* nome) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(bib, nome)));
}

double agora_ms() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const int quadros = argc > 2 ? std::stoi(argv[2]) : 180;
    const double limite = argc > 3 ? std::stod(argv[3]) : 100.0;
    HMODULE bib = LoadLibraryW(argv[1]);
    if (!bib) return 3;
    auto cancelar = simbolo<FnCancelar>(bib, "nvdaController_cancelSpeech");
    auto falar = simbolo<FnFalar>(bib, "nvdaController_speakText");
    auto esperar = simbolo<FnEsperar>(bib, "fala_nvda_esperar_fila");
    auto testar = simbolo<FnCancelar>(bib, "nvdaController_testIfRunning");
    if (!cancelar || !falar || !esperar || !testar) return 4;

    double maior = 0, soma = 0;
    const double inicio = agora_ms();
    for (int i = 0; i < quadros; ++i) {
        const std::wstring texto = L"Quadro " + std::to_wstring(i) + L", ação";
        const double t0 = agora_ms();
        cancelar();
        falar(texto.c_str());
        const double gasto = agora_ms() - t0;
        maior = std::max(maior, gasto);
        soma += gasto;
        // O próximo quadro no seu horário, como o relógio do jogo.
        const double proximo = inicio + (i + 1) * 1000.0 / 60.0;
        const double resta = proximo - agora_ms();
        if (resta > 0) Sleep(static_cast<DWORD>(resta));
    }
    double t0 = agora_ms();
    const unsigned long teste = testar();
    const double tempo_teste = agora_ms() - t0;
    t0 = agora_ms();
    const int espera = esperar(500);
    const double saida = agora_ms() - t0;
    std::printf("quadros: %d; dentro da biblioteca: maior %.2f ms, média %.3f ms; testIfRunning: %lu em %.0f ms;"
                " espera da saída: %.0f ms (%d)\n",
                quadros, maior, soma / quadros, teste, tempo_teste, saida, espera);
    std::fflush(stdout);
    // Sem destrutores: as threads da biblioteca podem estar presas no leitor.
    _exit(maior <= limite && tempo_teste <= 3000 && saida <= 1000 ? 0 : 1);
}
