#pragma once
// O menu falado que as telas de lista compartilham e a entrada de texto. O
// menu mora no núcleo (core/menu_falado.h), porque a Loja dos Patos, abaixo
// das telas, também roda nele.

#include "core/ajuda_teclas.h"
#include "core/menu_falado.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <cstddef>
#include <string>

// As teclas da entrada de texto, como a ajuda as diz.
AjudaTela ajuda_entrada_texto();

// Lê uma linha de texto; "" quando cancelada ou confirmada vazia. Sem aparar.
std::string entrar_texto(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo = 40);
// Como entrar_texto, mas mascarada: nunca mostra nem fala os caracteres.
std::string entrar_senha(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo = 40);
namespace ui_utils {
// O que uma tecla acrescenta a uma entrada com `digitados` de `maximo`
// caracteres: o texto dela, cortado no que cabe, quando é todo imprimível;
// vazio quando nada entra.
std::string _filtrar_digitado(const std::string& digitado, std::size_t digitados, std::size_t maximo);
// A base das duas.
std::string _entrar_texto_base(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo, bool mascarado);
}  // namespace ui_utils
