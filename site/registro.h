#pragma once
// O registro do servidor, no stderr: uma linha por requisição e as mensagens
// de erro. Qualquer thread pode chamar.
//
// Cada linha de requisição leva a hora em UTC, o endereço (o /64 no IPv6),
// o método, o caminho, o status e, no login, o desfecho. Uma linha igual a
// outra já escrita no mesmo período (tirando a hora) não sai de novo: conta,
// e no fim do período sai uma vez só, com "… N vezes". Uma enxurrada vira
// duas linhas a cada período por endereço, e não mil por segundo.

#include <chrono>
#include <cstddef>
#include <string>

// A linha de uma requisição, sem a hora: endereço, método, caminho, status e
// o desfecho (nulo fora do login). Nunca o corpo nem a consulta; os
// controles do caminho viram "?".
std::string linha_de_requisicao(const std::string& endereco, const std::string& metodo, const std::string& caminho,
                                unsigned status, const char* desfecho = nullptr);

// A hora em UTC como vai no registro ("2026-01-31T23:59:59Z").
std::string hora_do_registro(std::chrono::system_clock::time_point quando);

// Guarda a linha da requisição; sai no próximo bloco.
void registrar_requisicao(const std::string& endereco, const std::string& metodo, const std::string& caminho,
                          unsigned status, const char* desfecho = nullptr);

// Uma mensagem de erro: sai na hora, com o que estava guardado antes dela.
void registrar_erro(const std::string& texto);

// Escreve o que está guardado, e as contagens das repetidas quando o
// período acabou (ou sempre, com `fim`, na parada).
void descarregar_registro(bool fim = false);

// As repetidas se juntam por este período.
constexpr std::chrono::seconds PERIODO_REPETIDAS{10};
// Linhas diferentes lembradas no período; passou disso, as contagens saem antes.
constexpr std::size_t REPETIDAS_MAXIMAS = 4096;
