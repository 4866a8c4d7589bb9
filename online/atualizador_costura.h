#pragma once
// Costura de teste do atualizador (ver core/costura.h).

#include "core/costura.h"
#include "online/atualizador.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace costura {

// Troca de onde vem a atualização (nada: a fonte da compilação).
struct FonteAtualizacao {
    explicit FonteAtualizacao(std::optional<atualizador::FonteAtualizacao> fonte);
    Troca<std::optional<atualizador::FonteAtualizacao>> troca;
};

// Chamado depois de cada arquivo posto no lugar na instalação; se lançar, a
// instalação para ali, como numa queda (nada: sem gancho).
struct GanchoInstalacao {
    explicit GanchoInstalacao(std::function<void(const std::filesystem::path&)> gancho);
    Troca<std::function<void(const std::filesystem::path&)>> troca;
};

}  // namespace costura
