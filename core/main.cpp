#include "core/lancador.h"

// A linha de comando não é lida.
int main() { return executar_lancador(); }
