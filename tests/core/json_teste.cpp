/*
 * Checks that ler_json accepts nesting up to PROFUNDIDADE_MAXIMA_JSON and refuses one level more,
 * in both error modes: with false as second argument a refusal comes back as a discarded value, by
 * default it throws. Accepted text must equal what nlohmann's own parse yields.
 */
#include "apoio/apoio.h"
#include "core/json.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using nlohmann::ordered_json;

TEST(LerJson, ProfundidadeLimitadaComESemExcecoes) {
    struct Caso {
        std::string texto;
        bool valido;
    };
    const int limite = PROFUNDIDADE_MAXIMA_JSON;
    const Caso casos[] = {
        {R"({"nome": "Zé", "pontos": [1, {"a": null}]})", true},
        {apoio::listas_aninhadas(limite), true},
        {apoio::listas_aninhadas(limite + 1), false},
        // Um objeto por fora conta como nível.
        {"{\"x\": " + apoio::listas_aninhadas(limite) + "}", false},
        {"{\"x\": " + apoio::listas_aninhadas(limite - 1) + "}", true},
        {apoio::listas_aninhadas(200000), false},
        {"[1, 2", false},
    };
    for (const Caso& c : casos) {
        // Cut to 80 characters, or a failure would print hundreds of thousands of brackets.
        SCOPED_TRACE(c.texto.substr(0, 80));
        EXPECT_EQ(!ler_json(c.texto, false).is_discarded(), c.valido);
        if (c.valido) {
            EXPECT_EQ(ler_json(c.texto), ordered_json::parse(c.texto));
        } else {
            EXPECT_THROW(ler_json(c.texto), std::exception);
        }
    }
}
