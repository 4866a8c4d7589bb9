#pragma once
// Costura de teste da instalação de atualizações (ver core/costura.h).

#include "core/costura.h"
#include "online/instalacao.h"

#include <filesystem>
#include <functional>

namespace costura {

// Chamado depois de cada arquivo posto no lugar na instalação; quando devolve
// false, a instalação para ali, como numa queda (nada: sem gancho).
struct GanchoInstalacao {
    explicit GanchoInstalacao(std::function<bool(const std::filesystem::path&)> gancho);
    Troca<std::function<bool(const std::filesystem::path&)>> troca;
};

}  // namespace costura
