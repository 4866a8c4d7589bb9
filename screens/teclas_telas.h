#pragma once
// As teclas de todas as telas, lidas das tabelas que os tratadores delas
// despacham: o que o manual confere e os testes pressionam.

#include "core/ajuda_teclas.h"

#include <string>
#include <vector>

// Todas as telas, na ordem do manual.
const std::vector<AjudaTela>& teclas_por_tela();

// As teclas da tela; lista vazia para um nome que não está na tabela.
const std::vector<TeclaAjuda>& teclas_da_tela(const std::string& tela);
// A ajuda da tela pelo nome; vazio para uma tela desconhecida.
std::string texto_ajuda(const std::string& tela);
// Fala a ajuda da tela pelo nome (interrompendo).
void falar_ajuda(const std::string& tela);
