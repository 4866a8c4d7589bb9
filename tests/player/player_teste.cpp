/*
 * Checks the player's rules: creation from settings, shooting and reloading, combos, damage, the
 * whistle, pickups and the duck radar. The fixture gives each test an empty map and duck manager,
 * while the clock, the settings and the records of speech and sounds come from its base class. A
 * typical test builds a player, clears the records, acts, and compares state, spoken texts and
 * sound files. Time moves only when a test raises agora and passes it on, so the limits are tested
 * to the millisecond.
 */
#include "ducks/ambiente_patos.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
// Jogador em (50, 50) num mapa de grama vazio, com um gerenciador sem patos.
class Jogadores : public teste_patos::AmbientePatos {
protected:
    Mapa mapa;
    GerenciadorPatos g;

    // The base environment is set up first, and TearDown undoes things in reverse, unloading the
    // whistle sound before the base is taken down.
    void SetUp() override {
        AmbientePatos::SetUp();
        limpar_grade(mapa);
    }
    void TearDown() override {
        descarregar_som_apito();
        AmbientePatos::TearDown();
    }

    // Um pato do tipo dado na célula do jogador, pronto para morrer no tiro.
    void pato_colado(const Jogador& p, const std::string& tipo) {
        Pato pato(tipo, 1);
        pato.x = p.x;
        pato.y = p.y;
        g.lista.push_back(pato);
    }

    // The item must be in the settings before criar_jogador, which reads it. preparar_nova_partida
    // then fills life and ammunition up to the maxima the item allows.
    Jogador novo_jogador(const std::string& item = "padrao") {
        config.definir("skin_pato_equipada", item);
        Jogador p = criar_jogador();
        p.preparar_nova_partida();
        return p;
    }
};

Pato pato_em(const std::string& tipo, int x, int y) {
    Pato p(tipo, 1);
    p.x = x;
    p.y = y;
    return p;
}

std::string ler_arquivo(const fs::path& caminho) {
    std::ifstream f(caminho);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
}  // namespace

TEST_F(Jogadores, CriacaoLeApitosEItemComFallback) {
    struct Caso {
        ordered_json apito;  // nulo: ausente
        ordered_json skin;
        int apitos;
        int vida_max, municao_max, escudo;
    };
    // With "lenda_vrt" the maxima are 5 + 1 = 6 life and 6 + 2 = 8 bullets, plus one shield. A
    // whistle count of 2.7 is cut to 2.
    const Caso casos[] = {
        {nullptr, nullptr, 0, 5, 6, 0},
        {3, "lagoa_prata", 3, 5, 7, 0},
        {2.7, "lenda_vrt", 2, 6, 8, 1},
        {"três", 42, 0, 5, 6, 0},           // tipos errados: fallback
        {ordered_json::array(), "desconhecido", 0, 5, 6, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.apito.dump() + " " + c.skin.dump());
        // The defaults are restored for each case, so a null entry really means a missing key and
        // not a leftover from the case before.
        restaurar_padroes();
        if (!c.apito.is_null()) config.definir("apito", c.apito);
        if (!c.skin.is_null()) config.definir("skin_pato_equipada", c.skin);
        Jogador p = criar_jogador();
        EXPECT_EQ(p.x, 50);
        EXPECT_EQ(p.y, 50);
        EXPECT_EQ(p.quantidade_apitos, c.apitos);
        EXPECT_EQ(p.vida_max, c.vida_max);
        EXPECT_EQ(p.municao_max, c.municao_max);
        EXPECT_EQ(p.escudo_exclusivo, c.escudo);
        EXPECT_EQ(p.vida, 5) << "a vida só enche em preparar_nova_partida";
        EXPECT_EQ(p.municao, 6);
        // 999 is the distance that stands for no duck nearby; the radar test expects it again for
        // an empty list.
        EXPECT_EQ(p.distancia_pato_proximo, 999);
    }
}

TEST_F(Jogadores, AplicarItemBaixaOQuePassaDoMaximo) {
    Jogador p = novo_jogador("lenda_vrt");
    EXPECT_EQ(p.vida, 6);
    EXPECT_EQ(p.municao, 8);
    // Swapping to a weaker item lowers the maxima, so life drops from 6 to 5 and ammunition from 8
    // to 6 instead of staying above the limit.
    config.definir("skin_pato_equipada", "pena_bronze");
    p.aplicar_item_exclusivo();
    EXPECT_EQ(p.vida, 5);
    EXPECT_EQ(p.municao, 6);
    EXPECT_DOUBLE_EQ(p.mod_exclusivo.multiplicador_pontos, 1.05);
}

