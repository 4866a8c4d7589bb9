/*
 * Exercises the duck manager through waves, shots, the whistle, the boss and the general update.
 * Tests place ducks and eggs straight into the public lists, call one operation, and compare the
 * lists, the returned events or points, and the speech and sounds recorded by the fixture. Where
 * chance matters, the seed is chosen after the ducks are built and just before the call, so the
 * first draw inside it is known. Sound positions follow the column relative to the player, 10.24
 * per cell, with the player's own column at 512.
 */
#include "ducks/ambiente_patos.h"
#include "ducks/gerenciador_patos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

class Gerenciador : public teste_patos::AmbientePatos {};
using teste_patos::semear_onde_primeiro_real;

namespace {
// The constructor may draw random numbers for the direction, so tests that need a known draw
// choose the seed after calling this.
Pato pato_em(const std::string& tipo, int x, int y) {
    Pato p(tipo, 1);
    p.x = x;
    p.y = y;
    return p;
}

double dist(const Pato& p, int x, int y) { return std::hypot(p.x - x, p.y - y); }
}  // namespace

TEST_F(Gerenciador, IniciarOndaCompletaLongeDoJogadorEAnuncia) {
    GerenciadorPatos g;
    // Leftovers from an earlier wave: the egg and the count of 9 must be gone once the new wave
    // starts.
    g.lista.push_back(pato_em("normal", 1, 1));
    g.ovos.push_back(Ovo{});
    g.total_derrotados = 9;
    g.iniciar_onda(3, 20, 80, 5, 4);
    EXPECT_EQ(g.meta_ronda, 5);
    EXPECT_EQ(g.limite_simultaneo, 4);
    EXPECT_EQ(g.total_derrotados, 0);
    EXPECT_TRUE(g.ovos.empty());
    ASSERT_EQ(g.lista.size(), 4u);
    // No duck may start within 15 cells of the player, measured in a straight line.
    for (const Pato& p : g.lista) {
        EXPECT_GT(dist(p, 20, 80), 15);
        EXPECT_EQ(p.vida, 1);
    }
    ASSERT_EQ(falas.size(), 1u);
    EXPECT_EQ(falas[0].texto, "Ronda 3 iniciada. Elimine 5 patos para avançar.");

    // Dois abates removidos: sobra completar até min(4, 5 - 2) = 3.
    g.lista.erase(g.lista.begin() + 2, g.lista.end());
    g.total_derrotados = 2;
    g.reforcar_onda(3, 20, 80);
    EXPECT_EQ(g.lista.size(), 3u);
    // Here the remainder is 5 - 7 = -2, so the calculation must cope with a negative number and
    // add nothing.
    g.total_derrotados = 7;  // meta já passada: nada a completar
    g.lista.clear();
    g.reforcar_onda(3, 20, 80);
    EXPECT_TRUE(g.lista.empty());
}

TEST_F(Gerenciador, PatoDistanteSorteiaPosicaoAntesDoPato) {
    // Repeats by hand the draws the function should make, then goes back to the same seed and
    // compares. The order is part of the contract: x, then y, again while the cell is within 15 of
    // the player, and only then the duck. An extra or swapped draw changes the expected position
    // or direction.
    semear(5);
    int x, y;
    do {
        x = uniforme(0, 99);
        y = uniforme(0, 99);
    } while (std::hypot(x - 50, y - 50) <= 15);
    // Built right after the loop so that its own draws continue from where the position draws
    // stopped.
    Pato esperado("lider", 7);
    semear(5);
    Pato p = patos::_criar_pato_distante("lider", 7, 50, 50);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.tipo, "lider");
    EXPECT_EQ(p.vida, 2);
    EXPECT_EQ(p.direcao_x, esperado.direcao_x);
    EXPECT_EQ(p.direcao_y, esperado.direcao_y);
}

