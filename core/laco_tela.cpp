#include "core/laco_tela.h"

#include "core/fala.h"

#include <SDL.h>

#include <deque>

namespace {
// O lote corrente: os eventos tirados da fila do SDL e ainda não tratados. Fica
// aqui, e não na tela, para que um submenu aberto no meio do lote receba o resto.
std::deque<SDL_Event> g_lote;
bool g_redesenhar = true;
// A última tecla pressionada era uma repetição: o texto que vem dela não conta.
bool g_texto_repetido = false;

void encher_lote() {
    SDL_PumpEvents();
    SDL_Event evs[64];
    int n;
    while ((n = SDL_PeepEvents(evs, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        g_lote.insert(g_lote.end(), evs, evs + n);
}

bool janela_pede_desenho(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

// Tecla que gera texto quando apertada: um caractere imprimível ou um número
// do teclado numérico. Setas, Shift, F1 e companhia não geram.
bool gera_texto(const SDL_Keysym& k) {
    if (k.scancode >= SDL_SCANCODE_KP_DIVIDE && k.scancode <= SDL_SCANCODE_KP_PERIOD)
        return k.scancode != SDL_SCANCODE_KP_ENTER;
    return (k.sym & SDLK_SCANCODE_MASK) == 0 && k.sym >= SDLK_SPACE && k.sym != SDLK_DELETE;
}

// F3, F4 e F5 sem Alt nem a tecla do sistema: o histórico de falas responde e a
// tecla não segue para a tela. Nenhuma tela dá sentido a elas, nenhum leitor
// de tela as toma sem o seu modificador, e elas não geram texto.
bool tecla_do_historico(const SDL_KeyboardEvent& t) {
    if (t.keysym.mod & (KMOD_ALT | KMOD_GUI)) return false;
    switch (t.keysym.sym) {
        case TECLA_REPETIR_FALA:
            repetir_ultima_fala();
            return true;
        case TECLA_FALA_ANTERIOR:
            percorrer_historico(-1);
            return true;
        case TECLA_FALA_SEGUINTE:
            percorrer_historico(1);
            return true;
        default:
            return false;
    }
}

// Um evento do lote, entregue ao tratador da tela quando ela tem um.
Resposta tratar_um(const SDL_Event& e, const Entrada& entrada) {
    switch (e.type) {
        case SDL_QUIT:
            return entrada.fechar ? entrada.fechar() : Resposta::sair;
        case SDL_KEYDOWN:
            // Segurar uma tecla não repete a ação, nem o texto dela. Só a
            // repetição de uma tecla de texto traz texto repetido: o que chega
            // depois de um Shift ou uma seta segurados (um método de entrada,
            // texto injetado) é texto novo.
            g_texto_repetido = e.key.repeat != 0 && gera_texto(e.key.keysym);
            if (e.key.repeat || (entrada.historico && tecla_do_historico(e.key)) || !entrada.tecla)
                return Resposta::continuar;
            pedir_redesenho();
            return entrada.tecla(e.key);
        case SDL_TEXTINPUT:
            if (g_texto_repetido) {
                g_texto_repetido = false;
                return Resposta::continuar;
            }
            if (!entrada.texto) return Resposta::continuar;
            pedir_redesenho();
            return entrada.texto(e.text.text);
        case SDL_WINDOWEVENT:
            if (janela_pede_desenho(e.window)) pedir_redesenho();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) g_texto_repetido = false;
            return Resposta::continuar;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            pedir_redesenho();
            return Resposta::continuar;
        default:
            return Resposta::continuar;
    }
}

void desenhar_se_preciso(const Tela& tela, const LacoTela& laco) {
    if (!g_redesenhar || !laco.desenhar) return;
    g_redesenhar = false;
    laco.desenhar(tela);
    apresentar(tela);
}
}  // namespace

void pedir_redesenho() { g_redesenhar = true; }

void descartar_teclas_pendentes() {
    std::erase_if(g_lote, [](const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT; });
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_KEYDOWN);
    SDL_FlushEvent(SDL_TEXTINPUT);
}

Resposta tratar_eventos(const Entrada& entrada) {
    if (g_lote.empty()) encher_lote();
    bool sair_no_fim = false;
    while (!g_lote.empty()) {
        SDL_Event e = g_lote.front();
        g_lote.pop_front();
        Resposta r = tratar_um(e, entrada);
        if (r == Resposta::sair) {
            g_lote.clear();
            return r;
        }
        if (r == Resposta::sair_no_fim_do_lote) sair_no_fim = true;
    }
    return sair_no_fim ? Resposta::sair_no_fim_do_lote : Resposta::continuar;
}

void rodar_tela(Tela& tela, Relogio& relogio, const LacoTela& laco) {
    pedir_redesenho();
    while (true) {
        if (!laco.entrada_no_quadro && tratar_eventos(laco.entrada) != Resposta::continuar) break;
        if (laco.entrada_no_quadro || relogio.falta(laco.fps) == 0) {
            // Com a entrada no quadro, a marca dorme até o prazo; senão o prazo já venceu.
            uint32_t dt = relogio.marcar_quadro(laco.fps);
            if (laco.quadro && laco.quadro(dt) != Resposta::continuar) break;
        }
        desenhar_se_preciso(tela, laco);
        if (!laco.entrada_no_quadro) {
            uint32_t falta = relogio.falta(laco.fps);
            if (falta > 0) esperar_evento_ms(falta);
        }
    }
    // A tela de baixo volta a aparecer.
    pedir_redesenho();
}
