/*
 * Holds the catalogue of exclusive items, maps the equipped one to its gameplay modifiers and
 * records purchases in the configuration. Names come from the table, but modifiers come from a
 * separate chain of comparisons on the same ids. A purchase becomes a JSON entry, joins the stored
 * history and, through registrar_compra_local, is followed by a call to salvar.
 */
#include "player/itens_exclusivos.h"

#include "core/plataforma.h"

// The benefit texts only describe: the effects are set in obter_modificadores_item, so a change to
// an id or a benefit has to be made in both places.
const std::vector<ProdutoExclusivo> PRODUTOS_EXCLUSIVOS{
    {"pena_bronze", "Pena de Bronze", 1, "Visual exclusivo de entrada para seu pato.", "Mais 5 por cento de pontuação."},
    {"lagoa_prata", "Lagoa de Prata", 3, "Brilho metálico com estilo clássico.", "Mais 1 bala por pente."},
    {"pato_rubi", "Pato Rubi", 5, "Skin vermelha intensa para partidas especiais.", "Mais 1 ponto de vida máxima."},
    {"eco_sonar", "Eco Sonar", 7, "Pacote visual inspirado nos radares do jogo.",
     "Radar avisa inimigos com mais antecedência."},
    {"guardiao_do_brejo", "Guardião do Brejo", 9, "Tema raro para jogadores dedicados.",
     "Absorve o primeiro dano da partida."},
    {"unicornio_negro", "Unicórnio Negro", 12, "Visual sombrio inspirado no boss.",
     "Apito dura mais e dano contra boss aumenta."},
    {"lenda_vrt", "Lenda VRT", 15, "Item máximo da loja exclusiva.", "Pacote completo com bônus gerais."},
};

std::string nome_do_item_exclusivo(const std::string& item_id) {
    for (const ProdutoExclusivo& p : PRODUTOS_EXCLUSIVOS) {
        if (p.id == item_id) return p.nome;
    }
    // "padrao" is what modificadores_equipados assumes when no item is configured, hence "nenhum";
    // an unknown id is returned as it came.
    return item_id == "padrao" ? "nenhum" : item_id;
}

// At most one branch applies, so items do not add up; "padrao" and unknown ids keep the defaults
// of ModificadoresItem.
ModificadoresItem obter_modificadores_item(const std::string& item_id) {
    ModificadoresItem m;
    if (item_id == "pena_bronze") {
        m.multiplicador_pontos = 1.05;
    } else if (item_id == "lagoa_prata") {
        m.bonus_municao = 1;
    } else if (item_id == "pato_rubi") {
        m.bonus_vida = 1;
    } else if (item_id == "eco_sonar") {
        m.distancia_alerta = 5;
    } else if (item_id == "guardiao_do_brejo") {
        m.escudo_inicial = 1;
    } else if (item_id == "unicornio_negro") {
        m.bonus_atordoamento_apito = 25;
        m.bonus_dano_chefe = 1;
    } else if (item_id == "lenda_vrt") {
        m.multiplicador_pontos = 1.1;
        m.bonus_municao = 2;
        m.bonus_vida = 1;
        m.distancia_alerta = 6;
        m.escudo_inicial = 1;
        m.bonus_atordoamento_apito = 35;
        m.bonus_dano_chefe = 1;
    }
    return m;
}

ModificadoresItem modificadores_equipados(const Config& cfg) {
    return obter_modificadores_item(cfg.ler_texto("skin_pato_equipada", "padrao"));
}

ordered_json entrada_historico_compra(const ProdutoExclusivo& produto, long long saldo_anterior,
                                      long long saldo_atual, std::time_t quando) {
    // Balances are written as given, not computed from the price: for a purchase at 3 from a
    // balance of 10, the caller passes 10 and 7.
    ordered_json entrada = ordered_json::object();
    entrada["data"] = data_hora_local(quando);
    entrada["tipo"] = "Compra VRT";
    entrada["produto"] = produto.nome;
    entrada["produto_id"] = produto.id;
    entrada["valor_vrt"] = produto.preco_vrt;
    entrada["saldo_anterior"] = saldo_anterior;
    entrada["saldo_atual"] = saldo_atual;
    return entrada;
}

void registrar_compra(Config& cfg, const ProdutoExclusivo& produto, long long saldo_anterior, long long saldo_atual,
                      std::time_t quando) {
    ordered_json historico = cfg.ler("loja_patos_historico", ordered_json::array());
    // Um histórico que não é lista não tem o que preservar: recomeça como lista.
    if (!historico.is_array()) historico = ordered_json::array();
    historico.push_back(entrada_historico_compra(produto, saldo_anterior, saldo_atual, quando));
    // The entry was appended to a local value, so the stored history changes only here; calling
    // salvar is left to the caller.
    cfg.definir("loja_patos_historico", std::move(historico));
}

void registrar_compra_local(const ProdutoExclusivo& produto, long long saldo_anterior, long long saldo_atual) {
    registrar_compra(config, produto, saldo_anterior, saldo_atual, std::time(nullptr));
    salvar();
}
