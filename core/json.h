#pragma once
// Leitura do JSON que vem de fora (arquivos do jogador, respostas do site).

#include <nlohmann/json.hpp>

#include <string_view>

// Objetos e listas um dentro do outro: nenhum arquivo ou resposta do jogo
// chega perto; copiar ou escrever um valor é recursivo, e milhares de níveis
// estourariam a pilha.
inline constexpr int PROFUNDIDADE_MAXIMA_JSON = 64;

// Como ordered_json::parse, mas um texto aninhado além da profundidade
// máxima também é inválido: lança std::runtime_error, ou, sem exceções,
// devolve um valor descartado (is_discarded()).
nlohmann::ordered_json ler_json(std::string_view texto, bool excecoes = true);
