/*
 * Plays the training mode from start to end with scripted key presses and compares what it speaks
 * with the expected lines. A test queues frames of SDL events in roteiro, some with a hook that
 * edits the map, the player or the ducks, then rodar runs iniciar_tutorial over them. Speech
 * collects in fala, and falas_do_tutorial reduces it to the tutorial's own lines, so their order
 * shows which step advanced and when. The match in partida, the config values and the captured
 * speech are shared by a whole test, and tests that loop or run twice depend on that.
 */
#include "core/aleatorio.h"
#include "core/config.h"
#include "ducks/gerenciador_patos.h"
#include "player/player.h"
#include "screens/apoio_telas.h"
#include "screens/tutorial.h"
#include "world/mapa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using apoio::fechar;
using apoio::tecla;

const std::string INTRO =
    "Modo tutorial iniciado. Agora você treina dentro do mapa. Escape volta ao menu. Enter repete a instrução atual.";
const std::string CONCLUIDO = "Tutorial concluído com sucesso. Você já pode jogar.";
const std::string SAINDO = "Saindo do tutorial.";
// Steps are numbered from 1 as in the expected lists, while the table counts from 0: passo(1)
// reads entry 0.
std::string passo(int n) { return PASSOS_TUTORIAL[static_cast<std::size_t>(n - 1)].fala; }

class TutorialTeste : public apoio::TelaTeste {
protected:
    // Must stay above the two references, since members are initialised in declaration order.
    // SetUp later assigns a new player into partida, which changes the object in place and keeps
    // jogador valid.
    Partida partida;
    Jogador& jogador = partida.jogador;
    GerenciadorPatos& gerenciador = partida.patos;

    void SetUp() override {
        apoio::TelaTeste::SetUp();
        semear(7);
        carregar_som_apito();
        partida.jogador = criar_jogador();
    }
    void TearDown() override {
        descarregar_som_apito();
        apoio::TelaTeste::TearDown();
    }
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        iniciar_tutorial(tela, relogio, partida);
    }
    // Só as falas do próprio tutorial (as do jogador ficam de fora).
    std::vector<std::string> falas_do_tutorial() const {
        // Exact matches cover the fixed lines. The distance lines vary, so they are recognised
        // below by their prefix; rfind with position 0 is a starts-with test.
        std::set<std::string> proprias = {INTRO, CONCLUIDO, SAINDO, "Nenhum pato ativo no treino."};
        for (const auto& p : PASSOS_TUTORIAL) proprias.insert(p.fala);
        std::vector<std::string> v;
        for (const auto& t : fala.textos()) {
            if (proprias.count(t) || t.rfind("Pato de treino a ", 0) == 0) v.push_back(t);
        }
        return v;
    }
    bool falou(const std::string& t) const {
        auto v = fala.textos();
        return std::find(v.begin(), v.end(), t) != v.end();
    }
};

TEST_F(TutorialTeste, SeisPassosComAsCondicoesCertas) {
    // The stone goes on (50, 49), just above the start at (50, 50), so UP and w leave step 1
    // unfinished. Then n gives the distance, Enter repeats step 1 and RIGHT completes it. Later
    // frames finish one step each; g and h do so because they come when their own step is active.
    roteiro.quadro({})
        .quadro({tecla(SDLK_UP), tecla(SDLK_w), tecla(SDLK_n), tecla(SDLK_a), tecla(SDLK_RETURN), tecla(SDLK_RIGHT)},
                [this] { celula(partida.mapa, 50, 49)->obstaculo = "pedra"; })
        .quadro({tecla(SDLK_n)})
        .quadro({tecla(SDLK_SPACE)})
        .quadro({tecla(SDLK_TAB), tecla(SDLK_g)})
        .quadro({tecla(SDLK_h)})
        .quadro({tecla(SDLK_F2), tecla(SDLK_ESCAPE)});
    rodar();
    const std::string alvo = "Pato de treino a 5 metros, direita.";
    EXPECT_EQ(falas_do_tutorial(), (std::vector<std::string>{INTRO, passo(1), alvo, passo(1), passo(2), alvo,
                                                              passo(3), passo(4), passo(5), passo(6), CONCLUIDO}));
    // A player line, so the filtered list above leaves it out.
    EXPECT_TRUE(falou("Vida recuperada!"));
    EXPECT_TRUE(roteiro.quadros.empty());
    // Read back from disk, which proves that completion was saved. The whistle count is 0 because
    // h spent the single one given at the start.
    auto salvo = ordered_json::parse(apoio::ler(ARQUIVO_CONFIG()));
    EXPECT_EQ(salvo["tutorial_concluido"], true);
    EXPECT_EQ(salvo["apito"], 0);
}

