#pragma once
// Costuras de teste do login do clube (ver core/costura.h).

#include "core/costura.h"

#include <functional>
#include <string>

namespace costura {

// O login vai a este endereço no lugar do da compilação.
struct UrlLogin {
    explicit UrlLogin(std::string url);
    Troca<std::string> troca;
};

using FuncaoNavegador = std::function<bool(const std::string& url)>;

// A página de login abre por esta função no lugar do navegador padrão.
struct Navegador {
    explicit Navegador(FuncaoNavegador abrir);
    Troca<FuncaoNavegador> troca;
};

}  // namespace costura
