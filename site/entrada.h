#pragma once
// Leitura e validação de uma pontuação enviada pelo jogo.

#include "core/resultado.h"
#include "site/banco.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr std::int64_t PONTOS_MAXIMOS = 1000000000;
constexpr std::int64_t ONDA_MAXIMA = 1000000;
constexpr std::size_t NOME_MAXIMO = 40;  // em caracteres, não em bytes

// Campos de um corpo application/x-www-form-urlencoded, na ordem em que vieram.
using CamposFormulario = std::vector<std::pair<std::string, std::string>>;

// Decodifica o corpo ("+" vira espaço, %XX vira o byte).
CamposFormulario ler_formulario(const std::string& corpo);

// Uma entrada válida, ou a mensagem que explica a recusa. Aceita o campo
// ranking (objeto JSON com nome, pontos e onda) ou os três campos separados;
// ranking tem a preferência quando vêm os dois.
Resultado<EntradaRanking> entrada_do_formulario(const CamposFormulario& campos);

// Nome de jogador ou de conta: não vazio, UTF-8 válido, até NOME_MAXIMO
// caracteres, sem controles nem caracteres invisíveis de formato. Vazio quando
// serve, senão a mensagem.
[[nodiscard]] std::string validar_nome_exibido(const std::string& nome);
