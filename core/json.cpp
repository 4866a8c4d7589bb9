/*
 * Parses JSON under a nesting limit and reads integers out of loosely typed values. The two entry
 * points are independent: ler_json reports failure by exception or discarded value, while
 * inteiro_de_valor answers nullopt.
 */
#include "core/json.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

nlohmann::ordered_json ler_json(std::string_view texto, bool excecoes) {
    using ordered_json = nlohmann::ordered_json;
    bool fundo_demais = false;
    // O leitor da nlohmann não é recursivo; deixar de guardar os níveis
    // fundos demais já evita montar o valor que estouraria a pilha depois.
    // `profundidade` é quantos objetos e listas envolvem o evento.
    auto vigia = [&fundo_demais](int profundidade, ordered_json::parse_event_t evento, ordered_json&) {
        // The outermost container opens at depth 0, so 64 levels pass and the 65th, at depth 64,
        // sets the flag.
        const bool abre = evento == ordered_json::parse_event_t::object_start ||
                          evento == ordered_json::parse_event_t::array_start;
        if (abre && profundidade >= PROFUNDIDADE_MAXIMA_JSON) fundo_demais = true;
        return !fundo_demais;
    };
    // With excecoes, a syntax error throws nlohmann's parse_error here, which does not derive from
    // std::runtime_error.
    ordered_json valor = ordered_json::parse(texto, vigia, excecoes);
    if (!fundo_demais) return valor;
    if (excecoes) {
        throw std::runtime_error("JSON com mais de " + std::to_string(PROFUNDIDADE_MAXIMA_JSON) + " níveis");
    }
    // What was parsed may lack the refused levels, so it is not returned.
    return ordered_json(ordered_json::value_t::discarded);
}

namespace {

bool espaco_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<long long> inteiro_do_texto(std::string_view bruto) {
    while (!bruto.empty() && espaco_ascii(bruto.front())) bruto.remove_prefix(1);
    while (!bruto.empty() && espaco_ascii(bruto.back())) bruto.remove_suffix(1);
    std::size_t i = (!bruto.empty() && (bruto[0] == '+' || bruto[0] == '-')) ? 1 : 0;
    // Catches blank text and a lone sign, for which stoll would throw invalid_argument, not caught
    // below.
    if (i == bruto.size()) return std::nullopt;
    // stoll alone would read "12abc" as 12.
    for (std::size_t k = i; k < bruto.size(); ++k) {
        if (bruto[k] < '0' || bruto[k] > '9') return std::nullopt;
    }
    try {
        return std::stoll(std::string(bruto));
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<long long> inteiro_de_valor(const nlohmann::ordered_json& v) {
    // Must precede is_number_integer, which is also true for unsigned values and would let huge
    // ones wrap negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Fora do que um long long guarda não há inteiro que sirva.
        if (!std::isfinite(d) || std::fabs(d) >= 9.0e18) return std::nullopt;
        return static_cast<long long>(std::trunc(d));
    }
    if (v.is_string()) return inteiro_do_texto(v.get_ref<const std::string&>());
    return std::nullopt;
}