TEST_F(Jogadores, IniciarJogadorCarregaOApitoELeConfiguracoes) {
    config.definir("apito", 4);
    config.definir("skin_pato_equipada", "pato_rubi");
    carregar_som_apito();
    Jogador jogador = criar_jogador();
    EXPECT_EQ(jogador.quantidade_apitos, 4);
    EXPECT_EQ(jogador.vida_max, 6);
    // Clearing the records here makes the whistle the first entry in tocados, whatever was played
    // while setting up.
    limpar_registros();
    EXPECT_TRUE(jogador.usar_apito(g));
    ASSERT_FALSE(tocados.empty());
    EXPECT_EQ(tocados[0].arquivo, "apito.wav");
    EXPECT_FALSE(tocados[0].com_pan);
}

TEST_F(Jogadores, RecargaPeloRelogio) {
    struct Caso {
        std::string item;
        int balas;
    };
    const Caso casos[] = {{"padrao", 6}, {"lagoa_prata", 7}, {"lenda_vrt", 8}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.item);
        Jogador p = novo_jogador(c.item);
        limpar_registros();
        // Firing one shot fewer than the magazine holds leaves one bullet, which separates an
        // ordinary shot from the one that starts the reload.
        for (int i = 0; i < c.balas - 1; ++i) p.atirar(g, mapa, agora);
        EXPECT_FALSE(p.recarregando);
        EXPECT_EQ(p.municao, 1);
        p.atirar(g, mapa, agora);
        EXPECT_TRUE(p.recarregando) << "o tiro que esvazia o pente já recarrega";
        EXPECT_EQ(p.timer_recarga, agora);
        EXPECT_EQ(falas.back().texto, "Recarregando");
        EXPECT_EQ(tocados.back().arquivo, "recarregar.wav");

        // Tiro durante a recarga: recusado, sem gastar bala.
        limpar_registros();
        EXPECT_EQ(p.atirar(g, mapa, agora), 0);
        EXPECT_EQ(p.municao, 0);
        EXPECT_EQ(textos_falados(), std::vector<std::string>{"Recarregando..."});
        EXPECT_TRUE(tocados.empty());

        agora += 1500;
        p.atualizar(agora);
        EXPECT_TRUE(p.recarregando) << "1500 ms ainda não bastam";
        // The reload ends when more than 1500 ms have passed, so the check at exactly 1500 must
        // still find it running and 1501 must finish it.
        agora += 1;
        p.atualizar(agora);
        EXPECT_FALSE(p.recarregando);
        EXPECT_EQ(p.municao, c.balas);
        EXPECT_EQ(falas.back().texto, std::to_string(c.balas) + " balas prontas");
        // The first call starts a reload with a full magazine; the records are then cleared so
        // that the silence can be blamed on the second call.
        p.iniciar_recarga(agora);
        limpar_registros();
        p.iniciar_recarga(agora);
        EXPECT_TRUE(falas.empty()) << "chamar de novo durante a recarga não faz nada";
        agora += 5000;
        p.atualizar(agora);
    }
}

TEST_F(Jogadores, TiroDuranteRecargaGuardaComboENaoQuebraObstaculo) {
    Jogador p = novo_jogador();
    celula(mapa, 49, 49)->obstaculo = "madeira";
    p.combo = 4;
    p.timer_combo = agora;
    p.iniciar_recarga(agora);
    // Bullets are put back by hand so that the refusal comes from the running reload and not from
    // an empty magazine.
    p.municao = 3;
    EXPECT_EQ(p.atirar(g, mapa, agora), 0);
    EXPECT_EQ(p.combo, 4);
    EXPECT_EQ(p.municao, 3);
    EXPECT_TRUE(celula(mapa, 49, 49)->obstaculo.has_value());
}

