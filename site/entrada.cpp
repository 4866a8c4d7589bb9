/*
 * Turns a form body into a checked ranking entry, or into the message that says why it was
 * refused. Raw text is first split into decoded name and value pairs; the entry is then read
 * either from one JSON field or from three plain fields. Both ways reduce their numbers to the
 * same three-state form and end in the same final check, so limits and messages cannot differ
 * between them. Nothing is kept between calls.
 */
#include "site/entrada.h"

#include "core/texto.h"
#include "site/leitura_pedido.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <charconv>

namespace {

// Works on its own copy because decoding happens in place; the result never grows, so resize only
// cuts the tail: "a%2Bb+c" goes from 7 bytes to "a+b c", 5 bytes.
std::string decodificar(std::string s) {
    s.resize(decodificar_percentual(s.data(), s.size(), Percentual::formulario));
    return s;
}

// The first match wins, so a repeated field is ignored after its first value. Null means absent,
// while a field sent without a value gives a pointer to an empty string. The pointer is into
// `campos` and lasts only as long as that vector is unchanged.
const std::string* campo(const CamposFormulario& campos, const std::string& nome) {
    for (const auto& [chave, valor] : campos) {
        if (chave == nome) return &valor;
    }
    return nullptr;
}

// Nome não vazio, UTF-8 válido, até NOME_MAXIMO caracteres, sem controles
// (C0, DEL e C1) e sem os caracteres invisíveis de formato: marcas e
// sobreposições de direção (U+202E vira o resto da linha do ranking de trás
// para a frente), largura zero, BOM e separadores de linha e de parágrafo.
// Devolve a mensagem de erro, ou vazio quando serve.
[[nodiscard]] std::string validar_nome(const std::string& nome) {
    if (nome.empty()) return "Nome vazio.";
    // Counting also proves the UTF-8 valid, so it must come before the loop below, which reads
    // code point by code point.
    auto tamanho = contar_utf8(nome);
    if (!tamanho) return "Nome não é UTF-8 válido.";
    if (*tamanho > NOME_MAXIMO) return "Nome com mais de 40 caracteres.";
    for (std::size_t i = 0; i < nome.size();) {
        switch (u_charType(static_cast<UChar32>(ler_caractere(nome, i).ponto))) {
            case U_CONTROL_CHAR:
                return "Nome com caracteres de controle.";
            case U_FORMAT_CHAR:
            case U_LINE_SEPARATOR:
            case U_PARAGRAPH_SEPARATOR:
                return "Nome com caracteres invisíveis de formatação.";
            default:
                break;
        }
    }
    return {};
}

// Three states: not an integer; an integer too large or too small for 64 bits (`inteiro` true,
// `valor` empty); and a usable value. The middle one lets a huge number get the range message
// instead of the "not an integer" one.
struct Numero {
    std::optional<std::int64_t> valor;
    bool inteiro = false;  // false: nem era um número inteiro
};

// Accepts an optional minus and digits only: "", "-", "+5" and "1.5" are not integers, while "007"
// is 7.
Numero numero_do_texto(const std::string& s) {
    std::size_t inicio = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (s.size() == inicio) return {};
    for (std::size_t i = inicio; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return {};
    }
    std::int64_t v = 0;
    auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Only digits got this far, so a failure here means overflow, as with "9223372036854775808",
    // one above the maximum.
    if (ec != std::errc() || fim != s.data() + s.size()) return {std::nullopt, true};
    return {v, true};
}

Numero numero_do_json(const nlohmann::json& j) {
    // Tested first because is_number_integer is also true for unsigned values, and reading one
    // above INT64_MAX as signed would turn it negative. Floats fall through to the end, so 5.0 is
    // not an integer here.
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX)) return {std::nullopt, true};
        return {static_cast<std::int64_t>(v), true};
    }
    if (j.is_number_integer()) return {j.get<std::int64_t>(), true};
    return {};
}

Resultado<std::int64_t> validar_numero(const Numero& n, std::int64_t maximo, const char* rotulo_inteiro,
                                       const char* rotulo_intervalo) {
    if (!n.inteiro) return Erro{rotulo_inteiro};
    // Both ends are included: 0 and `maximo` pass, and a negative number gets the range message.
    if (!n.valor || *n.valor < 0 || *n.valor > maximo) return Erro{rotulo_intervalo};
    return *n.valor;
}

Resultado<EntradaRanking> montar(const std::string& nome, const Numero& pontos, const Numero& onda) {
    if (std::string erro = validar_nome(nome); !erro.empty()) return Erro{erro};
    Resultado<std::int64_t> p = validar_numero(pontos, PONTOS_MAXIMOS, "Pontos devem ser um número inteiro.",
                                               "Pontos fora do intervalo de 0 a 1000000000.");
    if (!p) return Erro{p.erro};
    Resultado<std::int64_t> o = validar_numero(onda, ONDA_MAXIMA, "Onda deve ser um número inteiro.",
                                               "Onda fora do intervalo de 0 a 1000000.");
    if (!o) return Erro{o.erro};
    return EntradaRanking{nome, *p, *o, {}};
}

}  // namespace

CamposFormulario ler_formulario(const std::string& corpo) {
    CamposFormulario campos;
    std::size_t i = 0;
    // With "<=" an empty body still makes one pass, which finds an empty pair and adds nothing; a
    // trailing "&" ends the same way.
    while (i <= corpo.size()) {
        std::size_t fim = corpo.find('&', i);
        if (fim == std::string::npos) fim = corpo.size();
        std::string par = corpo.substr(i, fim - i);
        if (!par.empty()) {
            // Split before decoding, so that an encoded "&" or "=" stays data: "nome=a%26b" yields
            // the value "a&b". Only the first "=" separates; later ones belong to the value.
            std::size_t igual = par.find('=');
            if (igual == std::string::npos) {
                campos.emplace_back(decodificar(par), std::string());
            } else {
                campos.emplace_back(decodificar(par.substr(0, igual)), decodificar(par.substr(igual + 1)));
            }
        }
        i = fim + 1;
    }
    return campos;
}

Resultado<EntradaRanking> entrada_do_formulario(const CamposFormulario& campos) {
    if (const std::string* ranking = campo(campos, "ranking")) {
        // With exceptions off, bad JSON comes back as a discarded value. Once this field is
        // present, an error in it is final: the separate fields are not tried.
        nlohmann::json j = nlohmann::json::parse(*ranking, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return Erro{"O campo ranking deve ser um objeto JSON."};
        if (!j.contains("nome") || !j.contains("pontos") || !j.contains("onda")) {
            return Erro{"O campo ranking deve ter nome, pontos e onda."};
        }
        // get<std::string> throws on another type, so this check must precede it. The numbers need
        // none, since numero_do_json takes any type.
        if (!j["nome"].is_string()) return Erro{"O nome deve ser um texto."};
        return montar(j["nome"].get<std::string>(), numero_do_json(j["pontos"]), numero_do_json(j["onda"]));
    }
    const std::string* nome = campo(campos, "nome");
    const std::string* pontos = campo(campos, "pontos");
    const std::string* onda = campo(campos, "onda");
    if (!nome || !pontos || !onda) return Erro{"Campos ausentes: envie ranking, ou nome, pontos e onda."};
    return montar(*nome, numero_do_texto(*pontos), numero_do_texto(*onda));
}

std::string validar_nome_exibido(const std::string& nome) { return validar_nome(nome); }
