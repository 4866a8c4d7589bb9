// A cabana rodando o seu próprio laço, com teclas na fila do SDL.
#include "match/ambiente_partida.h"

#include "core/config.h"
#include "player/player.h"
#include "shops/loja_cabana.h"

using namespace teste_partida;

namespace {
class Cabana : public AmbientePartida {
protected:
    // The courtesy is marked as received so that its 1000 points do not upset the balances; the
    // gift test sets the key itself.
    void SetUp() override {
        AmbientePartida::SetUp();
        config.definir("cortesia_recebida", true);
        jogador.pontos = 0;
    }
    // Drops events left over from earlier activity before the shop opens. Tests call lote before
    // this and their keys still arrive, so the batches are delivered later, while the shop's loop
    // runs.
    void visitar() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        abrir_menu(tela, jogador);
    }
    // A count of 0 gives an empty batch, which the first product needs because it is already
    // selected.
    static std::vector<SDL_Event> repetir(SDL_Keycode k, int n) { return std::vector<SDL_Event>(n, tecla(k)); }
    // The shift modifier is part of the exit command, as the shop's greeting says.
    void sair() { lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT); }
};
}  // namespace

TEST_F(Cabana, CadaProdutoCustaOPrecoEFazOSeuEfeito) {
    struct Caso {
        int indice;
        std::function<void()> preparar;
        std::function<void()> conferir;
    };
    // The second product appears twice to cover the limit: 3 lives become 4, but a full bar stays
    // full. The whistle appears twice as well: an absent key counts as 0 and becomes 1, and 2
    // becomes 3.
    const Caso casos[] = {
        {0, [this] { jogador.municao = 1; }, [this] { EXPECT_EQ(jogador.municao, jogador.municao_max); }},
        {1, [this] { jogador.vida = 3; }, [this] { EXPECT_EQ(jogador.vida, 4); }},
        {1, [this] { jogador.vida = jogador.vida_max; }, [this] { EXPECT_EQ(jogador.vida, jogador.vida_max); }},
        {2, [] { config.remover("apito"); }, [] { EXPECT_EQ(config.ler_int("apito", -1), 1); }},
        {2, [] { config.definir("apito", 2); }, [] { EXPECT_EQ(config.ler_int("apito", -1), 3); }},
        {3, [] { config.remover("bota_pantano"); }, [] { EXPECT_TRUE(config.ler_bool("bota_pantano", false)); }},
    };
    for (const Caso& c : casos) {
        const ProdutoLoja& produto = PRODUTOS_LOJA[static_cast<std::size_t>(c.indice)];
        SCOPED_TRACE(produto.nome);
        registro.clear();
        som.eventos.clear();
        c.preparar();
        // Exactly the price, so the purchase must accept an equal balance and leave 0.
        jogador.pontos = produto.preco;
        // The visit starts at (10, 18), so 8 steps up end at (10, 10), where the showcase is. The
        // next e opens it, the DOWN keys pick the product and the second e buys it.
        lote(repetir(SDLK_UP, 8));
        lote({tecla(SDLK_e)});
        lote(repetir(SDLK_DOWN, c.indice));
        lote({tecla(SDLK_e)});
        sair();
        visitar();
        EXPECT_EQ(jogador.pontos, 0);
        c.conferir();
        EXPECT_EQ(falas().back(), "Comprado: " + produto.nome + "!");
        EXPECT_EQ(vezes_tocado("moeda.wav"), 1);
        // A compra já está no arquivo.
        auto salvo = nlohmann::json::parse(apoio::ler(ARQUIVO_CONFIG()));
        // Both sides use the same default, so a key that no case has set yet compares as 0 with 0.
        // The bought values must match between file and memory.
        EXPECT_EQ(salvo.value("apito", 0), config.ler_int("apito", 0));
        EXPECT_EQ(salvo.value("bota_pantano", false), config.ler_bool("bota_pantano", false));
    }
}

