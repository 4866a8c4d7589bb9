#pragma once
// Leitura do JSON que vem de fora (arquivos do jogador, respostas do site).

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// Objetos e listas um dentro do outro: nenhum arquivo ou resposta do jogo
// chega perto; copiar ou escrever um valor é recursivo, e milhares de níveis
// estourariam a pilha.
inline constexpr int PROFUNDIDADE_MAXIMA_JSON = 64;

// Como ordered_json::parse, mas um texto aninhado além da profundidade
// máxima também é inválido: lança std::runtime_error, ou, sem exceções,
// devolve um valor descartado (is_discarded()).
nlohmann::ordered_json ler_json(std::string_view texto, bool excecoes = true);

// Um número inteiro guardado de qualquer jeito que o jogo aceita: um inteiro,
// um real (truncado para zero) ou um texto que só tem um inteiro (sinal e
// espaços nas pontas valem). nullopt para o resto e para o que não cabe num
// long long.
std::optional<long long> inteiro_de_valor(const nlohmann::ordered_json& valor);
