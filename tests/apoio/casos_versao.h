#pragma once
// Uma tabela de versões para os três lados da regra (core/versao.h): a regra
// em si, o publicador que escreve ver.txt e o atualizador que o lê.

#include "core/versao.h"

#include <string>
#include <vector>

namespace apoio {

struct CasoVersao {
    std::string texto;
    bool valida;                  // publicável e aceita de ver.txt
    versao::Numeros numeros;      // o que ela vale como versão instalada
    // Mais nova que "1.2.3.4" pelos números; quem tem 1.2.3.4 só atualiza
    // para ela quando ela também é válida.
    bool mais_nova_que_1_2_3_4;
};

inline const std::vector<CasoVersao> CASOS_VERSAO = {
    // X.Y.Z, como todo ver.txt publicado até aqui.
    {"1.2.3", true, {1, 2, 3, 0}, false},
    {"1.2.4", true, {1, 2, 4, 0}, true},
    {"1.10.0", true, {1, 10, 0, 0}, true},
    // Quatro partes: a quarta decide.
    {"1.2.3.4", true, {1, 2, 3, 4}, false},
    {"1.2.3.5", true, {1, 2, 3, 5}, true},
    {"1.2.3.0", true, {1, 2, 3, 0}, false},
    // Menos partes: as que faltam valem 0.
    {"2", true, {2, 0, 0, 0}, true},
    {"1.2", true, {1, 2, 0, 0}, false},
    // Zeros à esquerda: o número é o mesmo.
    {"01.002.0003.0005", true, {1, 2, 3, 5}, true},
    {"007.08", true, {7, 8, 0, 0}, true},
    // Fora da regra: letras, partes demais, partes vazias, nada.
    {"r1.2", false, {1, 2, 0, 0}, false},
    {"2.0-beta3", false, {2, 0, 3, 0}, true},
    {"1.2.3.4.5", false, {1, 2, 3, 4}, false},
    {"1..3", false, {1, 0, 3, 0}, false},
    {"1.", false, {1, 0, 0, 0}, false},
    {"", false, {0, 0, 0, 0}, false},
};

}  // namespace apoio
