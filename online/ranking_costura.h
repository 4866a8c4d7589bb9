#pragma once
// Costuras de teste do ranking (ver core/costura.h).

#include "core/costura.h"
#include "online/ranking.h"

#include <functional>
#include <string>
#include <vector>

namespace costura {

using FuncaoEnvioRanking = std::function<void(long long pontos, long long onda)>;

// Recebe cada chamada de enviar no lugar do envio real.
struct EnvioRanking {
    explicit EnvioRanking(FuncaoEnvioRanking substituto);
    Troca<FuncaoEnvioRanking> troca;
};

// Troca a base da lista de envio (vazia: a padrão). Criar e destruir quando
// nenhuma thread de envio estiver rodando.
struct UrlsEnvioRanking {
    explicit UrlsEnvioRanking(std::vector<std::string> urls);
    Troca<std::vector<std::string>> troca;
};

}  // namespace costura
