// A partida pelas teclas: cada tecla e o que ela faz, e as do histórico de falas.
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

// Each row runs as its own pass through the real loop. Actions and batches are queued first and
// take effect, in order, inside rodar_partida; Escape then ends the match and the row's check
// looks at what was left behind.
TEST_F(PartidaNaTela, TabelaDeTeclas) {
    struct Caso {
        std::string nome;
        // Runs after the player is put at 50, 50 and the surroundings are cleared, so a row can
        // override either.
        std::function<void()> preparar;
        std::vector<SDL_Event> teclas;
        SDL_Keymod mod;
        std::function<void(PartidaNaTela&)> conferir;
    };
    // Builds a check of the final cell. Rows start at 50, 50 and y grows downwards, so up expects
    // 50, 49.
    auto posicao_e = [](int x, int y) {
        return [x, y](PartidaNaTela& t) {
            EXPECT_EQ(t.jogador.x, x);
            EXPECT_EQ(t.jogador.y, y);
        };
    };
    const std::string status = "Vida 5. Munição 6. Pontos 0. Você tem 0 apitos. Item exclusivo equipado padrao.";
    const std::vector<Caso> casos = {
        {"seta esquerda", {}, {tecla(SDLK_LEFT)}, KMOD_NONE, posicao_e(49, 50)},
        {"A", {}, {tecla(SDLK_a)}, KMOD_NONE, posicao_e(49, 50)},
        {"seta direita", {}, {tecla(SDLK_RIGHT)}, KMOD_NONE, posicao_e(51, 50)},
        {"D", {}, {tecla(SDLK_d)}, KMOD_NONE, posicao_e(51, 50)},
        {"seta acima", {}, {tecla(SDLK_UP)}, KMOD_NONE, posicao_e(50, 49)},
        {"W", {}, {tecla(SDLK_w)}, KMOD_NONE, posicao_e(50, 49)},
        {"seta abaixo", {}, {tecla(SDLK_DOWN)}, KMOD_NONE, posicao_e(50, 51)},
        {"S", {}, {tecla(SDLK_s)}, KMOD_NONE, posicao_e(50, 51)},
        {"tecla segurada age uma vez", {}, {tecla(SDLK_RIGHT), tecla(SDLK_RIGHT, true), tecla(SDLK_RIGHT, true)},
         KMOD_NONE,
         [](PartidaNaTela& t) {
             EXPECT_EQ(t.jogador.x, 51);
             EXPECT_EQ(t.vezes_tocado("parede.wav"), 0);
         }},
        {"borda do mapa: limite do mapa e parede", [this] { jogador.x = 0; }, {tecla(SDLK_LEFT)}, KMOD_NONE,
         [](PartidaNaTela& t) {
             EXPECT_EQ(t.jogador.x, 0);
             EXPECT_EQ(t.vezes_tocado("parede.wav"), 2);
         }},
        {"obstáculo: batida e parede",
         [this] { celula(partida.mapa, 51, 50)->obstaculo = "madeira"; },
         {tecla(SDLK_d)},
         KMOD_NONE,
         [](PartidaNaTela& t) {
             // The obstacle is on 51, 50, the cell D leads to, so x stays at 50.
             EXPECT_EQ(t.jogador.x, 50);
             EXPECT_EQ(t.vezes_tocado("madeira.ogg"), 1);
             EXPECT_EQ(t.vezes_tocado("parede.wav"), 1);
         }},
        {"C fala posição e terreno", [this] { celula(partida.mapa, 50, 50)->tipo = "lama"; }, {tecla(SDLK_c)},
         KMOD_NONE, [](PartidaNaTela& t) { EXPECT_TRUE(t.falou("Posição 50, 50, terreno lama")); }},
        {"Tab", {}, {tecla(SDLK_TAB)}, KMOD_NONE, [status](PartidaNaTela& t) { EXPECT_TRUE(t.falou(status)); }},
        {"F2", {}, {tecla(SDLK_F2)}, KMOD_NONE, [status](PartidaNaTela& t) { EXPECT_TRUE(t.falou(status)); }},
        {"H sem apitos", {}, {tecla(SDLK_h)}, KMOD_NONE, [](PartidaNaTela& t) { EXPECT_TRUE(t.falou("Sem apitos.")); }},
        {"espaço atira", {}, {tecla(SDLK_SPACE)}, KMOD_NONE,
         [](PartidaNaTela& t) { EXPECT_EQ(t.jogador.municao, 5); }},
        {"Ctrl esquerdo atira", {}, {tecla(SDLK_LCTRL)}, KMOD_LCTRL,
         [](PartidaNaTela& t) { EXPECT_EQ(t.jogador.municao, 5); }},
        {"T sem Ctrl não para o tempo", {}, {tecla(SDLK_t)}, KMOD_NONE,
         [](PartidaNaTela& t) { EXPECT_FALSE(t.falou("Tempo parado")); }},
        {"N sem patos fica em silêncio", [this] { so_estes_patos(gerenciador, {}); }, {tecla(SDLK_n)}, KMOD_NONE,
         [](PartidaNaTela& t) {
             // Searching from position 0 backwards can match only at the start, so the result is 0
             // just for lines that begin with "Alvo".
             for (const std::string& f : t.falas()) EXPECT_NE(f.rfind("Alvo", 0), 0u) << f;
         }},
        {"N com o pato na mesma célula termina em vírgula e espaço",
         [this] { so_estes_patos(gerenciador, {pato_em("normal", 50, 50)}); }, {tecla(SDLK_n)}, KMOD_NONE,
         [](PartidaNaTela& t) { EXPECT_TRUE(t.falou("Alvo a 0 metros, ")); }},
        {"N: distância truncada e empate fica com o primeiro da lista",
         [this] {
             // From 50, 50 the first duck is about 14.1 away. The other two tie at the root of 9 +
             // 4, about 3.6, spoken as 3. The one at 47, 48 comes earlier in the list, hence up
             // and left.
             so_estes_patos(gerenciador,
                            {pato_em("normal", 40, 40), pato_em("lider", 47, 48), pato_em("normal", 53, 52)});
         },
         {tecla(SDLK_n)}, KMOD_NONE, [](PartidaNaTela& t) { EXPECT_TRUE(t.falou("Alvo a 3 metros, acima esquerda")); }},
        {"Enter sem Shift na cabana não faz nada", [this] { jogador.y = 3; }, {tecla(SDLK_RETURN)}, KMOD_NONE,
         [](PartidaNaTela& t) { EXPECT_FALSE(t.falou("Cabana detectada. Use Shift mais Enter.")); }},
        {"Enter do teclado numérico não abre a cabana", [this] { jogador.y = 3; }, {tecla(SDLK_KP_ENTER)},
         KMOD_LSHIFT, [](PartidaNaTela& t) { EXPECT_FALSE(t.falou("Cabana detectada. Use Shift mais Enter.")); }},
        {"Shift+Enter longe da cabana não abre nada", {}, {tecla(SDLK_RETURN)}, KMOD_LSHIFT,
         [](PartidaNaTela& t) { EXPECT_FALSE(t.falou("Cabana detectada. Use Shift mais Enter.")); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        registro.clear();
        som.eventos.clear();
        // The reset must come before the row's setup, or the map edge row would lose its x = 0.
        // Capturing c by reference works because the action runs within this same iteration.
        acao([this, &c] {
            jogador.x = 50;
            jogador.y = 50;
            limpar_arredores(partida);
            if (c.preparar) c.preparar();
        });
        lote(c.teclas, c.mod);
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        c.conferir(*this);
        // Drops batches the match did not use, so they cannot leak into the next row.
        lotes.clear();
    }
}

// F3, F4 e F5 na partida: o histórico fala e a partida não vê as teclas (nem
// anda, nem atira, nem fala o status).
TEST_F(PartidaNaTela, TeclasDoHistoricoNaPartida) {
    costura::HistoricoFalasVazio vazio;
    acao([this] {
        jogador.x = 50;
        jogador.y = 50;
        limpar_arredores(partida);
        so_estes_patos(gerenciador, {});
    });
    lote({tecla(SDLK_c)});
    // F3 repeats the last line without a counter. The first F4 gives entry 2 of 2, the second 1 of
    // 2, the third stays at 1 because nothing is older, and F5 goes forward to 2 of 2.
    lote({tecla(SDLK_F3), tecla(SDLK_F4), tecla(SDLK_F4), tecla(SDLK_F4), tecla(SDLK_F5)});
    lote({tecla(SDLK_ESCAPE)});
    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
    const std::string ronda = "Ronda 1 iniciada. Elimine 5 patos para avançar.";
    const std::string posicao_falada = "Posição 50, 50, terreno grama";
    const int i = posicao(posicao_falada);
    ASSERT_GE(i, 0);
    const auto f = falas();
    // Comparing from the C line to the very end also proves that nothing else was spoken. The
    // index must be non-negative here, which the ASSERT above ensures.
    EXPECT_EQ(std::vector<std::string>(f.begin() + i, f.end()),
              (std::vector<std::string>{posicao_falada, posicao_falada, posicao_falada + ". 2 de 2.", ronda + " 1 de 2.",
                                        ronda + " 1 de 2.", posicao_falada + ". 2 de 2."}));
    // Lines replayed from the history are not stored in it again, so two entries remain after five
    // history keys.
    EXPECT_EQ(falas_do_historico(), (std::vector<std::string>{ronda, posicao_falada}));
    EXPECT_EQ(jogador.x, 50);
    EXPECT_EQ(jogador.municao, 6);
    EXPECT_TRUE(som.eventos.empty());
}
