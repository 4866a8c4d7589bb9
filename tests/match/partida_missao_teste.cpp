// A partida de uma missão: a coleta com G, o chefe na cabana e a cabana trancada.
#include "match/ambiente_partida.h"

#include "core/config.h"
#include "core/console.h"
#include "core/console_costura.h"
#include "core/fala.h"
#include "core/fala_costura.h"
#include "ducks/gerenciador_patos.h"
#include "match/jogo.h"
#include "player/player.h"
#include "world/mapa.h"

#include <algorithm>

using namespace teste_partida;

namespace {
using PartidaNaTela = AmbientePartida;
}  // namespace

TEST_F(PartidaNaTela, MissaoGanhaComG) {
    const ParamsMissao params{2, "Amostra Viral", "pantano", false, std::nullopt, false, std::nullopt, std::nullopt};
    // Item and life are captured by copy because the action runs later, inside the match, when the
    // arguments are gone. Clearing the surroundings first also removes whatever the previous batch
    // left in the player's cell.
    auto por_item = [this](const std::string& item, int vida) {
        return [this, item, vida] {
            limpar_arredores(partida);
            jogador.vida = vida;
            celula(partida.mapa, jogador.x, jogador.y)->item = item;
        };
    };
    // Life goes from 3 to 4 with the first kit, while the second, at 5, still announces 5, so the
    // value is capped there. The feather adds nothing to the count, and the two samples that
    // follow complete the goal of 2.
    lote({tecla(SDLK_g)}, KMOD_NONE, por_item("Kit Médico", 3));
    lote({tecla(SDLK_g)}, KMOD_NONE, por_item("Kit Médico", 5));
    lote({tecla(SDLK_g)}, KMOD_NONE, por_item("Pena de Ganso", 5));
    lote({tecla(SDLK_g)}, KMOD_NONE, por_item("Amostra Viral", 5));
    lote({tecla(SDLK_g), tecla(SDLK_TAB)}, KMOD_NONE, por_item("Amostra Viral", 5));
    lote({tecla(SDLK_ESCAPE)});

    EXPECT_EQ(rodar_partida(params), ResultadoPartida::vitoria);

    std::vector<std::string> esperado = {"Vida restaurada para 4", "Vida restaurada para 5",
                                         "Amostra Viral coletado! 1 de 2.", "Amostra Viral coletado! 2 de 2."};
    std::vector<std::string> obtido;
    for (const std::string& f : falas())
        if (f.rfind("Vida restaurada", 0) == 0 || f.find("coletado!") != std::string::npos) obtido.push_back(f);
    EXPECT_EQ(obtido, esperado) << "outro item não conta";
    EXPECT_EQ(falas().back(), "Amostra Viral coletado! 2 de 2.") << "volta na hora, sem tratar o Tab";
    EXPECT_TRUE(envios.empty());
    EXPECT_TRUE(musicas.empty()) << "a missão não mexe na música";
    // The Esc batch is still queued: the match ended by reaching its goal, not by the key.
    EXPECT_EQ(lotes.size(), 1u);
}

TEST_F(PartidaNaTela, ChefeNasceNaCabanaComAVidaPedida) {
    struct Caso {
        std::optional<int> hp;
        int esperado;
    };
    // An explicit life of 3 is used as given; without a value the boss gets 7000.
    for (const Caso& c : {Caso{3, 3}, Caso{std::nullopt, 7000}}) {
        SCOPED_TRACE(c.esperado);
        const ParamsMissao params{1, "Chifre", "arena", true, c.hp, true, std::nullopt, std::nullopt};
        // Starts at -1 so that an action that never ran is not mistaken for a match without a
        // boss.
        int chefes = -1;
        Pato visto("normal", 1);
        // One empty frame lets the match create the boss before the snapshot. The boss is copied
        // into `visto` because the list keeps changing while the match runs.
        vazios(1);
        acao([&] {
            chefes = 0;
            for (const Pato& p : gerenciador.lista)
                if (p.e_chefe) {
                    ++chefes;
                    visto = p;
                }
        });
        // Gives the match further frames in which a second boss could appear; the recount after
        // the run must still find one.
        vazios(3);
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(params), ResultadoPartida::menu);
        EXPECT_EQ(chefes, 1);
        EXPECT_EQ(visto.x, 50);
        EXPECT_EQ(visto.y, 2);
        EXPECT_EQ(visto.vida, c.esperado);
        EXPECT_EQ(visto.tipo, "Unicórnio Corrompido");
        int n = 0;
        for (const Pato& p : gerenciador.lista) n += p.e_chefe;
        EXPECT_EQ(n, 1) << "o chefe vem uma vez só";
    }
}

