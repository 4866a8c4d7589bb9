// Interação com o mapa: passos, limites, bip e brilho dos itens, coleta,
// obstáculos quebrados e a cabana, ouvidos pelos ganchos de som e de fala.

#include "world/sons_mapa_teste.h"

#include "core/aleatorio.h"

#include <climits>

using teste_mapa::SonsDoMapa;
using Arquivos = std::vector<std::string>;

// Adds nothing to SonsDoMapa. SetUp gives each test a cleared grid, no NPCs and fresh sound and
// speech listeners, but the loaded sounds stay shared by the whole suite.
class MapaInteracao : public SonsDoMapa {};

// Items and NPCs do not block a cell; an obstacle or the edge does, and each refusal must name its
// own sound. Nothing is spoken in any case.
TEST_F(MapaInteracao, PodeMoverRespondeESoaComoDeve) {
    celula(mapa, 10, 10)->obstaculo = "madeira";
    celula(mapa, 11, 10)->obstaculo = "pedra";
    celula(mapa, 12, 10)->item = "Chave";
    mapa.npcs[{13, 10}] = Npc{"Velmo"};
    struct Caso {
        int x, y;
        bool pode;
        Arquivos som;
    };
    // Both -1 and 100 lie just outside the 0 to 99 range. INT_MIN checks that the limit test comes
    // before any index is computed from the position.
    const std::vector<Caso> casos{
        {-1, 5, false, {"parede.wav"}},  {100, 5, false, {"parede.wav"}}, {5, -1, false, {"parede.wav"}},
        {5, 100, false, {"parede.wav"}}, {INT_MIN, 0, false, {"parede.wav"}}, {10, 10, false, {"madeira.ogg"}},
        {11, 10, false, {"pedra.ogg"}},  {12, 10, true, {}},               {13, 10, true, {}},
        {50, 2, true, {}},               {0, 0, true, {}},
    };
    for (const Caso& c : casos) {
        // Sounds pile up in the listener's list, so without this each case would also see those of
        // the cases before it.
        tocados.clear();
        EXPECT_EQ(pode_mover(mapa, c.x, c.y), c.pode) << c.x << "," << c.y;
        EXPECT_EQ(arquivos(), c.som) << c.x << "," << c.y;
    }
    EXPECT_TRUE(falas.empty());
}

TEST_F(MapaInteracao, PassoDoTerrenoDaCelula) {
    const std::vector<std::pair<std::string, std::string>> terrenos{
        {"grama", "shortgrassstep"}, {"lama", "claystep"},  {"pedra", "deepsandstep"},
        {"agua", "marshstep"},       {"loja", "unstableplankstep"},
    };
    for (const auto& [terreno, prefixo] : terrenos) {
        celula(mapa, 30, 30)->tipo = terreno;
        // The step is drawn among four files, so the test repeats it and checks just the start of
        // the name.
        for (int i = 0; i < 8; ++i) {
            tocados.clear();
            tocar_passo(mapa, 30, 30);
            // Exactly one sound also proves that no bip follows a step when there is no item
            // around. It must be an ASSERT because the next lines index the first entry.
            ASSERT_EQ(tocados.size(), 1u) << terreno;
            const std::string nome = arquivos()[0];
            EXPECT_EQ(nome.rfind(prefixo, 0), 0u) << terreno << ": " << nome;
            EXPECT_FALSE(tocados[0].com_pan);
        }
    }
    // Fora do mapa: nada.
    tocados.clear();
    // A step outside the grid is dropped before the draw and before the item search.
    tocar_passo(mapa, -1, 30);
    tocar_passo(mapa, 30, 100);
    EXPECT_TRUE(tocados.empty());
}

