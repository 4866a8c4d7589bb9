/*
 * Checks the builders of the ranking addresses. One drops empty and repeated entries and keeps the
 * first occurrence of each in its place; the other joins each base to its queries and ends them
 * with a number.
 */
#include "core/constantes.h"
#include "online/enderecos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EnderecosOnline, SemVaziosNemRepetidosNaOrdem) {
    using L = std::vector<std::string>;
    EXPECT_EQ(urls_unicas({"a", "", "b", "a", "c", "b"}), (L{"a", "b", "c"}));
    EXPECT_EQ(urls_unicas({"", ""}), L{});
    // Com os endereços da compilação: as quatro variantes, URL_RANKING uma vez só.
    EXPECT_EQ(urls_envio_ranking(), URLS_RANKING);
    EXPECT_EQ(urls_envio_ranking().front(), URL_RANKING);
}

TEST(EnderecosOnline, ListaDoRankingTemAsDezesseisConsultasComNumeroNovo) {
    std::vector<std::string> esperados;
    for (const auto& base : URLS_RANKING_JSON) esperados.push_back(base + "?v=");
    for (const auto& base : URLS_RANKING) {
        for (const char* consulta : {"?formato=json&v=", "?acao=listar&v=", "?v="}) esperados.push_back(base + consulta);
    }
    auto lista = enderecos_lista_ranking();
    // A wrong count stops the test here, before the loop pairs both lists by position.
    ASSERT_EQ(lista.size(), 16u);
    for (size_t i = 0; i < lista.size(); ++i) {
        ASSERT_EQ(lista[i].rfind(esperados[i], 0), 0u) << lista[i];
        // What follows the expected prefix must be the bare number. The empty check is fatal
        // because stoi throws on an empty string.
        std::string n = lista[i].substr(esperados[i].size());
        ASSERT_FALSE(n.empty());
        EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << lista[i];
        int v = std::stoi(n);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 99999);
    }
}
