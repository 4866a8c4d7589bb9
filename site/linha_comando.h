#pragma once
// A linha de comando dos comandos do site (brejaval_site, brejaval_contas,
// brejaval_publicar): um subcomando, nos que têm, e depois opções
// "--nome valor" ou chaves "--nome" sem valor. "--help" no lugar de uma opção
// (ou do subcomando) pede o uso.

#include "core/resultado.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Uma opção aceita, com os "--". Uma obrigatória vazia conta como ausente.
struct OpcaoAceita {
    std::string nome;
    bool com_valor = true;
    bool obrigatoria = false;
};

// Um subcomando e as opções dele; nome vazio no comando sem subcomandos.
struct Subcomando {
    std::string nome;
    std::vector<OpcaoAceita> opcoes;
};

// O que um comando aceita, e o texto de uso (linhas inteiras).
struct FormaComando {
    std::string uso;
    std::vector<Subcomando> subcomandos;
};

// A linha lida.
struct LinhaComando {
    std::string subcomando;
    std::map<std::string, std::string> opcoes;  // "--porta" → "443"; chave sem valor → ""
    bool ajuda = false;                         // pediu --help: nada além foi lido

    bool tem(const std::string& nome) const { return opcoes.count(nome) != 0; }
    // O valor dado, ou vazio.
    std::string valor(const std::string& nome) const;
};

// Lê argv[1] em diante. A falha traz a mensagem: subcomando que falta ou não
// existe, argumento solto, opção desconhecida, repetida ou sem valor, ou
// obrigatória que falta.
Resultado<LinhaComando> ler_linha_comando(const FormaComando& forma, int argc, char** argv);

// Lê a linha e roda `corpo` com ela. Com --help, o uso vai para a saída
// padrão e o código é 0; com a linha errada, a mensagem e o uso vão para o
// stderr e o código é 2; senão, o código de `corpo`.
int rodar_comando(const FormaComando& forma, int argc, char** argv,
                  const std::function<int(const LinhaComando&)>& corpo);

// Para o corpo que acha a linha errada (um valor fora do lugar): a mensagem e
// o uso no stderr; devolve 2.
int recusar_linha(const FormaComando& forma, const std::string& mensagem);

// Inteiro de `minimo` a `maximo` que ocupa o texto todo.
std::optional<std::int64_t> ler_inteiro(const std::string& texto, std::int64_t minimo, std::int64_t maximo);

// Número de 0 a 65535 só de dígitos (uma porta, um prazo).
std::optional<int> ler_porta(const std::string& texto);