TEST_F(MapaInteracao, PassoUsaOsQuatroSonsDoTerreno) {
    // A fixed seed makes the run repeatable. With four equally likely files, the chance that 200
    // draws miss one is far too small to matter.
    semear(3);
    std::set<std::string> ouvidos;
    for (int i = 0; i < 200; ++i) {
        tocados.clear();
        tocar_passo(mapa, 40, 40);
        ouvidos.insert(arquivos().at(0));
    }
    EXPECT_EQ(ouvidos, (std::set<std::string>{"shortgrassstep1.ogg", "shortgrassstep2.ogg", "shortgrassstep3.ogg",
                                              "shortgrassstep4.ogg"}));
}

TEST_F(MapaInteracao, PassoBipaEBrilhaPelaDistanciaDoItem) {
    struct Caso {
        int dx, dy;
        Arquivos esperado;
    };
    // The search area is a square but the glow uses straight distance. The corner (6, -6) is about
    // 8.49 away and still bips, while (7, 0) is nearer and stays silent. The glow needs 1.5 or
    // less, so a diagonal neighbour has it and (2, 1) does not.
    const std::vector<Caso> casos{
        {1, 1, {"shortgrassstep", "bip.wav", "item.ogg"}},  // 1.41
        {0, 0, {"shortgrassstep", "bip.wav", "item.ogg"}},
        {2, 1, {"shortgrassstep", "bip.wav"}},              // 2.24
        {6, -6, {"shortgrassstep", "bip.wav"}},
        {7, 0, {"shortgrassstep"}},                         // fora do quadrado de raio 6
    };
    for (const Caso& c : casos) {
        limpar_grade(mapa);
        celula(mapa, 50 + c.dx, 50 + c.dy)->item = "Pena";
        tocados.clear();
        tocar_passo(mapa, 50, 50);
        Arquivos ouvidos = arquivos();
        // Cuts the digit and the extension, five characters, so \"shortgrassstep3.ogg\" compares
        // equal to \"shortgrassstep\" whichever file was drawn.
        if (!ouvidos.empty()) ouvidos[0] = ouvidos[0].substr(0, ouvidos[0].size() - 5);
        EXPECT_EQ(ouvidos, c.esperado) << c.dx << "," << c.dy;
        if (c.esperado.size() == 3) {
            // The third sound is the glow, which must be quiet here; a collection plays the same
            // file at 0.8.
            EXPECT_DOUBLE_EQ(tocados[2].volume, 0.2);
        }
    }
}

TEST_F(MapaInteracao, PanDoBipSoPeloDeslocamentoEmX) {
    struct Caso {
        int dx, dy;
        double pan;
    };
    // Each cell of x offset moves the pan by 10.24 around the centre 512: -6 gives 512 - 61.44 =
    // 450.56. The offset in y changes nothing, so (0, -4) and (0, 5) both stay at 512.
    const std::vector<Caso> casos{
        {-6, 0, 450.56}, {3, 0, 542.72}, {0, -4, 512.0}, {0, 5, 512.0}, {6, 6, 573.44}, {-1, 3, 501.76},
    };
    for (const Caso& c : casos) {
        limpar_grade(mapa);
        celula(mapa, 50 + c.dx, 50 + c.dy)->item = "Pena";
        tocados.clear();
        EXPECT_TRUE(tocar_bip_item(mapa, 50, 50));
        ASSERT_FALSE(tocados.empty());
        EXPECT_EQ(arquivos()[0], "bip.wav");
        EXPECT_TRUE(tocados[0].com_pan);
        EXPECT_NEAR(tocados[0].posicao, c.pan, 1e-9) << c.dx << "," << c.dy;
    }
    limpar_grade(mapa);
    tocados.clear();
    // With no item in reach the return value is the sole answer: no sound goes out.
    EXPECT_FALSE(tocar_bip_item(mapa, 50, 50));
    EXPECT_TRUE(tocados.empty());
}

