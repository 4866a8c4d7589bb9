#include "core/teclas_tela.h"

bool atalho_atende(const Atalho& atalho, SDL_Keycode tecla, Uint16 mod) {
    if (atalho.tecla != tecla) return false;
    // Cada grupo exigido vale por qualquer um dos lados (Control esquerdo ou direito).
    for (Uint16 grupo : {Uint16(KMOD_CTRL), Uint16(KMOD_SHIFT), Uint16(KMOD_ALT)}) {
        if ((atalho.exige & grupo) && !(mod & grupo)) return false;
    }
    return true;
}
