#pragma once
// Costura de teste do visor do ranking (ver core/costura.h).

#include "core/costura.h"

#include <string>
#include <vector>

namespace costura {

// O visor baixa destes endereços no lugar dos da compilação.
struct EnderecosRanking {
    explicit EnderecosRanking(std::vector<std::string> enderecos);
    Troca<std::vector<std::string>> troca;
};

}  // namespace costura
