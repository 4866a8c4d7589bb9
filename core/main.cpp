#include "core/lancador.h"
#include "core/plataforma.h"

// A linha de comando não é lida.
int main() {
    preparar_console();
    return executar_lancador();
}
