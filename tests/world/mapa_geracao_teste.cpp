// Geração do mapa: manchas, layouts, cabana, itens de missão, NPCs e semente.

#include "core/aleatorio.h"
#include "world/mapa.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

// The last two names have no generator of their own and fall back to the normal one, so the tests
// that walk this list cover the fallback too.
const std::vector<std::string> LAYOUTS{"normal", "pantano", "floresta", "cidade", "hospital", "arena", "vulcao", ""};

// The 3 by 3 block centred on (50, 2), the position the tests expect in loja_pos.
bool na_cabana(int x, int y) { return x >= 49 && x <= 51 && y >= 1 && y <= 3; }

// Seeds right before generating, so the result depends on the arguments alone and not on draws
// made by an earlier test.
Mapa gerar(const std::string& tipo, uint64_t semente, const std::optional<std::string>& item = std::nullopt,
           int qtd = 0) {
    semear(semente);
    Mapa m;
    gerar_mapa_expandido(m, tipo, item, qtd);
    return m;
}

// Compares terrain, obstacle and item, but not NPCs, which mesmos_npcs covers. Cells are
// dereferenced unchecked, so both maps must already have a grid.
bool mesmas_celulas(const Mapa& a, const Mapa& b) {
    for (int x = 0; x < TAMANHO_MAPA; ++x)
        for (int y = 0; y < TAMANHO_MAPA; ++y) {
            const Celula* ca = celula(a, x, y);
            const Celula* cb = celula(b, x, y);
            if (ca->tipo != cb->tipo || ca->obstaculo != cb->obstaculo || ca->item != cb->item) return false;
        }
    return true;
}

// With equal sizes and unique keys, finding each position of a in b is enough; the reverse search
// would add nothing.
bool mesmos_npcs(const Mapa& a, const Mapa& b) {
    if (a.npcs.size() != b.npcs.size()) return false;
    for (const auto& [pos, npc] : a.npcs) {
        auto it = b.npcs.find(pos);
        if (it == b.npcs.end() || it->second.nome != npc.nome) return false;
    }
    return true;
}

}  // namespace

TEST(MapaGrade, ForaDoMapaNaoHaCelula) {
    Mapa vazio;  // antes de qualquer geração
    EXPECT_EQ(celula(vazio, 0, 0), nullptr);

    Mapa m;
    limpar_grade(m, "lama");
    // 100 is one past the last index. The INT_MIN and INT_MAX pairs require the range check to
    // come before any index arithmetic, which would overflow.
    const std::vector<std::pair<int, int>> fora{{-1, 0}, {0, -1}, {100, 0}, {0, 100}, {INT_MIN, INT_MIN}, {INT_MAX, 5}};
    for (auto [x, y] : fora) EXPECT_EQ(celula(m, x, y), nullptr) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {99, 99}, {0, 99}, {99, 0}}) {
        const Celula* c = celula(m, x, y);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->tipo, "lama");
        EXPECT_FALSE(c->obstaculo);
        EXPECT_FALSE(c->item);
    }
    // Cada posição tem a sua célula.
    celula(m, 3, 7)->item = "x";
    // Swapped coordinates must reach another cell; an index that mixed up x and y symmetrically
    // would show the item here.
    EXPECT_FALSE(celula(m, 7, 3)->item);
}

TEST(MapaGrade, ManchaCobreOsDeslocamentosCertos) {
    struct Caso {
        int cx, cy, tamanho, x_min, x_max, y_min, y_max;
    };
    // Offsets run from floor(-size/2) up to, but not including, floor(size/2). For 11 that is
    // -6..4, eleven cells; truncating towards zero would start at -5 and lose a row and a column.
    const std::vector<Caso> casos{
        {20, 20, 10, 15, 24, 15, 24},  // -5..4
        {20, 20, 11, 14, 24, 14, 24},  // -6..4
        {0, 0, 30, 0, 14, 0, 14},      // -15..14, o resto cai fora
        {99, 50, 4, 97, 99, 48, 51},   // -2..1, corta na borda leste
        {50, 50, 1, 49, 49, 49, 49},   // -1..-1
    };
    for (const Caso& c : casos) {
        // A fresh grid for each case, otherwise the water of the previous patch would count as
        // outside cells gone wrong.
        Mapa m;
        limpar_grade(m);
        mapa::_criar_mancha(m, c.cx, c.cy, c.tamanho, "agua");
        for (int x = 0; x < TAMANHO_MAPA; ++x)
            for (int y = 0; y < TAMANHO_MAPA; ++y) {
                const bool dentro = x >= c.x_min && x <= c.x_max && y >= c.y_min && y <= c.y_max;
                ASSERT_EQ(celula(m, x, y)->tipo, dentro ? "agua" : "grama")
                    << "tamanho " << c.tamanho << " em (" << c.cx << "," << c.cy << "), célula " << x << "," << y;
            }
    }
}