TEST_F(TutorialTeste, TreinoPreparadoEmVoltaDoJogador) {
    // A value other than 1, so the check below shows that preparation replaces the count and does
    // not add to it.
    config.definir("apito", 5);
    preparar_mapa_treino(partida);
    EXPECT_EQ(jogador.x, 50);
    EXPECT_EQ(jogador.y, 50);
    EXPECT_EQ(jogador.quantidade_apitos, 1);
    EXPECT_EQ(config.ler_int("apito", -1), 1);
    int itens = 0;
    for (int x = 0; x < TAMANHO_MAPA; ++x) {
        for (int y = 0; y < TAMANHO_MAPA; ++y) {
            const Celula* c = celula(partida.mapa, x, y);
            if (c->item) ++itens;
            // A 13 by 13 square, 6 cells to each side of (50, 50). The sentinel at x = 57 stands
            // one column outside it.
            if (x >= 44 && x <= 56 && y >= 44 && y <= 56) {
                EXPECT_EQ(c->tipo, "grama");
                EXPECT_FALSE(c->obstaculo);
            }
        }
    }
    EXPECT_EQ(itens, 1);
    EXPECT_EQ(celula(partida.mapa, 52, 50)->item, "bonus_health");
    // The order matters as well as the size: target lines describe the first duck in the list. The
    // assert also guards the indexing below.
    ASSERT_EQ(gerenciador.lista.size(), 2u);
    const auto& a = gerenciador.lista[0];
    const auto& b = gerenciador.lista[1];
    EXPECT_EQ(std::make_tuple(a.tipo, a.x, a.y, a.vida), std::make_tuple(std::string("normal"), 55, 50, 1));
    EXPECT_EQ(std::make_tuple(b.tipo, b.x, b.y, b.vida), std::make_tuple(std::string("sentinela"), 57, 52, 1));
    EXPECT_EQ(a.velocidade, 999999);
    EXPECT_EQ(b.velocidade_base, 999999);
    EXPECT_TRUE(gerenciador.ovos.empty());
}

// An action done before its step uses up the thing the step needs. In the first case g takes the
// item while the shooting step is active, so the later g finds nothing and step 5 is not reached.
// In the second, h spends the only whistle during step 1.
TEST_F(TutorialTeste, BecosSemSaida) {
    const SDL_Event esq = tecla(SDLK_LEFT), dir = tecla(SDLK_RIGHT);
    struct Caso {
        const char* nome;
        std::vector<std::vector<SDL_Event>> quadros;
        std::string preso_em;      // fala que nunca chega
        std::string ultima_acao;   // fala do jogador antes do Escape
    } casos[] = {
        {"item pego cedo",
         {{}, {esq, dir}, {tecla(SDLK_n)}, {tecla(SDLK_g), tecla(SDLK_SPACE)}, {tecla(SDLK_g)}, {tecla(SDLK_ESCAPE)}},
         passo(5), "Nada para coletar aqui. Procure o bip do item por perto."},
        {"apito usado cedo",
         {{}, {tecla(SDLK_h), esq, dir}, {tecla(SDLK_n)}, {tecla(SDLK_SPACE)}, {tecla(SDLK_g)}, {tecla(SDLK_h)},
          {tecla(SDLK_ESCAPE)}},
         passo(6), "Sem apitos."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The fixture lives through the loop, so the lines of the previous case must go or falou
        // would find them.
        fala.falas.clear();
        for (const auto& q : c.quadros) roteiro.quadro(q);
        rodar();
        EXPECT_FALSE(falou(c.preso_em));
        auto v = fala.textos();
        // Without two lines, v.size() - 2 would wrap around to a huge unsigned index.
        ASSERT_GE(v.size(), 2u);
        EXPECT_EQ(v[v.size() - 2], c.ultima_acao);
        EXPECT_EQ(v.back(), SAINDO);
        EXPECT_FALSE(config.tem("tutorial_concluido"));
    }
    // Um tutorial novo devolve o apito.
    roteiro.quadro({tecla(SDLK_ESCAPE)});
    rodar();
    EXPECT_EQ(jogador.quantidade_apitos, 1);
    EXPECT_EQ(config.ler_int("apito", -1), 1);
}

TEST_F(TutorialTeste, AlvoEOPrimeiroDaListaESemDano) {
    // SPACE kills the near duck while step 2 is active and does not advance it; n then describes
    // the sentinel, now first in the list. With the player at x = 53, the sentinel at (57, 52) is
    // 4 columns and 2 rows away, reported as 4 metres.
    roteiro.quadro({})
        .quadro({tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT)})
        .quadro({tecla(SDLK_SPACE), tecla(SDLK_n)})
        .quadro({tecla(SDLK_n), tecla(SDLK_SPACE), tecla(SDLK_LCTRL)},
                [this] {
                    // O sentinela, com raiva e vida de sobra, em cima do jogador.
                    Pato& p = gerenciador.lista.front();
                    p.x = jogador.x;
                    p.y = jogador.y;
                    p.raiva = true;
                    p.vida = 1000;
                })
        .quadro({tecla(SDLK_SPACE), tecla(SDLK_n), tecla(SDLK_ESCAPE)}, [this] {
            // One life makes the next shot fatal. Ending the reload and refilling the magazine
            // lets the SPACE of this same frame fire.
            gerenciador.lista.front().vida = 1;
            jogador.recarregando = false;
            jogador.municao = jogador.municao_max;
        });
    rodar();
    EXPECT_EQ(falas_do_tutorial(),
              (std::vector<std::string>{INTRO, passo(1), passo(2), "Pato de treino a 4 metros, abaixo direita.",
                                        passo(3), "Pato de treino a 0 metros, .", passo(4),
                                        "Nenhum pato ativo no treino.", SAINDO}));
    EXPECT_EQ(jogador.vida, jogador.vida_max);
    EXPECT_TRUE(gerenciador.lista.empty());
}

TEST_F(TutorialTeste, JanelaFechadaSaiEmSilencio) {
    // The close request comes first, so the Escape behind it does not produce the farewell line.
    roteiro.quadro({fechar(), tecla(SDLK_ESCAPE)});
    rodar();
    EXPECT_EQ(falas_do_tutorial(), (std::vector<std::string>{INTRO, passo(1)}));
}

}  // namespace
