#pragma once
// Costura de teste do atualizador (ver core/costura.h).

#include "core/costura.h"
#include "online/atualizador.h"

#include <optional>

namespace costura {

// Troca de onde vem a atualização (nada: a fonte da compilação).
struct FonteAtualizacao {
    explicit FonteAtualizacao(std::optional<atualizador::FonteAtualizacao> fonte);
    Troca<std::optional<atualizador::FonteAtualizacao>> troca;
};

}  // namespace costura