TEST(MapaGrade, ManchaSoTrocaOTerreno) {
    Mapa m;
    limpar_grade(m);
    celula(m, 20, 20)->obstaculo = "madeira";
    celula(m, 20, 20)->item = "Pena";
    mapa::_criar_mancha(m, 20, 20, 10, "lama");
    EXPECT_EQ(celula(m, 20, 20)->tipo, "lama");
    EXPECT_EQ(celula(m, 20, 20)->obstaculo, "madeira");
    EXPECT_EQ(celula(m, 20, 20)->item, "Pena");
}

TEST(MapaLayouts, NomeEscolheOGerador) {
    // The match is exact and case-sensitive: "Arena" with a capital falls back to normal, as do
    // unknown and empty names.
    const std::vector<std::pair<std::string, std::string>> casos{
        {"normal", "normal"},   {"pantano", "pantano"}, {"floresta", "pantano"}, {"cidade", "cidade"},
        {"hospital", "cidade"}, {"arena", "arena"},     {"vulcao", "normal"},    {"", "normal"},
        {"Arena", "normal"},
    };
    for (const auto& [nome, gerador] : casos) {
        EXPECT_EQ(gerador_do_layout(nome), gerador) << nome;
        // Mesmo mapa que o gerador canônico com a mesma semente.
        EXPECT_TRUE(mesmas_celulas(gerar(nome, 77), gerar(gerador, 77))) << nome;
    }
}

TEST(MapaLayouts, CabanaLivreEmTodoLayout) {
    for (const std::string& tipo : LAYOUTS)
        for (uint64_t semente : {1u, 2u, 3u, 4u}) {
            // The cabin has to win over what the layout put there. In the arena its centre is 48
            // cells from (50, 50), well inside the stone, so the block must be cleared after or
            // apart from the ring.
            const Mapa m = gerar(tipo, semente, "Amuleto", 200);
            EXPECT_EQ(m.loja_pos, (Posicao{50, 2}));
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const Celula* c = celula(m, 50 + dx, 2 + dy);
                    EXPECT_EQ(c->tipo, "loja") << tipo << " " << dx << "," << dy;
                    EXPECT_FALSE(c->obstaculo) << tipo << " " << dx << "," << dy;
                    EXPECT_FALSE(c->item) << tipo << " " << dx << "," << dy;
                }
            // Fora do bloco nada é cabana.
            for (int x = 0; x < TAMANHO_MAPA; ++x)
                for (int y = 0; y < TAMANHO_MAPA; ++y)
                    if (!na_cabana(x, y)) {
                        ASSERT_NE(celula(m, x, y)->tipo, "loja") << tipo;
                    }
        }
}

TEST(MapaLayouts, PantanoSemObstaculos) {
    for (const std::string tipo : {"pantano", "floresta"})
        for (uint64_t semente = 0; semente < 5; ++semente) {
            const Mapa m = gerar(tipo, semente);
            std::set<std::string> terrenos;
            // Position doesn't matter here, so the grid is walked directly instead of through
            // celula.
            for (const Celula& c : m.grade) {
                ASSERT_FALSE(c.obstaculo) << tipo;
                terrenos.insert(c.tipo);
            }
            EXPECT_TRUE(terrenos.count("lama")) << tipo;
            EXPECT_FALSE(terrenos.count("pedra")) << tipo;
        }
}

