// A cabana aberta de dentro da partida: brinde, compras e o tempo da visita.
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

// The shop's loop takes its keys from the same queue as the match, so the order of batches decides
// which of the two reads each one: enter, query inside, leave, enter again, close, then Esc back
// in the match.
TEST_F(PartidaNaTela, VisitaACabanaComBrindeUmaVezSo) {
    auto na_cabana = [this] {
        limpar_arredores(partida);
        partida.mapa.npcs.clear();
        jogador.x = 50;
        jogador.y = 4;
    };
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, na_cabana);
    lote({tecla(SDLK_c)});                              // dentro da cabana
    lote({tecla(SDLK_RETURN)}, KMOD_RSHIFT);            // sai
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT);            // entra de novo: sem brinde
    lote({fechar()});                                   // fechar a janela só sai da cabana
    lote({tecla(SDLK_ESCAPE)});

    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);

    const std::string brinde = "Kaspel diz: Pegue 1000 pontos como cortesia. É por conta da casa.";
    const std::string boas_vindas =
        "Mercadinho do Kaspel. Use as setas para andar. NPCs nos cantos, Kaspel em 7 7 e Vitrine em 10 10. "
        "Shift+Enter para sair.";
    // The hint line anchors the check: the gift and then the welcome must be the very next two
    // lines. Searching from index + 3 skips that first welcome and finds the one of the second
    // visit, whose preceding line must not be the gift.
    int cabana = posicao("Cabana detectada. Use Shift mais Enter.");
    ASSERT_GE(cabana, 0);
    EXPECT_EQ(falas()[static_cast<std::size_t>(cabana) + 1], brinde);
    EXPECT_EQ(falas()[static_cast<std::size_t>(cabana) + 2], boas_vindas);
    EXPECT_TRUE(falou("X 10, Y 18. 1000 pontos."));
    int segunda = posicao(boas_vindas, static_cast<std::size_t>(cabana) + 3);
    ASSERT_GT(segunda, 0);
    EXPECT_NE(falas()[static_cast<std::size_t>(segunda) - 1], brinde);
    // 1000 and not 2000 after two visits. The flag is then checked both in memory and in the saved
    // file.
    EXPECT_EQ(jogador.pontos, 1000);
    EXPECT_TRUE(config.ler_bool("cortesia_recebida", false));
    EXPECT_NE(apoio::ler(ARQUIVO_CONFIG()).find("\"cortesia_recebida\": true"), std::string::npos);
    // An empty string marks a stop, so each visit stops the match track, plays the radio, stops it
    // and restarts the track. The last stop belongs to the end of the match.
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg", "", "radio_loja.ogg", "", "trilhalagoa.ogg", "",
                                                 "radio_loja.ogg", "", "trilhalagoa.ogg", ""}));
}

TEST_F(PartidaNaTela, CompraComOPrecoExatoEDepoisSemPontos) {
    // Marks the gift as already received; otherwise its 1000 points would spoil the exact price of
    // 200.
    config.definir("cortesia_recebida", true);
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [this] {
        limpar_arredores(partida);
        jogador.x = 50;
        jogador.y = 4;
        jogador.pontos = 200;
        jogador.municao = 2;
    });
    // The visit starts at X 10, Y 18 and up lowers Y, so eight steps reach Y 10, where the
    // showcase is. All eight arrive in one batch, and each one is handled.
    std::vector<SDL_Event> ate_a_vitrine(8, tecla(SDLK_UP));
    lote(ate_a_vitrine);
    // The first E opens the showcase, the second spends the 200 points, and the third is refused
    // at 0. The showcase stays open between them, so the four expected lines are consecutive.
    lote({tecla(SDLK_e)});
    lote({tecla(SDLK_e)});
    lote({tecla(SDLK_e)});
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT);
    lote({tecla(SDLK_ESCAPE)});

    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);

    std::vector<std::string> esperado = {
        "Você está na frente da Vitrine. Aperte E para ver os produtos.",
        "Vitrine aberta. Use cima e baixo para escolher. Munição de Elite: 200 pontos. Aperte E para confirmar.",
        "Comprado: Munição de Elite!",
        "Pontos insuficientes.",
    };
    int i = posicao(esperado[0]);
    ASSERT_GE(i, 0);
    auto f = falas();
    EXPECT_EQ(std::vector<std::string>(f.begin() + i, f.begin() + i + 4), esperado);
    EXPECT_EQ(jogador.pontos, 0);
    EXPECT_EQ(jogador.municao, 6);
    EXPECT_EQ(vezes_tocado("unstableplankstep1.ogg"), 8);
    EXPECT_EQ(vezes_tocado("moeda.wav"), 1);
    EXPECT_EQ(vezes_tocado("erro_dinheiro.wav"), 1);
}

TEST_F(PartidaNaTela, OTempoDaVisitaSaiDoRelogioNoQuadroSeguinte) {
    struct Caso {
        uint32_t visita_ms;
        std::string esperado;  // primeira fala depois de voltar à partida
    };
    // After 112000 ms some time remains and the first line back is the countdown "7"; after 130000
    // ms it is the time-out sentence.
    for (const Caso& c : {Caso{112000, "7"}, Caso{130000, "O tempo acabou! Pontuação final: 0 pontos na onda 1."}}) {
        SCOPED_TRACE(c.visita_ms);
        registro.clear();
        envios.clear();
        config.definir("cortesia_recebida", true);
        lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [this] {
            limpar_arredores(partida);
            so_estes_patos(gerenciador, {});
            jogador.x = 50;
            jogador.y = 4;
        });
        uint32_t saida = 0;
        // Runs after the wait has advanced the clock and before the exit key is queued, so the
        // whole jump counts as visit time. The captured locals stay alive because the action runs
        // within this same iteration.
        lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [&] {
            agora += c.visita_ms;
            saida = agora;
        });
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        // A match that ends by time may leave the Esc batch undelivered, and it would leak into
        // the next case.
        lotes.clear();

        int depois = -1;
        // Finds the first line from the exit onwards that does not start with "Pato ", since duck
        // announcements may come in between.
        for (std::size_t i = 0; i < registro.size(); ++i)
            if (registro[i].quando >= saida && registro[i].texto.rfind("Pato ", 0) != 0) {
                depois = static_cast<int>(i);
                break;
            }
        ASSERT_GE(depois, 0);
        EXPECT_EQ(registro[static_cast<std::size_t>(depois)].texto, c.esperado);
        // Waits advance `agora`, so an equal instant shows that no time passed between leaving and
        // this line.
        EXPECT_EQ(registro[static_cast<std::size_t>(depois)].quando, saida) << "logo no primeiro quadro";
    }
}