TEST_F(MapaInteracao, BuscaDesempataPeloOesteDepoisPeloNorte) {
    struct Caso {
        std::vector<std::pair<int, int>> itens;  // deslocamentos
        std::pair<int, int> achado;
    };
    // Equal distances go to the smaller x, then to the smaller y. A shorter distance beats that
    // order: (0, 2) at 2 wins over (-2, -2) at 2.83, although the latter is visited first.
    const std::vector<Caso> casos{
        {{{1, 0}, {-1, 0}}, {-1, 0}},
        {{{0, 1}, {0, -1}}, {0, -1}},
        {{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}, {-1, -1}},
        {{{2, 0}, {1, 1}}, {1, 1}},  // 1.41 vence 2
        {{{-2, -2}, {0, 2}}, {0, 2}},
    };
    for (const Caso& c : casos) {
        limpar_grade(mapa);
        // Each item is named after its own offset, so the name that comes back from the collection
        // shows which cell it was taken from.
        for (auto [dx, dy] : c.itens) celula(mapa, 20 + dx, 20 + dy)->item = std::to_string(dx) + "," + std::to_string(dy);
        const ItemProximo r = encontrar_item_proximo(mapa, 20, 20);
        ASSERT_TRUE(r.pos);
        EXPECT_EQ(*r.pos, (Posicao{20 + c.achado.first, 20 + c.achado.second}));
        const std::string nome = std::to_string(c.achado.first) + "," + std::to_string(c.achado.second);
        EXPECT_EQ(coletar_item_proximo(mapa, 20, 20), nome);
        // The collection must empty the very cell that the search had reported.
        EXPECT_FALSE(celula(mapa, 20 + c.achado.first, 20 + c.achado.second)->item);
    }
    limpar_grade(mapa);
    const ItemProximo nada = encontrar_item_proximo(mapa, 20, 20);
    EXPECT_FALSE(nada.pos);
    // 999 is the starting distance of the result, left untouched when nothing is found. Callers
    // should test pos, not the distance.
    EXPECT_EQ(nada.distancia, 999);
}

// Collecting looks at the item alone, so a block over it neither stops the collection nor gets
// removed.
TEST_F(MapaInteracao, ColetaSobBlocoDePedraSemQuebrar) {
    celula(mapa, 22, 20)->obstaculo = "pedra";
    celula(mapa, 22, 20)->item = "Chave Velha";
    EXPECT_EQ(coletar_item_proximo(mapa, 20, 20), "Chave Velha");
    EXPECT_EQ(celula(mapa, 22, 20)->obstaculo, "pedra");
    EXPECT_FALSE(celula(mapa, 22, 20)->item);
    ASSERT_EQ(arquivos(), (Arquivos{"item.ogg"}));
    EXPECT_DOUBLE_EQ(tocados[0].volume, 0.8);
    // Três células adiante já não alcança.
    celula(mapa, 23, 20)->item = "Longe";
    tocados.clear();
    EXPECT_EQ(coletar_item_proximo(mapa, 20, 20), std::nullopt);
    EXPECT_TRUE(tocados.empty());
}

// The 3 × 3 block is scanned from west to east and, within each column, from north to south. So
// (-1, 1) falls before (0, -1), and the second call finds the stone that the first one left.
TEST_F(MapaInteracao, TiroPerdidoQuebraSoOPrimeiroObstaculo) {
    celula(mapa, 19, 21)->obstaculo = "madeira";  // (-1, 1)
    celula(mapa, 20, 19)->obstaculo = "pedra";    // (0, -1)
    EXPECT_TRUE(quebrar_obstaculo(mapa, 20, 20));
    EXPECT_FALSE(celula(mapa, 19, 21)->obstaculo);
    EXPECT_EQ(celula(mapa, 20, 19)->obstaculo, "pedra");
    EXPECT_EQ(arquivos(), (Arquivos{"madeira.ogg"}));
    EXPECT_EQ(falas, (std::vector<std::string>{"madeira destruída!"}));

    tocados.clear();
    falas.clear();
    EXPECT_TRUE(quebrar_obstaculo(mapa, 20, 20));
    EXPECT_EQ(arquivos(), (Arquivos{"pedra.ogg"}));
    EXPECT_EQ(falas, (std::vector<std::string>{"pedra destruída!"}));

    // Sem obstáculo em volta: falso e silêncio. Obstáculo a duas células não conta.
    celula(mapa, 22, 20)->obstaculo = "madeira";
    tocados.clear();
    falas.clear();
    EXPECT_FALSE(quebrar_obstaculo(mapa, 20, 20));
    EXPECT_TRUE(tocados.empty());
    EXPECT_TRUE(falas.empty());
}