TEST_F(Jogadores, ComboEmCadeiaEJanelaDeTresSegundos) {
    struct Caso {
        std::string item;
        std::string tipo;
        std::vector<int> somas;
    };
    // Points are the duck's value × (1 + 0.1 × combo) × the item's multiplier, cut to a whole
    // number. The third "lenda_vrt" kill gives 30 × 1.3 × 1.1 = 42.9, so 42; the third
    // "pena_bronze" kill gives 13.65, so 13.
    const Caso casos[] = {
        {"padrao", "normal", {11, 12, 13}},
        {"pena_bronze", "normal", {11, 12, 13}},   // 10 × 1.1 × 1.05 = 11.55
        {"lenda_vrt", "lider", {36, 39, 42}},      // 30 × 1.2 × 1.1 = 39.6
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.item);
        Jogador p = novo_jogador(c.item);
        limpar_registros();
        for (std::size_t i = 0; i < c.somas.size(); ++i) {
            pato_colado(p, c.tipo);
            int antes = p.pontos;
            p.atirar(g, mapa, agora);
            EXPECT_EQ(p.pontos - antes, c.somas[i]) << i;
            agora += 3000;
            p.atualizar(agora);  // 3000 ms exatos ainda mantêm a corrente
        }
        EXPECT_EQ(p.combo, 3);
        // The timer holds the moment of the last kill, and the loop has moved the clock 3000 ms
        // past it.
        EXPECT_EQ(p.timer_combo, agora - 3000);
        std::vector<std::string> combos;
        for (const auto& f : falas) {
            if (f.texto.rfind("Combo", 0) == 0) combos.push_back(f.texto);
        }
        // The first kill is not announced, so three kills leave two combo messages.
        EXPECT_EQ(combos, (std::vector<std::string>{"Combo 2!", "Combo 3!"}));

        // One more millisecond makes 3001 since the last kill, which breaks the chain; the next
        // kill earns the first amount again.
        agora += 1;
        p.atualizar(agora);
        EXPECT_EQ(p.combo, 0);
        pato_colado(p, c.tipo);
        int antes = p.pontos;
        p.atirar(g, mapa, agora);
        EXPECT_EQ(p.pontos - antes, c.somas[0]) << "recomeça depois da janela";
        g.lista.clear();
    }
}

// On paper 30 × (1 + 0.1 × 31) is 123, but the floating-point product falls just below it and is
// cut to 122. Reordering or rounding the formula would change this score.
TEST_F(Jogadores, TrigesimoPrimeiroAbateDeTrintaPontosSoma122) {
    Jogador p = novo_jogador();
    p.combo = 30;
    pato_colado(p, "lider");
    // The return value is the duck's plain value of 30, while the score rises by the multiplied
    // amount.
    EXPECT_EQ(p.atirar(g, mapa, agora), 30);
    EXPECT_EQ(p.combo, 31);
    EXPECT_EQ(p.pontos, 122);
    EXPECT_EQ(falas.back().texto, "Combo 31!");
}

TEST_F(Jogadores, TiroSemAbateZeraComboEQuebraOPrimeiroObstaculo) {
    Jogador p = novo_jogador();
    celula(mapa, 49, 51)->obstaculo = "madeira";  // (-1, 1): o primeiro na ordem
    celula(mapa, 50, 49)->obstaculo = "pedra";    // (0, -1)
    // The boss stands one cell away with 10 life, so the shot hits but does not kill. A hit
    // without a kill still counts as a miss for the combo.
    Pato chefe = pato_em("normal", 51, 50);
    configurar_chefe(chefe, 10);
    g.lista.push_back(chefe);
    p.combo = 5;
    limpar_registros();

    EXPECT_EQ(p.atirar(g, mapa, agora), 0) << "ferir o chefe não dá pontos";
    EXPECT_EQ(p.combo, 0);
    EXPECT_EQ(g.lista[0].vida, 9);
    // One shot breaks a single obstacle. Neighbours are scanned with x as the outer step; with y
    // outside, (0, -1) would come before (-1, 1) and the stone would go instead.
    EXPECT_FALSE(celula(mapa, 49, 51)->obstaculo.has_value());
    EXPECT_TRUE(celula(mapa, 50, 49)->obstaculo.has_value());
    EXPECT_EQ(textos_falados(), std::vector<std::string>{"madeira destruída!"});
    EXPECT_EQ(arquivos_tocados(), (std::vector<std::string>{"tiro.wav", "pato.wav"}));
    EXPECT_EQ(p.municao, 5);
}

