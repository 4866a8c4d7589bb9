#pragma once
// O menu falado: uma lista de entradas percorrida com as setas, cada uma
// falada ao chegar nela, que roda no laço de tela (core/laco_tela.h). As
// teclas vêm da tabela da tela (core/teclas_tela.h): as linhas padrão do menu
// (setas, Enter, Escape) saem de `menu_falado::` e a tela junta as suas.

#include "core/laco_tela.h"
#include "core/teclas_tela.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct MenuFalado;

// Um menu falado aberto: o que as linhas da tabela recebem.
struct MenuAberto {
    const MenuFalado& menu;
    Tela& tela;
    Relogio& relogio;
    int selecionado = 0;
};
using TeclasMenu = TabelaTeclas<MenuAberto>;

// Descrição de um menu falado: entradas, falas e o que cada tecla faz.
// A seleção começa em 0 a cada abertura e não é lembrada.
struct MenuFalado {
    std::vector<std::string> entradas;
    // Falada ao entrar (interrompendo); vazia: nada, a tela já falou.
    std::string saudacao;
    // Enfileirada depois da saudação; ausente usa a fala da primeira entrada,
    // vazia não fala nada.
    std::optional<std::string> fala_inicial;
    // Fala de uma entrada ao chegar nela; vazia usa o próprio texto.
    std::function<std::string(int)> fala_da_entrada;
    // Desenha o quadro (sem apresentar).
    std::function<void(const Tela&, int selecionado)> desenhar;
    // false: as setas param nas pontas em vez de dar a volta.
    bool circular = true;
    // Parando nas pontas: fala no lugar do movimento (delta -1 no começo, +1
    // no fim). Vazio: a seta toca `mover` e diz de novo a entrada da ponta.
    std::function<void(int delta)> na_ponta;
    // false: Enter não toca `confirmar` (a galeria de sons toca o som escolhido).
    bool som_ao_confirmar = true;
    // Enter na entrada selecionada, depois do som `confirmar`. Cada tratador
    // responde ao laço de tela como os de `Entrada` (core/laco_tela.h).
    std::function<Resposta(Tela&, Relogio&, int selecionado)> ao_confirmar;
    // Escape.
    std::function<Resposta()> ao_escape;
    // Janela fechada; o menu sai depois de chamá-lo.
    std::function<void()> ao_fechar;
    // As teclas do menu (não nulo). Uma tecla fora da tabela não faz nada.
    const TeclasMenu* teclas = nullptr;
};

// Roda o menu falado no laço de tela, a 30 quadros por segundo, até uma saída.
void rodar_menu_falado(Tela& tela, Relogio& relogio, const MenuFalado& menu);

// Nova seleção ao mover `delta` a partir de `atual`, dando a volta nas pontas.
int selecao_circular(int atual, int delta, int total);

// As linhas padrão do menu; a tela diz o nome e o que elas fazem nela.
namespace menu_falado {
inline constexpr const char* SETAS = "Setas para cima e para baixo";
// Cima e baixo: move a seleção e fala a entrada.
LinhaTecla<MenuAberto> setas(std::string acao, std::string tecla = SETAS);
// Enter: `confirmar` e ao_confirmar.
LinhaTecla<MenuAberto> enter(std::string acao);
// Escape: ao_escape.
LinhaTecla<MenuAberto> escape(std::string acao);
}  // namespace menu_falado