// The seed fixed in SetUp makes the counts repeatable. With 20000 draws the standard deviation of
// the 0.50 share is about 0.0035, so the 0.015 margin is more than four deviations wide.
TEST_F(Gerenciador, SorteioDeTipoSegueOsPesos) {
    std::map<std::string, int> contagem;
    const int n = 20000;
    for (int i = 0; i < n; ++i) contagem[patos::_sortear_tipo()] += 1;
    const std::map<std::string, double> esperado = {
        {"normal", 0.50}, {"kamikaze", 0.25}, {"sentinela", 0.10}, {"lider", 0.10}, {"veloz", 0.05}};
    // Compared before the loop, because contagem[tipo] would create a missing type with zero.
    // Equal sizes also rule out a type that is not in the table.
    EXPECT_EQ(contagem.size(), esperado.size());
    for (const auto& [tipo, fracao] : esperado) EXPECT_NEAR(contagem[tipo] / double(n), fracao, 0.015) << tipo;
}

TEST_F(Gerenciador, TiroVaiParaOPrimeiroDaListaNoAlcance) {
    GerenciadorPatos g;
    g.lista.push_back(pato_em("normal", 52, 55));    // fora do alcance
    g.lista.push_back(pato_em("sentinela", 52, 51)); // (2, 1): 2.24, fora
    g.lista.push_back(pato_em("lider", 48, 50));     // a 2.0, mais antigo
    g.lista.push_back(pato_em("kamikaze", 51, 50));  // a 1.0, mais novo
    // List order decides, not distance: the leader at exactly 2.0 is hit although the kamikaze is
    // closer. This also shows that the range includes 2.0, while 2.24 is outside.
    EXPECT_EQ(g.atirar(50, 50), 30);
    EXPECT_FALSE(g.lista[2].vivo);
    EXPECT_TRUE(g.lista[3].vivo);
    ASSERT_EQ(tocados.size(), 1u);
    EXPECT_EQ(tocados[0].arquivo, "boa.wav");
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 48 * 10.24);

    // O morto fica na lista até a atualização e é pulado pelos próximos tiros.
    g.lista[3].vida = 2;
    EXPECT_EQ(g.atirar(50, 50), 0);
    EXPECT_EQ(g.lista[3].vida, 1);
    EXPECT_EQ(tocados.back().arquivo, "pato.wav");
    EXPECT_DOUBLE_EQ(tocados.back().posicao, 51 * 10.24);
    // The kamikaze's last life gives its 20 points; the next shot finds both targets dead and the
    // others out of range.
    EXPECT_EQ(g.atirar(50, 50), 20);
    EXPECT_EQ(g.atirar(50, 50), 0);
    EXPECT_EQ(tocados.size(), 3u) << "tiro no vazio não toca nada";
}

TEST_F(Gerenciador, PontosPorTipo) {
    // A type the game does not know is worth 10, the same as a normal duck.
    const std::pair<const char*, int> casos[] = {{"lider", 30}, {"sentinela", 15}, {"kamikaze", 20},
                                                 {"normal", 10}, {"veloz", 15},     {"qualquer", 10}};
    for (const auto& [tipo, pontos] : casos) {
        GerenciadorPatos g;
        g.lista.push_back(pato_em(tipo, 50, 50));
        EXPECT_EQ(g.atirar(50, 50), pontos) << tipo;
    }
}

TEST_F(Gerenciador, BonusDeDanoSoNoBoss) {
    struct Caso {
        ordered_json valor;  // nulo: chave ausente
        int dano_chefe;
    };
    // The bonus is added to the base damage of 1. The number 1.9 loses its fraction and adds 1,
    // for a total of 2, while a text or a boolean adds nothing even when it looks like a number.
    const Caso casos[] = {{nullptr, 1}, {1, 2}, {1.9, 2}, {"3", 1}, {true, 1}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor.dump());
        // Settings are global, so the value from the previous case would otherwise still apply to
        // the null one.
        restaurar_padroes();
        if (!c.valor.is_null()) config.definir("bonus_dano_boss_ativo", c.valor);
        GerenciadorPatos g;
        Pato chefe = pato_em("normal", 50, 50);
        configurar_chefe(chefe, 100);
        g.lista.push_back(chefe);
        g.lista.push_back(pato_em("normal", 50, 51));
        g.lista[1].vida = 5;
        EXPECT_EQ(g.atirar(50, 50), 0);
        EXPECT_EQ(g.lista[0].vida, 100 - c.dano_chefe);
        // With the boss marked dead, the next shot passes to the normal duck one cell away. It
        // goes from 5 to 4 in every case, so the bonus does not reach it.
        g.lista[0].vivo = false;
        g.atirar(50, 50);
        EXPECT_EQ(g.lista[1].vida, 4);
    }
}

