#pragma once
// O menu falado que as telas de lista compartilham e a entrada de texto.

#include "core/tela.h"
#include "core/tempo.h"

#include <SDL_events.h>

#include <functional>
#include <string>
#include <vector>

// O que uma tecla ou ação pede ao menu.
enum class ResultadoMenu { continuar, sair };

// Descrição de um menu falado: entradas, falas e o que cada tecla faz.
// A seleção começa em 0 a cada abertura e não é lembrada.
struct MenuFalado {
    std::vector<std::string> entradas;
    // Falada ao entrar (interrompendo).
    std::string saudacao;
    // Enfileirada depois da saudação; vazia usa a fala da primeira entrada.
    std::string fala_inicial;
    // Fala de uma entrada ao chegar nela; vazia usa o próprio texto.
    std::function<std::string(int)> fala_da_entrada;
    // Desenha o quadro (sem apresentar).
    std::function<void(const Tela&, int selecionado)> desenhar;
    // false: Enter não toca `confirmar` (a galeria de sons toca o som escolhido).
    bool som_ao_confirmar = true;
    // Enter na entrada selecionada, depois do som `confirmar`.
    std::function<ResultadoMenu(Tela&, Relogio&, int selecionado)> ao_confirmar;
    // Escape; vazio ignora a tecla.
    std::function<ResultadoMenu()> ao_escape;
    // Janela fechada; o menu sai depois de chamá-lo.
    std::function<void()> ao_fechar;
    // Nome da tela na tabela de teclas: com o modo acolhedor, F1 fala a ajuda
    // dela (e não chega a outra_tecla). Vazio: F1 segue como qualquer tecla.
    std::string ajuda;
    // Teclas próprias da tela (F1, Home/End, setas laterais...).
    std::function<ResultadoMenu(const SDL_KeyboardEvent&, int selecionado)> outra_tecla;
};

// Roda o menu falado no laço de tela, a 30 quadros por segundo, até uma saída.
void rodar_menu_falado(Tela& tela, Relogio& relogio, const MenuFalado& menu);

// Nova seleção ao mover `delta` a partir de `atual`, dando a volta nas pontas.
int selecao_circular(int atual, int delta, int total);


// Lê uma linha de texto; "" quando cancelada ou confirmada vazia. Sem aparar.
std::string entrar_texto(Tela& tela, Relogio& relogio, const std::string& prompt, int max_len = 40);
// Como entrar_texto, mas mascarada: nunca mostra nem fala os caracteres.
std::string entrar_senha(Tela& tela, Relogio& relogio, const std::string& prompt, int max_len = 40);
namespace ui_utils {
// O que uma tecla acrescenta a uma entrada com `digitados` de `maximo`
// caracteres: o texto dela, cortado no que cabe, quando é todo imprimível;
// vazio quando nada entra.
std::string _filtrar_digitado(const std::string& digitado, std::size_t digitados, std::size_t maximo);
// A base das duas.
std::string _entrar_texto_base(Tela& tela, Relogio& relogio, const std::string& prompt, int max_len, bool mascarado);
}  // namespace ui_utils