// The volume belongs to the shared glow sound and lasts between calls. Breaking an obstacle does
// not set it, so the glow comes out at whatever the last bip or collection chose.
TEST_F(MapaInteracao, ObstaculoSobreItemRevelaEBrilhaNoUltimoVolume) {
    celula(mapa, 21, 20)->obstaculo = "pedra";
    celula(mapa, 21, 20)->item = "Amuleto";
    // Um bip próximo antes deixa o brilho em 0.2.
    ASSERT_TRUE(tocar_bip_item(mapa, 20, 20));
    tocados.clear();
    EXPECT_TRUE(quebrar_obstaculo(mapa, 20, 20));
    EXPECT_EQ(arquivos(), (Arquivos{"pedra.ogg", "item.ogg"}));
    EXPECT_DOUBLE_EQ(tocados[1].volume, 0.2);
    EXPECT_EQ(falas, (std::vector<std::string>{"pedra destruída!", "Item revelado sob os destroços!"}));
    // Breaking only uncovers the item; it stays in the cell until it is collected.
    EXPECT_EQ(celula(mapa, 21, 20)->item, "Amuleto");

    // A coleta logo depois de outro bip próximo volta a 0.8.
    ASSERT_TRUE(tocar_bip_item(mapa, 20, 20));
    tocados.clear();
    EXPECT_EQ(coletar_item(mapa, 21, 20), "Amuleto");
    ASSERT_EQ(arquivos(), (Arquivos{"item.ogg"}));
    EXPECT_DOUBLE_EQ(tocados[0].volume, 0.8);
}

TEST_F(MapaInteracao, InteragirComNpcECabana) {
    // Far from the cabin, so the NPC answer cannot be mixed up with the cabin's.
    mapa.npcs[{30, 40}] = Npc{"Sarvo"};
    struct Caso {
        int x, y;
        std::optional<Interacao> resultado;
        Arquivos som;
        std::vector<std::string> fala;
    };
    const std::string cabana = "Cabana detectada. Use Shift mais Enter.";
    // The cabin centre is (50, 2) and the limit is under 2.5: (51, 4) is 2.24 away and counts,
    // (52, 4) is 2.83 away and does not. An NPC answers just on its own cell, so (31, 40) gives
    // nothing.
    const std::vector<Caso> casos{
        {30, 40, Interacao::npc, {}, {"NPC Sarvo avistado."}},
        {31, 40, std::nullopt, {}, {}},
        {50, 4, Interacao::loja, {"porta.ogg"}, {cabana}},  // distância 2
        {50, 2, Interacao::loja, {"porta.ogg"}, {cabana}},
        {48, 0, std::nullopt, {}, {}},  // canto do 5 × 5, 2.83
        {52, 4, std::nullopt, {}, {}},
        {51, 4, Interacao::loja, {"porta.ogg"}, {cabana}},  // 2.24
        {50, 5, std::nullopt, {}, {}},
        {0, 0, std::nullopt, {}, {}},
        {50, 0, Interacao::loja, {"porta.ogg"}, {cabana}},
        {50, -1, std::nullopt, {}, {}},  // fora do mapa, distância 3
        {INT_MAX, INT_MIN, std::nullopt, {}, {}},
    };
    for (const Caso& c : casos) {
        tocados.clear();
        falas.clear();
        EXPECT_EQ(interagir(mapa, c.x, c.y), c.resultado) << c.x << "," << c.y;
        EXPECT_EQ(arquivos(), c.som) << c.x << "," << c.y;
        EXPECT_EQ(falas, c.fala) << c.x << "," << c.y;
    }
}