TEST_F(Cabana, VitrineDaVoltaNasPontasEFecha) {
    lote(repetir(SDLK_UP, 8));
    lote({tecla(SDLK_e)});
    // UP from the first product wraps to the last, the boots; DOWN wraps back to the first and
    // then moves to the second. The c key reports the position even with the showcase open.
    lote({tecla(SDLK_UP), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_w), tecla(SDLK_a), tecla(SDLK_c)});
    lote({tecla(SDLK_ESCAPE), tecla(SDLK_ESCAPE), tecla(SDLK_LEFT)});
    sair();
    visitar();
    auto f = falas();
    // Comparison starts at the first product reached by wrapping, which skips the greeting and the
    // lines spoken on the way.
    auto i = std::find(f.begin(), f.end(), "Botas de Pântano Reforçadas: 1500 pontos.");
    ASSERT_NE(i, f.end());
    EXPECT_EQ(std::vector<std::string>(i, f.end()),
              (std::vector<std::string>{"Botas de Pântano Reforçadas: 1500 pontos.", "Munição de Elite: 200 pontos.",
                                        "Kit Médico Pandemia 2020: 400 pontos.", "X 10, Y 10. 0 pontos.",
                                        "Fechando vitrine."}))
        << "W e A não andam na vitrine; o segundo Escape já não faz nada";
    // Eight steps up plus the final LEFT. The moves inside the showcase make no step sound.
    EXPECT_EQ(vezes_tocado("unstableplankstep1.ogg"), 9) << "de volta ao passeio, a seta anda";
}

TEST_F(Cabana, PasseioPersonagensHistoriasEBorda) {
    lote(repetir(SDLK_LEFT, 8));   // (2, 18): perto do Velmo
    lote({tecla(SDLK_e)});
    // Here a walks like the left arrow, unlike in the showcase. Two of the three presses move, and
    // each of those announces Velmo again; the third is blocked and says nothing.
    lote(repetir(SDLK_a, 3));      // (1, 18), (0, 18) e a parede
    lote({tecla(SDLK_ESCAPE), tecla(SDLK_c)});
    sair();
    visitar();
    const std::string historia =
        "Velmo diz: Os patos beberam aquela água contaminada e tornaram-se agressivos. A mutação foi cruel e rápida.";
    EXPECT_EQ(falas(), (std::vector<std::string>{
                           "Mercadinho do Kaspel. Use as setas para andar. NPCs nos cantos, Kaspel em 7 7 e Vitrine "
                           "em 10 10. Shift+Enter para sair.",
                           "Velmo está aqui perto.", historia, "Velmo está aqui perto.", "Velmo está aqui perto.",
                           "X 0, Y 18. 0 pontos."}));
    // 8 steps with the arrow and 2 with a.
    EXPECT_EQ(vezes_tocado("unstableplankstep1.ogg"), 10) << "o passo contra a parede não soa";
}

TEST_F(Cabana, BrindeSoQuandoACortesiaNaoEVerdadeira) {
    struct Caso {
        ordered_json cortesia;  // nulo: ausente
        bool brinde;
    };
    // Only the boolean true withholds the gift. The text "sim" is not the boolean, so it still
    // earns the points and is replaced by true.
    const Caso casos[] = {{nullptr, true}, {false, true}, {"sim", true}, {true, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cortesia.dump());
        registro.clear();
        musicas.clear();
        // A null case means an absent key, so the key is removed and null is not stored.
        if (c.cortesia.is_null()) config.remover("cortesia_recebida");
        else config.definir("cortesia_recebida", c.cortesia);
        jogador.pontos = 5;
        // The c behind the close request is still answered, which is how the test sees that the
        // frame is finished before leaving. No exit key is needed.
        lote({fechar(), tecla(SDLK_c)});
        visitar();
        EXPECT_EQ(jogador.pontos, c.brinde ? 1005 : 5);
        EXPECT_EQ(config.ler("cortesia_recebida"), c.brinde ? ordered_json(true) : c.cortesia);
        EXPECT_EQ(falou("Kaspel diz: Pegue 1000 pontos como cortesia. É por conta da casa."), c.brinde);
        EXPECT_TRUE(falou("X 10, Y 18. " + std::to_string(jogador.pontos) + " pontos."))
            << "fechar a janela sai no fim da volta";
        EXPECT_EQ(musicas, (std::vector<std::string>{"radio_loja.ogg", ""}));
        SDL_PumpEvents();
        // With a null buffer this counts the matching events in the queue without removing them. A
        // leftover quit request would make the count 1.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0) << "o pedido é consumido";
    }
}
