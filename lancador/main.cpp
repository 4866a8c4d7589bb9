#include "lancador/lancador.h"
#include "core/plataforma.h"

// No Windows o SDL entra pelo WinMain e chama esta main (vira SDL_main).
#include <SDL_main.h>

// A linha de comando não é lida.
int main(int, char**) {
    preparar_console();
    // Sem destrutores globais também na volta por falha (ver encerrar_processo).
    encerrar_processo(executar_lancador());
}