TEST_F(Jogadores, EscudoDoItemAbsorveOPrimeiroGolpe) {
    struct Caso {
        std::string item;
        int vida_apos_dois;
    };
    const Caso casos[] = {{"padrao", 3}, {"guardiao_do_brejo", 4}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.item);
        Jogador p = novo_jogador(c.item);
        // The second round shows that preparar_nova_partida refills both life and shield; a shield
        // spent for good would leave 3 life here instead of 4.
        for (int partida = 0; partida < 2; ++partida) {
            p.preparar_nova_partida();
            p.combo = 2;
            limpar_registros();
            EXPECT_FALSE(p.levar_dano(agora));
            EXPECT_FALSE(p.levar_dano(agora));
            EXPECT_EQ(p.vida, c.vida_apos_dois);
            EXPECT_EQ(p.combo, 0);
            if (c.item == "padrao") {
                EXPECT_EQ(textos_falados(), (std::vector<std::string>{"Atenção, vida em 4", "Atenção, vida em 3"}));
                EXPECT_EQ(arquivos_tocados(), (std::vector<std::string>{"dano.wav", "dano.wav"}));
            } else {
                // The absorbed hit is spoken but plays no damage sound, so two hits leave a single
                // "dano.wav".
                EXPECT_EQ(textos_falados(),
                          (std::vector<std::string>{"Escudo exclusivo absorveu o dano.", "Atenção, vida em 4"}));
                EXPECT_EQ(arquivos_tocados(), std::vector<std::string>{"dano.wav"});
            }
        }
    }
}

// Damage defaults to 1, so life goes from 2 to 1 and then, with 3 more, to -2. It is not clamped
// at zero, and the result turns true once the player is dead.
TEST_F(Jogadores, DanoFatal) {
    Jogador p = novo_jogador();
    p.vida = 2;
    EXPECT_FALSE(p.levar_dano(agora));
    EXPECT_TRUE(p.levar_dano(agora, 3));
    EXPECT_EQ(p.vida, -2);
    EXPECT_EQ(falas.back().texto, "Atenção, vida em -2");
}

// Follows two whistles through use, saving and refusal. The count is taken from the settings,
// lowered and written back to memory and disk, so it goes 2, 1, 0, and the third attempt fails
// with no sound.
TEST_F(Jogadores, ApitoGastaUmSalvaEAtraiOsPatos) {
    carregar_som_apito();
    config.definir("bonus_atordoamento_apito_ativo", 25);
    config.definir("apito", 2);
    Jogador p = novo_jogador();
    p.quantidade_apitos = 0;  // cópia velha: o apito relê a configuração
    g.lista.push_back(pato_em("normal", 10, 50));
    limpar_registros();

    EXPECT_TRUE(p.usar_apito(g));
    EXPECT_EQ(p.quantidade_apitos, 1);
    EXPECT_EQ(config.ler("apito"), 1);
    EXPECT_NE(ler_arquivo(ARQUIVO_CONFIG()).find("\"apito\": 1"), std::string::npos) << "salvo no arquivo";
    EXPECT_EQ(g.lista[0].timer_atordoado, 70);
    // The duck starts at x = 10 and is drawn one cell toward the player at x = 50.
    EXPECT_EQ(g.lista[0].x, 11);
    EXPECT_EQ(arquivos_tocados(), (std::vector<std::string>{"apito.wav", "pato.wav"}));
    EXPECT_EQ(textos_falados(), std::vector<std::string>{"Você usou o apito!"});

    EXPECT_TRUE(p.usar_apito(g));
    limpar_registros();
    EXPECT_FALSE(p.usar_apito(g));
    EXPECT_EQ(p.quantidade_apitos, 0);
    EXPECT_EQ(textos_falados(), std::vector<std::string>{"Sem apitos."});
    EXPECT_TRUE(tocados.empty());
}

TEST_F(Jogadores, ApitoDeTipoErradoValeZero) {
    // A negative number has the right type but is also treated as no whistles.
    const ordered_json valores[] = {"dois", nullptr, -3, ordered_json::object()};
    for (const ordered_json& v : valores) {
        SCOPED_TRACE(v.dump());
        config.definir("apito", v);
        Jogador p = novo_jogador();
        limpar_registros();
        EXPECT_FALSE(p.usar_apito(g));
        EXPECT_EQ(textos_falados(), std::vector<std::string>{"Sem apitos."});
    }
}

