#pragma once
// O menu principal: introdução, música, as oito opções e os atalhos de volume.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "match/partida.h"

#include <string>
#include <vector>

// As oito opções, na ordem em que aparecem.
extern const std::vector<std::string> OPCOES_MENU_PRINCIPAL;

// Texto da ajuda do F1.
extern const std::string AJUDA_MENU_PRINCIPAL;

// As teclas do menu, como a ajuda as diz.
AjudaTela ajuda_menu_principal();

// Roda o menu até "Sair" ou a janela fechar; salva as configurações nos dois casos.
// Partida, tutorial e missões jogam na partida dada.
void menu_principal(Tela& tela, Relogio& relogio, Partida& partida);