TEST_F(Gerenciador, ApitoComBonusAtordoaPuxaEEnraivece) {
    config.definir("bonus_atordoamento_apito_ativo", 25);
    GerenciadorPatos g;
    Pato chefe = pato_em("normal", 90, 90);
    configurar_chefe(chefe, 50);
    g.lista.push_back(chefe);
    g.lista.push_back(pato_em("normal", 10, 90));   // longe: puxado na diagonal
    g.lista.push_back(pato_em("sentinela", 50, 20)); // na coluna do jogador: só em y
    g.lista.push_back(pato_em("lider", 52, 52));
    g.lista[3].vivo = false;
    limpar_registros();

    // Each living duck except the boss moves one cell towards the player on each axis that
    // differs: (10, 90) becomes (11, 89), and (50, 20) becomes (50, 21). The stun is 45 plus the
    // bonus of 25, which makes 70, and the boss receives it too.
    g.atrair_patos(50, 50);
    EXPECT_EQ(g.lista[0].x, 90) << "o chefe não é puxado";
    EXPECT_EQ(g.lista[0].y, 90);
    EXPECT_EQ(g.lista[1].x, 11);
    EXPECT_EQ(g.lista[1].y, 89);
    EXPECT_EQ(g.lista[2].x, 50);
    EXPECT_EQ(g.lista[2].y, 21);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.lista[i].raiva) << i;
        EXPECT_EQ(g.lista[i].timer_atordoado, 70) << i;
    }
    EXPECT_FALSE(g.lista[3].raiva) << "morto fica como está";
    EXPECT_EQ(g.lista[3].x, 52);
    ASSERT_EQ(tocados.size(), 1u);
    EXPECT_EQ(tocados[0].arquivo, "pato.wav");
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 512);

    // Valor de tipo errado vale 0 de bônus.
    config.definir("bonus_atordoamento_apito_ativo", "muito");
    // The second whistle replaces the timer instead of adding to it: with no bonus, 70 goes down
    // to 45.
    g.atrair_patos(50, 50);
    EXPECT_EQ(g.lista[1].timer_atordoado, 45);
}

TEST_F(Gerenciador, AlarmeDaSentinelaEnraiveceTodosOsOutros) {
    GerenciadorPatos g;
    g.lista.push_back(pato_em("normal", 0, 0));
    g.lista.push_back(pato_em("sentinela", 52, 52));
    g.lista.push_back(pato_em("veloz", 99, 99));
    // The sentinel, about 2.8 cells from the player, raises the alarm in the middle of the pass.
    // The duck before it has already had its turn and only becomes angry; the one after it is
    // angry before its own turn begins.
    auto eventos = g.atualizar_todos(50, 50);
    EXPECT_EQ(eventos, std::vector<EventoPato>{EventoPato::alerta_sentinela});
    EXPECT_TRUE(g.lista[0].raiva);
    EXPECT_FALSE(g.lista[1].raiva);
    EXPECT_TRUE(g.lista[2].raiva);
    // O que vem depois na lista já persegue nesta mesma atualização.
    EXPECT_EQ(g.lista[2].timer_ia, 1);
}