TEST_F(MapaInteracao, PosicoesForaDoMapaSaoRespostasComuns) {
    celula(mapa, 0, 0)->obstaculo = "madeira";
    celula(mapa, 0, 50)->item = "Pena";
    celula(mapa, 99, 99)->item = "Osso";

    EXPECT_EQ(coletar_item(mapa, -1, 0), std::nullopt);
    EXPECT_EQ(coletar_item(mapa, INT_MAX, INT_MAX), std::nullopt);
    // The nearest column is 2147483648 cells away, one more than the largest radius, so the
    // clipped range is empty and the loop does not run.
    const ItemProximo longe = encontrar_item_proximo(mapa, INT_MIN, INT_MIN, INT_MAX);
    EXPECT_FALSE(longe.pos);
    // Da borda de fora ainda se acha o que está dentro do quadrado.
    const ItemProximo r = encontrar_item_proximo(mapa, -2, 50);
    ASSERT_TRUE(r.pos);
    EXPECT_EQ(*r.pos, (Posicao{0, 50}));
    EXPECT_DOUBLE_EQ(r.distancia, 2.0);
    // From (101, 101) the corner cell (99, 99) is two cells away on each axis, the very edge of
    // the reach.
    EXPECT_EQ(coletar_item_proximo(mapa, 101, 101), "Osso");
    EXPECT_FALSE(tocar_bip_item(mapa, INT_MAX, INT_MAX, 6));
    // O bloco 3 × 3 de (-1, -1) alcança (0, 0).
    EXPECT_TRUE(quebrar_obstaculo(mapa, -1, -1));
    // Adding -1 to INT_MIN must not overflow, which is why the neighbours are computed in a wider
    // type.
    EXPECT_FALSE(quebrar_obstaculo(mapa, INT_MIN, INT_MAX));

    // Um mapa ainda não gerado não tem célula alguma.
    Mapa vazio;
    tocados.clear();
    // Position (5, 5) is within the limits but has no cell, and a missing cell does not block the
    // way.
    EXPECT_TRUE(pode_mover(vazio, 5, 5));
    tocar_passo(vazio, 5, 5);
    EXPECT_FALSE(tocar_bip_item(vazio, 5, 5));
    EXPECT_FALSE(quebrar_obstaculo(vazio, 5, 5));
    EXPECT_EQ(coletar_item_proximo(vazio, 5, 5), std::nullopt);
    EXPECT_TRUE(tocados.empty());
}

// Sem nenhum som carregado tudo responde igual, em silêncio.
TEST_F(MapaInteracao, SemSonsCarregadosNadaToca) {
    // This empties the shared set but not the bip, which the fixture keeps in another table. The
    // item at (21, 21) is nine cells from the step at (30, 30), outside its radius of 6, so no bip
    // is due.
    descarregar_sons_mapa();
    celula(mapa, 10, 10)->obstaculo = "madeira";
    celula(mapa, 21, 21)->item = "Pena";
    EXPECT_FALSE(pode_mover(mapa, 10, 10));
    EXPECT_FALSE(pode_mover(mapa, -1, 10));
    tocar_passo(mapa, 30, 30);
    EXPECT_EQ(coletar_item_proximo(mapa, 20, 20), "Pena");
    EXPECT_EQ(interagir(mapa, 50, 3), Interacao::loja);
    EXPECT_TRUE(quebrar_obstaculo(mapa, 10, 10));
    // The set is shared by the suite, and SetUp of any later test asserts that the glow is loaded.
    carregar_sons_mapa();
    EXPECT_TRUE(tocados.empty());
}
