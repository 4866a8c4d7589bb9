#pragma once
// Parâmetros de uma missão, entregues à partida pela tela de missões.
// Ter um registro destes é o que faz da partida uma missão.

#include <optional>
#include <string>

struct ParamsMissao {
    std::optional<int> objetivo_coleta;    // itens a coletar (0 quando falta)
    std::optional<std::string> nome_item;  // o item da missão
    std::optional<std::string> tipo_mapa;  // layout do mapa ("normal" quando falta)
    bool chefe = false;                    // missão do chefe: chefe na cabana, loja trancada
    std::optional<int> vida_chefe;         // vida do chefe (VIDA_CHEFE_PADRAO quando falta)
    bool cura_ativa = false;               // abates podem largar "Kit Médico"
    // Modo acolhedor: a meta dita no começo no lugar do anúncio da ronda, e
    // como os itens são contados no status ("amostras químicas").
    std::optional<std::string> meta_falada = std::nullopt;
    std::optional<std::string> itens_falados = std::nullopt;
};
