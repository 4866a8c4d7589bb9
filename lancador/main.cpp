#include "lancador/lancador.h"
#include "core/plataforma.h"

// No Windows o SDL entra pelo WinMain e chama esta main (vira SDL_main).
#include <SDL_main.h>

// A linha de comando não é lida.
int main(int, char**) {
    preparar_console();
    // O jogo termina pela volta de main: a mídia já fechou e as threads de
    // segundo plano já pararam (executar_lancador), os destrutores globais rodam.
    return executar_lancador();
}