TEST_F(Gerenciador, OrdemDosEventosEBossDe1010Pontos) {
    GerenciadorPatos g;
    g.criar_chefe(51, 51, 1);
    // The boss is built on a normal duck, so one fatal shot gives 10 for the type plus 1000 for
    // the boss.
    EXPECT_EQ(g.atirar(50, 50), 1010);
    EXPECT_FALSE(g.lista[0].vivo);

    // Na frente, um kamikaze na célula do jogador; atrás, um normal já abatido.
    g.lista.insert(g.lista.begin(), pato_em("kamikaze", 50, 50));
    g.lista.push_back(pato_em("normal", 80, 80));
    g.lista[2].vivo = false;
    // The first and third eggs are within reach of the player and are collected; the one at (10,
    // 10) stays.
    g.ovos.push_back(Ovo{49, 49, "ouro", 100});
    g.ovos.push_back(Ovo{10, 10, "ouro", 100});
    g.ovos.push_back(Ovo{50, 51, "ouro", 100});

    limpar_registros();
    auto eventos = g.atualizar_todos(50, 50);
    // Duck events come before egg events, and the dead boss produces two in a row, its own and the
    // common death. The count of defeated ducks therefore includes the boss.
    EXPECT_EQ(eventos,
              (std::vector<EventoPato>{EventoPato::dano_jogador, EventoPato::chefe_derrotado, EventoPato::pato_morto,
                                       EventoPato::pato_morto, EventoPato::pontos_ovo, EventoPato::pontos_ovo}));
    EXPECT_EQ(g.total_derrotados, 2);
    ASSERT_EQ(g.lista.size(), 1u);
    EXPECT_EQ(g.lista[0].tipo, "kamikaze");
    ASSERT_EQ(g.ovos.size(), 1u);
    EXPECT_EQ(g.ovos[0].x, 10);
    EXPECT_TRUE(tocados.empty()) << "o chefe morto não anda, não chama e não soa";
}

TEST_F(Gerenciador, SpawnBossUmaSoVez) {
    GerenciadorPatos g;
    g.criar_chefe(50, 2, 300);
    ASSERT_EQ(g.lista.size(), 1u);
    const Pato& b = g.lista[0];
    EXPECT_TRUE(b.e_chefe);
    EXPECT_EQ(b.vida, 300);
    EXPECT_EQ(b.x, 50);
    EXPECT_EQ(b.y, 2);
    EXPECT_EQ(arquivos_tocados(), (std::vector<std::string>{"uni_grito.wav", "uni_grito.wav"}));
    for (const EventoSom& e : tocados) EXPECT_DOUBLE_EQ(e.posicao, 512);
    EXPECT_EQ(textos_falados(), std::vector<std::string>{"ALERTA MÁXIMO! O Unicórnio Corrompido emergiu!"});

    limpar_registros();
    // With a boss already in the list, a second call is ignored completely: no duck, no sound and
    // no announcement.
    g.criar_chefe(10, 10);
    EXPECT_EQ(g.lista.size(), 1u);
    EXPECT_TRUE(tocados.empty());
    EXPECT_TRUE(falas.empty());
}

TEST_F(Gerenciador, KamikazeChamadoPeloBossSoAndaNaProxima) {
    GerenciadorPatos g;
    Pato chefe = pato_em("normal", 30, 30);
    configurar_chefe(chefe, 50);
    // The counter goes from 19 to 20, which completes a step, so the boss moves to (31, 31) before
    // it calls. The kamikaze is born in that new cell, and the step sounds before the call.
    chefe.timer_ia = 19;  // anda nesta atualização
    g.lista.push_back(chefe);
    limpar_registros();
    // O chefe persegue sem sortear; o primeiro sorteio é o da chamada.
    semear_onde_primeiro_real([](double r) { return r < 0.015; });
    auto eventos = g.atualizar_todos(50, 50);
    EXPECT_TRUE(eventos.empty());
    ASSERT_EQ(g.lista.size(), 2u);
    const Pato& k = g.lista[1];
    EXPECT_EQ(k.tipo, "kamikaze");
    EXPECT_EQ(k.vida, 3);
    EXPECT_EQ(k.x, 31);
    EXPECT_EQ(k.y, 31);
    // The newcomer joins during the pass but is not updated in it, so its counter stays at zero
    // until the next call.
    EXPECT_EQ(k.timer_ia, 0);
    EXPECT_EQ(arquivos_tocados(), (std::vector<std::string>{"uni_passo.wav", "uni_chamada.wav"}));
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 31 * 10.24);

    // A draw of at least 0.015 prevents another call, so index 1 is still the same kamikaze.
    semear_onde_primeiro_real([](double r) { return r >= 0.015; });
    g.atualizar_todos(50, 50);
    EXPECT_EQ(g.lista[1].timer_ia, 1);
}