TEST_F(Jogadores, InteragirNaCabanaReleOsApitos) {
    Jogador p = novo_jogador();
    // The setting changes after the player was created, so the player's own count stays at 0 until
    // a visit to the hut refreshes it. Interacting elsewhere returns nothing and leaves the count
    // alone.
    config.definir("apito", 3);
    p.x = 30;
    p.y = 30;
    EXPECT_EQ(p.interagir(mapa), std::nullopt);
    EXPECT_EQ(p.quantidade_apitos, 0);
    p.x = 50;
    p.y = 4;
    EXPECT_EQ(p.interagir(mapa), Interacao::loja);
    EXPECT_EQ(p.quantidade_apitos, 3);
}

TEST_F(Jogadores, MoverPedeLicencaAoMapa) {
    Jogador p = novo_jogador();
    celula(mapa, 51, 50)->obstaculo = "madeira";
    EXPECT_FALSE(p.mover(1, 0, mapa));
    EXPECT_EQ(p.x, 50);
    // The refused step left the position untouched, so this diagonal starts from (50, 50) and ends
    // at (49, 51).
    EXPECT_TRUE(p.mover(-1, 1, mapa));
    EXPECT_EQ(p.x, 49);
    EXPECT_EQ(p.y, 51);
    p.x = 0;
    // From x = 0 the step would lead to -1, outside the map, and is refused without moving the
    // player.
    EXPECT_FALSE(p.mover(-1, 0, mapa));
    EXPECT_EQ(p.x, 0);
}

TEST_F(Jogadores, PegarOvoEItemNaMesmaVez) {
    Jogador p = novo_jogador();
    // The cell is 2 away on both axes, the farthest the item search reaches. Taking the item
    // leaves the obstacle in the same cell.
    celula(mapa, 52, 48)->item = "Vacina";
    celula(mapa, 52, 48)->obstaculo = "pedra";
    g.ovos.push_back(Ovo{40, 40, "ouro", 100});
    g.ovos.push_back(Ovo{51, 51, "ouro", 100});
    g.ovos.push_back(Ovo{49, 50, "ouro", 100});
    limpar_registros();

    EXPECT_EQ(p.pegar_item(g, mapa), "Vacina");
    EXPECT_FALSE(celula(mapa, 52, 48)->item.has_value());
    EXPECT_TRUE(celula(mapa, 52, 48)->obstaculo.has_value());
    EXPECT_EQ(p.pontos, 200);
    // The egg at (51, 51), 1.41 away, goes before the nearer one at (49, 50) because list order
    // decides. The far egg stays at index 0 and the near one moves to index 1.
    ASSERT_EQ(g.ovos.size(), 2u) << "um ovo por vez, o primeiro da lista";
    EXPECT_EQ(g.ovos[1].x, 49);
    EXPECT_EQ(textos_falados(), (std::vector<std::string>{"Ovo de ouro coletado! Mais duzentos pontos.",
                                                          "Você pegou Vacina"}));
    EXPECT_EQ(arquivos_tocados(), std::vector<std::string>{"item.wav"});
}

TEST_F(Jogadores, PegarItemDeTreinoRecuperaVidaAteOMaximo) {
    Jogador p = novo_jogador();
    p.vida = 4;
    // The first round heals from 4 to 5. The second starts at the maximum and shows that the item
    // is still used up and announced, but life does not pass 5.
    for (int i = 0; i < 2; ++i) {
        celula(mapa, 50, 50)->item = "bonus_health";
        limpar_registros();
        EXPECT_EQ(p.pegar_item(g, mapa), "bonus_health");
        EXPECT_EQ(p.vida, 5);
        EXPECT_EQ(textos_falados(), std::vector<std::string>{"Vida recuperada!"});
    }
}

// The item's reach is counted per axis and stops at 2, while the egg's is a straight-line distance
// that must stay below 2.0. Both things lie just outside, so the player gets a guiding beep
// instead.
TEST_F(Jogadores, PegarNadaBipaParaOItemMaisPerto) {
    Jogador p = novo_jogador();
    celula(mapa, 47, 53)->item = "Chave";   // a 3 de distância em cada eixo: fora do raio 2
    g.ovos.push_back(Ovo{52, 50, "ouro", 100});  // a 2.0: fora do alcance do ovo
    limpar_registros();
    EXPECT_EQ(p.pegar_item(g, mapa), std::nullopt);
    EXPECT_EQ(p.pontos, 0);
    EXPECT_EQ(g.ovos.size(), 1u);
    ASSERT_EQ(tocados.size(), 1u);
    EXPECT_EQ(tocados[0].arquivo, "bip.wav");
    // The sound is placed by the item's x of 47 scaled by 10.24, which gives 481.28.
    EXPECT_DOUBLE_EQ(tocados[0].posicao, 47 * 10.24);
    EXPECT_EQ(textos_falados(),
              std::vector<std::string>{"Nada para coletar aqui. Procure o bip do item por perto."});
}

