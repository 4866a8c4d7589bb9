#include "core/json.h"

#include <stdexcept>

nlohmann::ordered_json ler_json(std::string_view texto, bool excecoes) {
    using ordered_json = nlohmann::ordered_json;
    bool fundo_demais = false;
    // O leitor da nlohmann não é recursivo; deixar de guardar os níveis
    // fundos demais já evita montar o valor que estouraria a pilha depois.
    // `profundidade` é quantos objetos e listas envolvem o evento.
    auto vigia = [&fundo_demais](int profundidade, ordered_json::parse_event_t evento, ordered_json&) {
        const bool abre = evento == ordered_json::parse_event_t::object_start ||
                          evento == ordered_json::parse_event_t::array_start;
        if (abre && profundidade >= PROFUNDIDADE_MAXIMA_JSON) fundo_demais = true;
        return !fundo_demais;
    };
    ordered_json valor = ordered_json::parse(texto, vigia, excecoes);
    if (!fundo_demais) return valor;
    if (excecoes) {
        throw std::runtime_error("JSON com mais de " + std::to_string(PROFUNDIDADE_MAXIMA_JSON) + " níveis");
    }
    return ordered_json(ordered_json::value_t::discarded);
}
