// As vagas de conexão do site: o teto por endereço e a reserva do fim para
// quem tem poucas conexões.

#include "site/vagas.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VagasConexao, TetoPorEnderecoEReservaParaQuemTemPoucas) {
    // 10 vagas, 4 por endereço, as 2 últimas para quem tem menos de 2.
    VagasConexao vagas(RegrasVagas{10, 4, 2, 2});
    auto entrar = [&](const std::string& e) {
        if (!vagas.pode_entrar(e)) return false;
        vagas.entrou(e);
        return true;
    };
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(entrar("a")) << i;
    EXPECT_FALSE(entrar("a"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(entrar("b")) << i;
    ASSERT_TRUE(entrar("x"));
    // 8 abertas: as 2 que faltam são a reserva. Quem já tem 2 não entra nela;
    // quem tem uma ou nenhuma, sim, até o total.
    EXPECT_FALSE(entrar("b"));
    EXPECT_TRUE(entrar("x"));
    EXPECT_TRUE(entrar("c"));
    EXPECT_EQ(vagas.abertas(), 10);
    EXPECT_FALSE(entrar("d"));
    // Saiu uma de "a": a vaga é da reserva, e "a" ainda tem 3.
    vagas.saiu("a");
    EXPECT_FALSE(vagas.pode_entrar("a"));
    EXPECT_TRUE(vagas.pode_entrar("e"));
    // Um endereço que sai da tabela volta a ter as suas; a saída a mais não
    // desconta de ninguém.
    for (int i = 0; i < 4; ++i) vagas.saiu("b");
    EXPECT_EQ(vagas.abertas(), 6);
    EXPECT_TRUE(vagas.pode_entrar("b"));
    EXPECT_EQ(reserva_para(2000), 100);
    EXPECT_EQ(reserva_para(4), 1);
}

}  // namespace
