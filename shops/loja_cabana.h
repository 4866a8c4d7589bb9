#pragma once
// A cabana do Kaspel: a sala 20 × 20 dentro da partida, as histórias e a vitrine.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "player/player.h"

#include <string>
#include <vector>

// Um produto da vitrine.
struct ProdutoLoja {
    std::string nome;
    int preco = 0;
    std::string chave;  // "municao", "vida", "apito" ou "bota_pantano"
};

// Um personagem da sala, parado na sua célula.
struct NpcLoja {
    std::string nome;
    int x = 0;
    int y = 0;
    std::string historia;
};

// Os quatro produtos, na ordem da vitrine.
extern const std::vector<ProdutoLoja> PRODUTOS_LOJA;
// Os cinco personagens, na ordem em que falam.
extern const std::vector<NpcLoja> NPCS_LOJA;

// Início do jogo, antes dos sons do mapa: moeda, erro e o passo na madeira.
void carregar_sons_loja();
// Descarta os sons da cabana (fim do jogo e testes).
void descarregar_sons_loja();

// As teclas da cabana, como a ajuda as diz.
AjudaTela ajuda_cabana();

// Roda a cabana até o jogador sair (Shift+Enter ou fechar a janela, que é
// consumido aqui). Muda pontos, munição e vida do jogador; salva as configurações.
void abrir_menu(Tela& tela, Jogador& jogador);
