#pragma once
// A tela de configurações: volumes, nome, intro, atualização, diagnóstico e
// a galeria de sons.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <string>
#include <vector>

// As opções, na ordem em que aparecem.
extern const std::vector<std::string> OPCOES_CONFIGURACOES;

// As teclas das configurações, como a ajuda as diz.
AjudaTela ajuda_configuracoes();

// Roda o menu até Escape, "Voltar" ou janela fechada; sempre salva ao sair.
void menu_configuracoes(Tela& tela, Relogio& relogio);
