#pragma once
// Costura de teste das missões (ver core/costura.h).

#include "core/costura.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "match/jogo.h"
#include "match/params_missao.h"
#include "screens/missoes.h"

#include <functional>
#include <optional>
#include <string>

namespace costura {

using FuncaoPartidaMissao = std::function<ResultadoPartida(Tela&, Relogio&, const std::optional<ParamsMissao>&)>;

// A partida que a missão chama no lugar de `jogar`.
struct PartidaMissao {
    explicit PartidaMissao(FuncaoPartidaMissao substituta);
    Troca<FuncaoPartidaMissao> troca;
};

}  // namespace costura
