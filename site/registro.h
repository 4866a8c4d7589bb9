#pragma once
// O registro do servidor, no stderr: uma linha por requisição e as mensagens
// de erro. Qualquer thread pode chamar.

#include <string>

// A linha de uma requisição: método, caminho e status. Nunca o corpo nem a
// consulta; os controles do caminho viram "?".
std::string linha_de_requisicao(const std::string& metodo, const std::string& caminho, unsigned status);

// Guarda a linha da requisição; sai no próximo bloco.
void registrar_requisicao(const std::string& metodo, const std::string& caminho, unsigned status);

// Uma mensagem de erro: sai na hora, com o que estava guardado antes dela.
void registrar_erro(const std::string& texto);

// Escreve o que está guardado.
void descarregar_registro();