// The ring is checked with squared distances, which stay in integers. At (50, 15) the square is
// 1225, equal to 35 * 35, so the cell is free; at (50, 14) it is 1296 and the cell is stone.
TEST(MapaLayouts, ArenaAnelDePedra) {
    const Mapa m = gerar("arena", 5);
    EXPECT_FALSE(celula(m, 50, 15)->obstaculo);  // distância 35
    EXPECT_EQ(celula(m, 50, 14)->obstaculo, "pedra");  // distância 36
    // Placing an NPC removes the obstacle under it, and NPCs can land beyond the radius: (10, 10)
    // has a squared distance of 3200. Without this set such a cell would be reported as a gap in
    // the ring.
    std::set<Posicao> npcs;
    for (const auto& [pos, npc] : m.npcs) npcs.insert(pos);
    for (int x = 0; x < TAMANHO_MAPA; ++x)
        for (int y = 0; y < TAMANHO_MAPA; ++y) {
            const Celula* c = celula(m, x, y);
            ASSERT_EQ(c->tipo, na_cabana(x, y) ? "loja" : "grama");
            const int d2 = (x - 50) * (x - 50) + (y - 50) * (y - 50);
            const bool limpa = na_cabana(x, y) || npcs.count(Posicao{x, y});
            if (d2 > 35 * 35 && !limpa)
                ASSERT_EQ(c->obstaculo, "pedra") << x << "," << y;
            else
                ASSERT_FALSE(c->obstaculo) << x << "," << y;
        }
}

TEST(MapaLayouts, NormalTemManchasEObstaculosDosDoisTipos) {
    const Mapa m = gerar("normal", 11);
    std::set<std::string> terrenos, obstaculos;
    int com_obstaculo = 0;
    for (const Celula& c : m.grade) {
        terrenos.insert(c.tipo);
        if (c.obstaculo) {
            obstaculos.insert(*c.obstaculo);
            ++com_obstaculo;
        }
    }
    // Comparing whole sets checks both ways: each terrain must appear at least once, and no other
    // may. "loja" comes from the cabin.
    EXPECT_EQ(terrenos, (std::set<std::string>{"grama", "lama", "pedra", "agua", "loja"}));
    EXPECT_EQ(obstaculos, (std::set<std::string>{"madeira", "pedra"}));
    // 6% de 10000, com folga larga.
    EXPECT_GT(com_obstaculo, 400);
    // About 600 are expected. With independent draws the standard deviation is near 24, so a
    // change of seed or draw order should stay within these bounds.
    EXPECT_LT(com_obstaculo, 800);
}

TEST(MapaLayouts, SementeReproduzOMapa) {
    for (const std::string& tipo : LAYOUTS) {
        const Mapa a = gerar(tipo, 1234, "Chave", 10);
        const Mapa b = gerar(tipo, 1234, "Chave", 10);
        EXPECT_TRUE(mesmas_celulas(a, b)) << tipo;
        EXPECT_TRUE(mesmos_npcs(a, b)) << tipo;
    }
    // Without this check a generator that ignored the seed would pass the loop above.
    EXPECT_FALSE(mesmas_celulas(gerar("normal", 1), gerar("normal", 2)));
}

// Reuses a map that already holds stones, items and NPCs. The second call names no item, so an
// item found afterwards could only be left over from the city.
TEST(MapaLayouts, NovaGeracaoDescartaOMapaAnterior) {
    Mapa m = gerar("cidade", 3, "Chave", 30);
    gerar_mapa_expandido(m, "pantano");
    for (const Celula& c : m.grade) {
        ASSERT_FALSE(c.obstaculo);
        ASSERT_FALSE(c.item);
    }
    // Leftover NPCs could push the count above four. It may be lower than four, since two can
    // share a cell.
    EXPECT_LE(m.npcs.size(), 4u);
}

