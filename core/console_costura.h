#pragma once
// Costura de teste do console (ver core/costura.h).

#include "core/console.h"
#include "core/costura.h"

#include <functional>
#include <string>

namespace costura {

using FuncaoOuvinteConsole = std::function<void(const std::string& linha)>;

// Recebe cada linha escrita no console, além da saída padrão.
struct OuvinteConsole {
    explicit OuvinteConsole(FuncaoOuvinteConsole ouvinte);
    Troca<FuncaoOuvinteConsole> troca;
};

}  // namespace costura
