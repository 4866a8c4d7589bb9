#pragma once
// A Loja dos Patos: os itens exclusivos do clube, comprados com as moedas VRT
// da conta e equipados. Só mexe nas configurações locais; nenhum servidor.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "player/itens_exclusivos.h"

#include <string>

// As teclas da loja, como a ajuda as diz.
AjudaTela ajuda_loja_patos();

// A loja; volta quando o jogador sai. Thread principal.
void abrir_loja_patos(Tela& tela, Relogio& relogio);

namespace loja_patos {

// Cria loja_patos_itens (vazia) e skin_pato_equipada ("padrao") quando faltam.
void _garantir_estado_loja();
// kdx_vrt_coins como número inteiro: real truncado, texto de um inteiro lido
// como ele; qualquer outra coisa vale 0.
long long _saldo_vrt();
// O id está em loja_patos_itens?
bool _ja_possui(const std::string& produto_id);
// Enter num item: equipa o que já é seu, ou compra e equipa; fala o resultado.
void _comprar_ou_equipar(const ProdutoExclusivo& produto);

// Fala de um item ao chegar nele.
std::string fala_item(const ProdutoExclusivo& produto);
// Linha de informação sob o título.
std::string linha_informacao();
// Linha de um item na lista.
std::string linha_item(const ProdutoExclusivo& produto, bool selecionado);

}  // namespace loja_patos