// A ordem dos sorteios: refaz a cidade com itens à mão, sorteio por sorteio.
TEST(MapaLayouts, CidadeSegueAOrdemDosSorteios) {
    const uint64_t semente = 99;
    const Mapa m = gerar("cidade", semente, "Chave", 15);

    // Restarts the same sequence the generator consumed. From here each draw must match it in
    // order and bounds: one draw more or less shifts everything that follows.
    semear(semente);
    std::set<Posicao> pedras;
    // Four separate statements fix the order x, y, w, h. The largest block starts at 90 and is 10
    // wide, covering 90..99, so no cell falls outside the map.
    for (int i = 0; i < 20; ++i) {
        const int x = uniforme(5, 90);
        const int y = uniforme(5, 90);
        const int w = uniforme(4, 10);
        const int h = uniforme(4, 10);
        for (int dx = 0; dx < w; ++dx)
            for (int dy = 0; dy < h; ++dy) pedras.insert({x + dx, y + dy});
    }
    std::set<Posicao> itens;
    for (int tentativas = 0; itens.size() < 15 && tentativas < 1000; ++tentativas) {
        const int x = uniforme(5, 95);
        const int y = uniforme(5, 95);
        // A repeated position costs two draws and one attempt but no probability draw, because the
        // loop continues before reaching it.
        if (itens.count({x, y}) || Posicao{x, y} == Posicao{50, 2}) continue;
        // The order of the operands matters. On stone the item is placed without calling
        // com_probabilidade; swapping them would consume an extra number and shift the remaining
        // draws.
        if (pedras.count({x, y}) || com_probabilidade(0.1)) itens.insert({x, y});
    }
    std::map<Posicao, std::string> npcs;
    // NPCs are drawn after the items. Each one removes the stone from its cell but leaves the
    // item, so only pedras is changed. Assigning through the map lets a later name replace an
    // earlier one on the same cell.
    for (const char* nome : {"Tambri", "Sarvo", "Velmo", "Oduvar"}) {
        const int x = uniforme(10, 90);
        const int y = uniforme(10, 90);
        pedras.erase({x, y});
        npcs[{x, y}] = nome;
    }

    for (int x = 0; x < TAMANHO_MAPA; ++x)
        for (int y = 0; y < TAMANHO_MAPA; ++y) {
            const Celula* c = celula(m, x, y);
            const bool pedra = pedras.count({x, y}) && !na_cabana(x, y);
            ASSERT_EQ(c->obstaculo.has_value(), pedra) << x << "," << y;
            ASSERT_EQ(c->item.has_value(), itens.count({x, y}) == 1) << x << "," << y;
        }
    // Compares with the replayed count rather than with four, since positions may coincide.
    ASSERT_EQ(m.npcs.size(), npcs.size());
    for (const auto& [pos, nome] : npcs) EXPECT_EQ(m.npcs.at(pos).nome, nome);
}

TEST(MapaItens, SemNomeOuQuantidadeNaoHaItens) {
    // A missing name, an empty name, zero and a negative quantity each turn the scattering off on
    // their own, whatever the other argument says.
    const std::vector<std::pair<std::optional<std::string>, int>> casos{
        {std::nullopt, 10}, {"", 10}, {"Chave", 0}, {"Chave", -3}};
    for (const auto& [nome, qtd] : casos) {
        const Mapa m = gerar("cidade", 8, nome, qtd);
        for (const Celula& c : m.grade) ASSERT_FALSE(c.item) << qtd;
    }
}

TEST(MapaItens, CidadeItensSobPedraOuGramaDentroDaFaixa) {
    for (uint64_t semente = 0; semente < 5; ++semente) {
        const Mapa m = gerar("cidade", semente, "Prontuário", 25);
        int total = 0;
        for (int x = 0; x < TAMANHO_MAPA; ++x)
            for (int y = 0; y < TAMANHO_MAPA; ++y) {
                const Celula* c = celula(m, x, y);
                if (!c->item) continue;
                ++total;
                EXPECT_EQ(*c->item, "Prontuário");
                EXPECT_TRUE(x >= 5 && x <= 95 && y >= 5 && y <= 95) << x << "," << y;
                // The city lays its buildings as obstacles and leaves the ground as grass, so even
                // an item under stone has grass as its terrain.
                EXPECT_EQ(c->tipo, "grama");
                // Sob pedra, ou em grama livre (também onde um NPC tirou a pedra).
                if (c->obstaculo) {
                    EXPECT_EQ(*c->obstaculo, "pedra");
                }
            }
        // The full quantity is expected: even on bare grass, 1000 attempts at 0.1 would place
        // about 100, and stone cells accept an item every time.
        EXPECT_EQ(total, 25) << semente;
    }
}