TEST_F(Gerenciador, SomDeMovimentoPorTipo) {
    struct Caso {
        std::string tipo;
        bool chefe;
        std::string arquivo;
    };
    const Caso casos[] = {
        {"normal", false, "asa_batendo.wav"}, {"sentinela", false, "asa_batendo.wav"},
        {"kamikaze", false, "alerta.wav"},    {"lider", false, "pato_voando.wav"},
        {"veloz", false, "pato_voando.wav"},  {"normal", true, "uni_passo.wav"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo + (c.chefe ? " chefe" : ""));
        GerenciadorPatos g;
        Pato p = pato_em(c.tipo, 80, 40);
        if (c.chefe) configurar_chefe(p, 10);
        // An angry duck chases without drawing, which leaves the first draw for the call or the
        // egg. The counter is set one short of the duck's own speed so that this update makes it
        // walk.
        p.raiva = true;
        p.timer_ia = p.velocidade - 1;
        g.lista.push_back(p);
        limpar_registros();
        semear_onde_primeiro_real([](double r) { return r >= 0.015; });  // sem chamada nem ovo
        g.atualizar_todos(10, 50);
        ASSERT_EQ(tocados.size(), 1u);
        EXPECT_EQ(tocados[0].arquivo, c.arquivo);
        // The step takes the duck from column 80 to 79. The formula gives 119 × 10.24 = 1218.56,
        // above the limit of 1024.
        EXPECT_DOUBLE_EQ(tocados[0].posicao, 1024) << "(79 - 10 + 50) × 10.24 limitado";
    }
}

TEST_F(Gerenciador, PatoParadoOuMortoNaoFazSomDeMovimento) {
    GerenciadorPatos g;
    g.lista.push_back(pato_em("kamikaze", 20, 20));
    // The counter is one short of a step, so only being dead keeps this duck silent. The living
    // one starts from zero and does not reach its step.
    g.lista[0].timer_ia = 19;
    g.lista[0].vivo = false;
    g.lista.push_back(pato_em("kamikaze", 70, 70));
    g.atualizar_todos(50, 50);
    EXPECT_TRUE(tocados.empty());
    EXPECT_EQ(g.lista.size(), 1u);
    EXPECT_EQ(g.total_derrotados, 1);
}

TEST_F(Gerenciador, LiderPoeOvoDeOuro) {
    GerenciadorPatos g;
    Pato lider = pato_em("lider", 30, 60);
    lider.raiva = true;  // persegue sem sortear e sem andar nesta atualização
    g.lista.push_back(lider);
    // A draw below 0.005 makes the leader lay an egg in its own cell. Eggs are updated after the
    // ducks in the same call, so the new one has already lost one tick.
    semear_onde_primeiro_real([](double r) { return r < 0.005; });
    auto eventos = g.atualizar_todos(50, 50);
    EXPECT_TRUE(eventos.empty());
    ASSERT_EQ(g.ovos.size(), 1u);
    EXPECT_EQ(g.ovos[0].x, 30);
    EXPECT_EQ(g.ovos[0].y, 60);
    EXPECT_EQ(g.ovos[0].tipo, "ouro");
    EXPECT_EQ(g.ovos[0].timer, 599) << "o ovo já passa pela atualização dos ovos";
    ASSERT_EQ(tocados.size(), 1u);
    EXPECT_EQ(tocados[0].arquivo, "ovo.wav");
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 30 * 10.24);
}