TEST_F(Jogadores, RadarAvisaAoEntrarNaDistanciaDeAlerta) {
    Jogador p = novo_jogador();
    // Cada passo: distância do pato mais próximo e se avisa.
    struct Passo {
        int dx, dy;
        bool avisa;
    };
    // The alert distance is 3 and must be undercut: 2.83 warns, 3.0 does not. The steps share one
    // player, since a warning comes on entering the zone and the duck has to leave before the next
    // one.
    const Passo passos[] = {
        {2, 2, true},    // 2.83
        {2, 1, false},   // 2.24: ainda dentro
        {3, 0, false},   // 3.0: fora, rearma
        {2, 0, true},
        {0, 3, false},
        {-1, 0, true},
    };
    for (const Passo& s : passos) {
        SCOPED_TRACE(std::to_string(s.dx) + "," + std::to_string(s.dy));
        // The distant duck comes first in the list, so the radar must pick the nearest one and not
        // simply the first.
        std::vector<Pato> lista{pato_em("normal", 90, 90), pato_em("sentinela", 50 + s.dx, 50 + s.dy)};
        limpar_registros();
        p.verificar_proximidade(lista);
        EXPECT_EQ(textos_falados(), s.avisa ? std::vector<std::string>{"Cuidado, pato sentinela colado!"}
                                            : std::vector<std::string>{});
        EXPECT_DOUBLE_EQ(p.distancia_pato_proximo, std::hypot(s.dx, s.dy));
    }
    p.verificar_proximidade({});
    EXPECT_EQ(p.distancia_pato_proximo, 999);
}

// Both ducks are 4 cells away, beyond the basic alert distance of 3 but within the 5 that
// "eco_sonar" gives. The tie goes to the earlier duck in the list.
TEST_F(Jogadores, RadarEmpateFicaComOPrimeiroEEcoSonarAlcancaMais) {
    Jogador p = novo_jogador("eco_sonar");
    std::vector<Pato> lista{pato_em("lider", 46, 50), pato_em("kamikaze", 54, 50)};
    p.verificar_proximidade(lista);
    EXPECT_EQ(textos_falados(), std::vector<std::string>{"Cuidado, pato lider colado!"});
}

TEST_F(Jogadores, LinhaDeStatus) {
    struct Caso {
        ordered_json skin;
        std::string nome;
    };
    // A missing item and one of the wrong type are both spoken as "padrao", so the status line
    // does not read out a raw setting.
    const Caso casos[] = {{nullptr, "padrao"}, {"unicornio_negro", "unicornio_negro"}, {7, "padrao"}};
    for (const Caso& c : casos) {
        restaurar_padroes();
        if (!c.skin.is_null()) config.definir("skin_pato_equipada", c.skin);
        Jogador p = criar_jogador();
        p.municao = 3;
        p.pontos = 1234;
        p.quantidade_apitos = 2;
        limpar_registros();
        p.falar_status();
        ASSERT_EQ(falas.size(), 1u);
        EXPECT_EQ(falas[0].texto, "Vida 5. Munição 3. Pontos 1234. Você tem 2 apitos. Item exclusivo equipado " +
                                      c.nome + ".");
        EXPECT_TRUE(falas[0].interromper);
    }
}

TEST_F(Jogadores, RecargaSobreviveAoFimDaPartida) {
    Jogador p = novo_jogador();
    // A single bullet makes the next shot empty the magazine and start the reload without firing a
    // whole round.
    p.municao = 1;
    p.atirar(g, mapa, agora);
    ASSERT_TRUE(p.recarregando);
    p.pontos = 500;
    p.preparar_nova_partida();
    EXPECT_TRUE(p.recarregando);
    EXPECT_EQ(p.pontos, 500) << "preparar não zera pontos";
    // Preparing a match fills the magazine to 6 but does not cancel the reload, so this shot is
    // refused and costs no bullet until the 1500 ms have passed.
    EXPECT_EQ(p.atirar(g, mapa, agora), 0);
    EXPECT_EQ(p.municao, 6);
    agora += 1501;
    p.atualizar(agora);
    EXPECT_FALSE(p.recarregando);
}
