#pragma once
// O que o escritor de falhas grava em cada passo: o teste que o mata refaz
// a mesma conta para saber o conteúdo antigo e o novo de cada arquivo.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace falhas {

using ordered_json = nlohmann::ordered_json;

// O armazenamento de configurações inteiro depois do passo k (k >= 1):
// os padrões, o número do passo e um texto de tamanho variável.
ordered_json configuracao_do_passo(long long k);

// A pontuação que o passo k acrescenta ao ranking local e à cache.
ordered_json entrada_do_passo(long long k);

// Passos de reenvio: em vez de acrescentar à cache, o passo reenvia a cache
// a um site que só aceita pontos pares (as ímpares ficam, as pares saem).
bool passo_de_reenvio(long long k);
bool site_aceita(long long pontos);

// Texto exato dos arquivos depois do passo k (k = 0: antes do primeiro);
// nullopt quando o arquivo não existe.
std::optional<std::string> config_depois_de(long long k);
std::optional<std::string> ranking_depois_de(long long k);
std::optional<std::string> cache_depois_de(long long k);

}  // namespace falhas