TEST_F(PartidaNaTela, MissaoDoChefeNomeiaOChefeDepoisOPatoMaisProximoETrancaACabana) {
    const ParamsMissao params{1, "Chifre", "arena", true, 3, true, std::nullopt, std::nullopt};
    // Removes kamikazes right before the shot and before the second query, so none of them can be
    // named as the nearest target.
    auto sem_kamikazes = [this] {
        std::erase_if(gerenciador.lista, [](const Pato& p) { return p.tipo == "kamikaze"; });
    };
    vazios(1);
    lote({tecla(SDLK_n)}, KMOD_NONE, [this] {
        limpar_arredores(partida);
        auto it = std::find_if(gerenciador.lista.begin(), gerenciador.lista.end(),
                               [](const Pato& p) { return p.e_chefe; });
        // A failure here returns only from this lambda; the match goes on with the list untouched.
        ASSERT_NE(it, gerenciador.lista.end());
        // Copied first because replacing the list below invalidates the iterator.
        Pato chefe = *it;
        chefe.x = 50;
        chefe.y = 40;
        chefe.timer_atordoado = 1000;
        // O chefe longe, dois patos comuns mais perto, empatados.
        gerenciador.lista = {pato_em("normal", 53, 46), chefe, pato_em("normal", 45, 50)};
    });
    // Puts the boss next to the player with 1 life, so a single shot is enough to bring it down.
    lote({tecla(SDLK_SPACE)}, KMOD_NONE, [&] {
        sem_kamikazes();
        for (Pato& p : gerenciador.lista)
            if (p.e_chefe) {
                p.x = 51;
                p.y = 50;
                p.vida = 1;
            }
    });
    lote({tecla(SDLK_n)}, KMOD_NONE, sem_kamikazes);
    // The player is placed by the cabin for this attempt to enter, which must be refused although
    // the boss has already fallen.
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [this] {
        jogador.x = 50;
        jogador.y = 3;
    });
    lote({tecla(SDLK_ESCAPE)});

    // The dropped item is never collected with G, so the mission stays unfinished and Esc leads to
    // the menu.
    EXPECT_EQ(rodar_partida(params), ResultadoPartida::menu);

    // The distances fit a player at (50, 50): the boss at (50, 40) is 10 away and is named first
    // although both ducks are nearer.
    int chefe = posicao("Unicórnio a 10 metros, acima");
    int neutralizado = posicao("O Unicórnio foi neutralizado! Colete o Chifre aos seus pés!");
    // Both ducks are 5 away: (53, 46) by the square root of 9 + 16, and (45, 50) in a straight
    // line. The tie goes to the first in the list, hence up and to the right.
    int alvo = posicao("Alvo a 5 metros, acima direita");
    ASSERT_GE(chefe, 0);
    EXPECT_GT(neutralizado, chefe);
    EXPECT_GT(alvo, neutralizado);
    EXPECT_TRUE(falou("Kaspel trancou a loja! O Unicórnio está perto!"));
    EXPECT_FALSE(falou("Cabana detectada. Use Shift mais Enter."));
    // "Mercadinho" opens the shop's welcome, so no line starting with it means that the player
    // never got in.
    for (const std::string& f : falas()) EXPECT_EQ(f.rfind("Mercadinho", 0), std::string::npos);
    EXPECT_EQ(musicas, (std::vector<std::string>{""})) << "a missão só para a trilha no fim";
}
