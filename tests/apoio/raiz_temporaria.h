#pragma once
// Fixture comum: raiz do jogo e pasta do usuário em temporários, padrões
// restaurados e o console espionado.

#include "apoio/apoio.h"
#include "core/config.h"
#include "core/console_costura.h"
#include "core/constantes_costura.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace apoio {

class RaizTemporaria : public testing::Test {
protected:
    PastaTemp pasta;
    std::vector<std::string> linhas;
    costura::OuvinteConsole ouvinte_console{[this](const std::string& l) { linhas.push_back(l); }};
    std::optional<costura::RaizDoJogo> raiz;

    void SetUp() override {
        setenv("APPDATA", (pasta.caminho / "usuario").c_str(), 1);
        raiz.emplace(pasta.caminho / "jogo");
        iniciar_caminhos();
        restaurar_padroes();
    }
};

}  // namespace apoio
