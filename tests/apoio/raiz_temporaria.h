#pragma once
// Fixture comum: raiz do jogo e pasta do usuário em temporários, padrões
// restaurados e o console espionado.

#include "apoio/apoio.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace apoio {

class RaizTemporaria : public testing::Test {
protected:
    PastaTemp pasta;
    std::vector<std::string> linhas;

    void SetUp() override {
        setenv("APPDATA", (pasta.caminho / "usuario").c_str(), 1);
        definir_base_dir(pasta.caminho / "jogo");
        iniciar_caminhos();
        restaurar_padroes();
        definir_espiao_console([this](const std::string& l) { linhas.push_back(l); });
    }
    void TearDown() override { definir_espiao_console({}); }
};

}  // namespace apoio