TEST(MapaItens, MilTentativasNoMaximo) {
    // No pântano cada tentativa coloca com chance 0.1: bem menos que o pedido.
    semear(4);
    Mapa m;
    limpar_grade(m);
    // The request is far beyond what fits, so only the attempt limit can end the loop. About 1000
    // * 0.1 = 100 items are expected, hence the ceiling of 200.
    espalhar_itens_missao(m, "Flor", 100000);
    int total = 0;
    for (const Celula& c : m.grade) total += c.item ? 1 : 0;
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 200);

    // Mapa todo de obstáculos: uma célula nunca recebe dois itens.
    Mapa cheio;
    limpar_grade(cheio);
    // An obstacle makes placement certain, so here only a repeated position can waste an attempt.
    for (Celula& c : cheio.grade) c.obstaculo = "madeira";
    espalhar_itens_missao(cheio, "Flor", 100000);
    int cheios = 0;
    for (const Celula& c : cheio.grade) cheios += c.item ? 1 : 0;
    EXPECT_LE(cheios, 1000);
    // Positions come from 5..95 on both axes, 91 * 91 = 8281 cells. A thousand draws hit about 942
    // distinct ones, comfortably above 800.
    EXPECT_GT(cheios, 800);  // repetições gastam tentativas
}

TEST(MapaNpcs, QuatroNomesEmCelulasLivres) {
    for (uint64_t semente = 0; semente < 10; ++semente) {
        // The city is used because its stones give the NPCs obstacles to clear.
        const Mapa m = gerar("cidade", semente);
        EXPECT_LE(m.npcs.size(), 4u);
        for (const auto& [pos, npc] : m.npcs) {
            EXPECT_TRUE(pos.x >= 10 && pos.x <= 90 && pos.y >= 10 && pos.y <= 90);
            EXPECT_FALSE(celula(m, pos.x, pos.y)->obstaculo);
            EXPECT_TRUE(npc.nome == "Tambri" || npc.nome == "Sarvo" || npc.nome == "Velmo" || npc.nome == "Oduvar");
        }
    }
}

// Predicts the four positions from the seed alone and runs the real placement only when two
// coincide. With 81 * 81 = 6561 cells and six pairs, about one seed in 1100 does, so the limit
// leaves ample room.
TEST(MapaNpcs, MesmaPosicaoFicaComOUltimo) {
    // Procura uma semente em que dois NPCs caem na mesma célula.
    for (uint64_t semente = 0; semente < 200000; ++semente) {
        semear(semente);
        std::vector<Posicao> sorteadas;
        for (int i = 0; i < 4; ++i) {
            const int x = uniforme(10, 90);
            const int y = uniforme(10, 90);
            sorteadas.push_back({x, y});
        }
        const std::set<Posicao> distintas(sorteadas.begin(), sorteadas.end());
        if (distintas.size() == 4) continue;

        // Rewinds to the start of the sequence. limpar_grade runs in between and must draw
        // nothing, or the predicted positions would no longer match.
        semear(semente);
        Mapa m;
        limpar_grade(m);
        mapa::_posicionar_loja_e_npcs(m);
        EXPECT_EQ(m.npcs.size(), distintas.size());
        const std::vector<std::string> nomes{"Tambri", "Sarvo", "Velmo", "Oduvar"};
        // O último sorteado em cada posição é quem fica.
        for (std::size_t i = 0; i < 4; ++i) {
            bool repetido_depois = false;
            // Skips a name whose cell is drawn again later. If the second and fourth coincide,
            // "Sarvo" is skipped, "Oduvar" must hold the cell and the map has three NPCs.
            for (std::size_t j = i + 1; j < 4; ++j) repetido_depois |= sorteadas[j] == sorteadas[i];
            if (!repetido_depois) {
                EXPECT_EQ(m.npcs.at(sorteadas[i]).nome, nomes[i]);
            }
        }
        // One coinciding seed is enough to prove the rule.
        return;
    }
    // Reached only when no seed gave a coincidence, so the test can't pass without having checked
    // anything.
    FAIL() << "nenhuma semente com NPCs na mesma posição";
}
