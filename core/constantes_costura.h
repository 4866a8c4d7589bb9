#pragma once
// Costura de teste dos caminhos (ver core/costura.h).

#include "core/constantes.h"
#include "core/costura.h"

#include <filesystem>

namespace costura {

// Raiz do jogo e pasta do usuário (calculada do APPDATA de agora, sem criá-la).
struct CaminhosJogo {
    std::filesystem::path base;
    std::filesystem::path appdata;
    bool definidos = false;
};

// Fixa a raiz do jogo e recalcula a pasta do usuário; os caminhos anteriores
// voltam no fim do escopo.
struct RaizDoJogo {
    explicit RaizDoJogo(const std::filesystem::path& raiz);
    Troca<CaminhosJogo> troca;
};

}  // namespace costura
