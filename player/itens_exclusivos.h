#pragma once
// Catálogo dos itens exclusivos do clube, seus modificadores e o histórico de compras.

#include "core/config.h"

#include <ctime>
#include <string>
#include <vector>

// Uma linha do catálogo.
struct ProdutoExclusivo {
    std::string id;
    std::string nome;
    int preco_vrt = 0;
    std::string descricao;
    std::string efeito;
};

// Os sete itens, na ordem em que a loja do clube os mostra.
extern const std::vector<ProdutoExclusivo> PRODUTOS_EXCLUSIVOS;

// Modo acolhedor: o nome do item no catálogo; "nenhum" para "padrao" e o
// próprio id para um que o catálogo não tem.
std::string nome_do_item_exclusivo(const std::string& item_id);

// Os modificadores do item equipado; os valores iniciais são os de "padrao".
struct ModificadoresItem {
    double multiplicador_pontos = 1.0;
    int bonus_municao = 0;
    int bonus_vida = 0;
    int distancia_alerta = 3;
    int escudo_inicial = 0;
    int bonus_atordoamento_apito = 0;
    int bonus_dano_chefe = 0;

    bool operator==(const ModificadoresItem&) const = default;
};

// Um registro novo, do chamador, para o id; id vazio, desconhecido ou "padrao" dá o básico.
ModificadoresItem obter_modificadores_item(const std::string& item_id);
// Os modificadores do item equipado em skin_pato_equipada ("padrao" se ausente ou não for texto).
ModificadoresItem modificadores_equipados(const Config& cfg);

// A entrada do histórico de uma compra feita no instante `quando` (hora local).
ordered_json entrada_historico_compra(const ProdutoExclusivo& produto, long long saldo_anterior,
                                      long long saldo_atual, std::time_t quando);
// Acrescenta a entrada ao fim de loja_patos_historico em cfg, criando a lista quando falta.
void registrar_compra(Config& cfg, const ProdutoExclusivo& produto, long long saldo_anterior,
                      long long saldo_atual, std::time_t quando);
// Registra a compra agora no histórico de `config` e salva as configurações.
void registrar_compra_local(const ProdutoExclusivo& produto, long long saldo_anterior, long long saldo_atual);
