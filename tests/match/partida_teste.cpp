// Testes de tela da partida: o laço real, teclas na fila do SDL, relógio falso.
#include "match/ambiente_partida.h"

#include "core/aleatorio.h"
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
#include <cctype>
#include <fstream>

using namespace teste_partida;

namespace {
using PartidaNaTela = AmbientePartida;

// An empty text does not count as digits. The unsigned char parameter matters: accented letters in
// UTF-8 have bytes above 127, which may be negative as plain char, and isdigit is undefined for
// those.
bool so_digitos(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The marker keeps "no music call at all" apart from a last call with an empty name, which is what
// the tests expect when the match stops its music.
std::string ultima_musica(const std::vector<std::string>& m) { return m.empty() ? "<nenhuma>" : m.back(); }
}  // namespace

// The goal grows by 2 per round from 5. The limit grows by 1 every two rounds from 4 and stops at
// 7: round 5 gives 6, round 7 gives 7, and round 40 still gives 7. Rounds count from 1, hence the
// onda - 1 in the indexes.
TEST(Rondas, MetaELimite) {
    const int metas[] = {5, 7, 9, 11, 13, 15, 17, 19};
    const int limites[] = {4, 4, 5, 5, 6, 6, 7, 7};
    for (int onda = 1; onda <= 8; ++onda) {
        EXPECT_EQ(jogo::_meta_ronda(onda), metas[onda - 1]) << onda;
        EXPECT_EQ(jogo::_limite_simultaneo(onda), limites[onda - 1]) << onda;
    }
    EXPECT_EQ(jogo::_limite_simultaneo(40), 7);
}

// A partida do início do jogo: o primeiro mapa "normal" sai da semente antes
// de qualquer outro sorteio, os patos começam vazios e o jogador vem das configurações.
TEST_F(PartidaNaTela, CriadaComMapaNormalEJogadorDasConfiguracoes) {
    // The settings have to be in place before criar_partida, which builds the player from them: 3
    // whistles, and a maximum life of 6 with this skin.
    config.definir("apito", 3);
    config.definir("skin_pato_equipada", "pato_rubi");
    semear(21);
    const Partida nova = criar_partida();
    // Seeding again with the same value replays the same draws, so both grids match cell by cell
    // as long as the match draws nothing before its map.
    semear(21);
    Mapa esperado;
    gerar_mapa_expandido(esperado, "normal");
    // Fatal on purpose: the loop below indexes the new grid by position and needs it to have the
    // full size.
    ASSERT_EQ(nova.mapa.grade.size(), static_cast<std::size_t>(TAMANHO_MAPA * TAMANHO_MAPA));
    for (std::size_t i = 0; i < esperado.grade.size(); ++i) {
        const Celula& a = nova.mapa.grade[i];
        const Celula& b = esperado.grade[i];
        ASSERT_TRUE(a.tipo == b.tipo && a.obstaculo == b.obstaculo && a.item == b.item) << i;
    }
    EXPECT_EQ(nova.mapa.loja_pos, (Posicao{50, 2}));
    EXPECT_EQ(nova.mapa.npcs.size(), esperado.npcs.size());
    EXPECT_TRUE(nova.patos.lista.empty());
    EXPECT_EQ(nova.jogador.quantidade_apitos, 3);
    EXPECT_EQ(nova.jogador.vida_max, 6);
}

// Plays two rounds by having the hunting step queue itself again for each frame, then lets the
// clock run out in round 3. The checks afterwards read the record of lines, pauses and sends,
// where order and time are both kept.
TEST_F(PartidaNaTela, SobrevivenciaLimpaDuasRondasEGanha25SegundosPorRonda) {
    std::vector<Celula> grade_inicial;
    std::vector<Celula> grade_ronda2;
    Posicao pos_ronda2{-1, -1};
    bool salvou_ronda2 = false;
    acao([&] {
        jogador.x = 60;
        jogador.y = 60;
        grade_inicial = partida.mapa.grade;
    });
    // Caça: cada quadro encosta os patos no jogador e atira, até duas rondas limpas.
    std::function<void()> cacar = [&] {
        // The first send marks the end of round 1, so the first step after it sees the round 2
        // map. The flag keeps later steps from overwriting that copy.
        if (envios.size() >= 1 && !salvou_ronda2) {
            grade_ronda2 = partida.mapa.grade;
            pos_ronda2 = {jogador.x, jogador.y};
            salvou_ronda2 = true;
        }
        // No new batch is queued from here on, so the shooting stops and round 3 gets no kills.
        // With the 16 ms of a frame, 984 makes a full second.
        if (envios.size() >= 2) {
            // Depois da segunda ronda, quadros de um segundo até o tempo acabar.
            salto = 984;
            return;
        }
        // Every duck is turned into a calm "normal" one in the cell to the player's right, so that
        // the result does not depend on the types or places drawn for them.
        for (Pato& p : gerenciador.lista) {
            p.tipo = "normal";
            p.raiva = false;
            p.x = jogador.x + 1;
            p.y = jogador.y;
        }
        if (!jogador.recarregando && !gerenciador.lista.empty()) {
            SDL_Event e = tecla(SDLK_SPACE);
            // This step already runs inside a frame, so the shot goes straight into the SDL queue
            // instead of into a batch.
            SDL_PushEvent(&e);
        }
        // The step passes itself on, which is why it is a named std::function captured by
        // reference; it must outlive rodar_partida.
        lote({}, KMOD_NONE, cacar);
    };
    lote({}, KMOD_NONE, cacar);

    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);

    // Two cleared rounds plus the end of time make three sends, each a pair of score and round.
    // Fatal because the checks below index all three.
    ASSERT_EQ(envios.size(), 3u);
    EXPECT_EQ(envios[0].second, 1);
    EXPECT_EQ(envios[1].second, 2);
    EXPECT_EQ(envios[2].second, 3);
    EXPECT_GT(envios[0].first, 0);
    EXPECT_GT(envios[1].first, envios[0].first);
    EXPECT_EQ(envios[2].first, envios[1].first) << "a ronda 3 ficou sem abates";

    // Progresso da ronda 1, um a um.
    std::size_t de = 0;
    // Each search starts at the previous hit, so the five lines must appear in rising order and
    // not merely exist.
    for (int k = 1; k <= 5; ++k) {
        int i = posicao("Ronda 1. " + std::to_string(k) + " de 5 patos eliminados.", de);
        ASSERT_GE(i, 0) << k;
        de = static_cast<std::size_t>(i);
    }
    // A troca de ronda, na ordem exata e sem nada no meio.
    for (int onda = 1; onda <= 2; ++onda) {
        SCOPED_TRACE(onda);
        const int meta = onda == 1 ? 5 : 7;
        const std::string p = std::to_string(envios[static_cast<std::size_t>(onda - 1)].first);
        // The last progress line of the round is the anchor. For round 1 it is "5 de 5", and the
        // next five entries must be the score, the pause, the send, the start of round 2 with a
        // goal of 7, and the warning to get ready.
        int i = posicao("Ronda " + std::to_string(onda) + ". " + std::to_string(meta) + " de " +
                        std::to_string(meta) + " patos eliminados.");
        ASSERT_GE(i, 0);
        std::vector<std::string> esperado = {
            "Onda " + std::to_string(onda) + " concluída. Pontuação atual: " + p + ".",
            "pausa:1000",
            "envio:" + p + "," + std::to_string(onda),
            "Ronda " + std::to_string(onda + 1) + " iniciada. Elimine " + std::to_string(meta + 2) +
                " patos para avançar.",
            "Prepare-se para a ronda " + std::to_string(onda + 1) + ".",
        };
        auto f = falas();
        ASSERT_GE(f.size(), static_cast<std::size_t>(i) + 1 + esperado.size());
        EXPECT_EQ(std::vector<std::string>(f.begin() + i + 1, f.begin() + i + 1 + 5), esperado);
    }
    EXPECT_TRUE(falou("Ronda 2. 7 de 7 patos eliminados."));
    EXPECT_FALSE(falou("Ronda 3. 1 de 9 patos eliminados."));

    // 120 s + 2 × 25 s, pausas incluídas: o "10" sai entre 159 s e 160 s de partida.
    int dez = posicao("10");
    ASSERT_GE(dez, 0);
    // Taking away 50000 turns the clock reading into time since the match began. The total is 170
    // s and "10" stands for 10 to just under 11 s left, so it falls after 159 s and up to 160 s.
    uint32_t decorrido = registro[static_cast<std::size_t>(dez)].quando - 50000;
    EXPECT_GT(decorrido, 159000u);
    EXPECT_LE(decorrido, 160000u);
    int fim = posicao("O tempo acabou! Pontuação final: " + std::to_string(envios[2].first) + " pontos na onda 3.");
    ASSERT_GT(fim, dez);
    EXPECT_EQ(registro[static_cast<std::size_t>(fim) + 1].texto, "pausa:1000");
    EXPECT_EQ(registro[static_cast<std::size_t>(fim) + 2].texto,
              "envio:" + std::to_string(envios[2].first) + ",3");

    // Mapa novo na ronda 2; o jogador fica onde estava.
    ASSERT_TRUE(salvou_ronda2);
    // Without this check an empty first copy would make the comparison below pass, since
    // std::equal with four iterators returns false for different lengths.
    EXPECT_NE(grade_inicial.size(), 0u);
    EXPECT_FALSE(std::equal(grade_inicial.begin(), grade_inicial.end(), grade_ronda2.begin(), grade_ronda2.end(),
                            [](const Celula& a, const Celula& b) {
                                return a.tipo == b.tipo && a.obstaculo == b.obstaculo && a.item == b.item;
                            }));
    EXPECT_EQ(pos_ronda2, (Posicao{60, 60}));
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg", ""}));
}

// Two ducks on the player's own cell hit in one frame and take life from 1 to 0 and then to -1.
TEST_F(PartidaNaTela, MorteComDoisGolpesNoMesmoQuadro) {
    // Com ou sem o tempo esgotado no mesmo quadro, o anúncio é o da morte.
    for (uint32_t pulo : {0u, 200000u}) {
        SCOPED_TRACE(pulo);
        registro.clear();
        envios.clear();
        musicas.clear();
        acao([this, pulo] {
            agora += pulo;
            jogador.vida = 1;
            limpar_arredores(partida);
            Pato a = pato_em("kamikaze", jogador.x, jogador.y);
            Pato b = pato_em("kamikaze", jogador.x, jogador.y);
            // With both timers at zero, neither duck is held back and both act in the same frame.
            a.timer_atordoado = b.timer_atordoado = 0;
            gerenciador.lista = {a, b};
        });
        vazios(5);
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        // The match ends before the empty batches run out, and the rest must not reach the second
        // run.
        lotes.clear();

        int zero = posicao("Atenção, vida em 0");
        int menos_um = posicao("Atenção, vida em -1");
        int morte = posicao("Você foi derrotado! Pontuação final: 0 pontos na onda 1.");
        ASSERT_GE(zero, 0);
        // Both warnings are spoken, one right after the other: the second hit still counts after
        // life has reached 0.
        EXPECT_EQ(menos_um, zero + 1);
        ASSERT_GT(morte, menos_um);
        EXPECT_EQ(registro[static_cast<std::size_t>(morte) + 1].texto, "pausa:1000");
        EXPECT_EQ(registro[static_cast<std::size_t>(morte) + 2].texto, "envio:0,1");
        EXPECT_FALSE(falou("O tempo acabou! Pontuação final: 0 pontos na onda 1."));
        EXPECT_EQ(envios.size(), 1u);
        EXPECT_EQ(ultima_musica(musicas), "");
        // Life is not clamped at zero, so the second hit leaves -1.
        EXPECT_EQ(jogador.vida, -1);
    }
}

TEST_F(PartidaNaTela, ContagemRegressivaCtrlTEFimDoTempo) {
    acao([this] {
        limpar_arredores(partida);
        gerenciador.lista.clear();
        // 120 - 108,516 = 11,484 s restantes; daqui em diante quadros de 1 s.
        agora += 108500;
        salto = 984;
    });
    vazios(2);                                                   // 10, 9
    lote({tecla(SDLK_LCTRL), tecla(SDLK_t)}, KMOD_LCTRL);        // 8; tiro, depois para
    vazios(2);                                                   // parado: nada
    lote({tecla(SDLK_t)}, KMOD_RCTRL);                           // volta a correr
    vazios(1);                                                   // 7
    // The 3 s added here and the 1 s of the frame take 7.484 down to 3.484. The skipped 6, 5 and 4
    // are not made up for later.
    acao([this] { agora += 3000; });                             // salto de 4 s: só o 3
    vazios(10);

    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);

    std::vector<std::string> contagem;
    // Pauses and sends sit in the same record but contain letters, so the digit filter leaves just
    // the countdown.
    for (const std::string& f : falas())
        if (so_digitos(f)) contagem.push_back(f);
    EXPECT_EQ(contagem, (std::vector<std::string>{"10", "9", "8", "7", "3", "2", "1"}));
    int oito = posicao("8");
    int parado = posicao("Tempo parado");
    int correndo = posicao("Tempo correndo");
    EXPECT_GT(parado, oito);
    EXPECT_GT(correndo, parado);
    EXPECT_LT(correndo, posicao("7"));
    EXPECT_EQ(jogador.municao, 5) << "o Ctrl esquerdo atira antes de formar Ctrl+T";
    int fim = posicao("O tempo acabou! Pontuação final: 0 pontos na onda 1.");
    ASSERT_GT(fim, posicao("1"));
    // The entry between the announcement and the send is the pause.
    EXPECT_EQ(falas()[static_cast<std::size_t>(fim) + 2], "envio:0,1");
    EXPECT_EQ(ultima_musica(musicas), "");
}

TEST_F(PartidaNaTela, EscapeTerminaOQuadroSemAnuncioNemEnvio) {
    // Tab comes after Escape in the same batch, so hearing the status proves that Escape does not
    // cut the frame short.
    lote({tecla(SDLK_ESCAPE), tecla(SDLK_TAB)});
    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
    EXPECT_TRUE(falou("Vida 5. Munição 6. Pontos 0. Você tem 0 apitos. Item exclusivo equipado padrao."))
        << "o resto do quadro ainda roda";
    EXPECT_TRUE(envios.empty());
    for (const std::string& f : falas()) {
        EXPECT_EQ(f.find("Pontuação final"), std::string::npos) << f;
        EXPECT_EQ(f.find("pausa"), std::string::npos) << f;
    }
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg", ""}));
}

TEST_F(PartidaNaTela, FecharAJanelaVoltaNaHoraEConsomeOPedido) {
    // Same shape as the Escape test with the opposite result: closing returns before Tab is
    // handled, so the status is not spoken.
    lote({fechar(), tecla(SDLK_TAB)});
    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
    EXPECT_FALSE(falou("Vida 5. Munição 6. Pontos 0. Você tem 0 apitos. Item exclusivo equipado padrao."));
    EXPECT_TRUE(envios.empty());
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg"})) << "a música continua";
    SDL_PumpEvents();
    // Peeking with a null buffer counts the quit events without removing any. Zero means the match
    // took the request, and whoever called it will not see it again.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
}

TEST_F(PartidaNaTela, EnvioManualPelaBarraEPelaBarraDoTecladoNumerico) {
    for (SDL_Keycode k : {SDLK_SLASH, SDLK_KP_DIVIDE}) {
        SCOPED_TRACE(SDL_GetKeyName(k));
        registro.clear();
        envios.clear();
        // The score is set together with the key's batch, so the send must carry these 150 points
        // and round 1.
        lote({tecla(k)}, KMOD_NONE, [this] { jogador.pontos = 150; });
        vazios(2);
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        int i = posicao("Sincronizando ranking manual. 150 pontos.");
        ASSERT_GE(i, 0);
        EXPECT_EQ(falas()[static_cast<std::size_t>(i) + 1], "pausa:1000");
        EXPECT_EQ(falas()[static_cast<std::size_t>(i) + 2], "envio:150,1");
        EXPECT_EQ(envios.size(), 1u) << "Escape não envia";
    }
}

TEST_F(PartidaNaTela, FundoPelaCorDoTerrenoEMarcadorVermelho) {
    struct Caso {
        std::string tipo;
        SDL_Color cor;
    };
    const Caso casos[] = {{"grama", {34, 139, 34, 255}},  {"lama", {139, 69, 19, 255}},
                          {"pedra", {100, 100, 100, 255}}, {"agua", {0, 105, 148, 255}},
                          {"loja", {101, 67, 33, 255}},    {"lava", {0, 0, 0, 255}}};
    // Reads one pixel as a packed RGBA value, with red in the top byte: grass arrives as
    // 0x228B22FF and gives 34, 139, 34. Alpha is fixed at 255 because the comparison ignores it.
    auto pixel = [this](int x, int y) {
        Uint32 p = 0;
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(tela.renderizador, &r, SDL_PIXELFORMAT_RGBA8888, &p, 4);
        return SDL_Color{static_cast<Uint8>(p >> 24), static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), 255};
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        SDL_Color fundo{}, centro{}, fora{};
        acao([&] { celula(partida.mapa, jogador.x, jogador.y)->tipo = c.tipo; });
        // The pixels are read when the Escape batch is delivered, after the terrain was changed
        // and drawn. The second point, 12 pixels right of the centre, must already show
        // background, which bounds the marker's size.
        lote({tecla(SDLK_ESCAPE)}, KMOD_NONE, [&] {
            fundo = pixel(3, 3);
            centro = pixel(512, 300);
            fora = pixel(512 + 12, 300);
        });
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        auto igual = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
        // The int casts make the failure message print numbers; an SDL colour channel would be
        // printed as a character.
        EXPECT_TRUE(igual(fundo, c.cor)) << int(fundo.r) << "," << int(fundo.g) << "," << int(fundo.b);
        EXPECT_TRUE(igual(fora, c.cor));
        EXPECT_TRUE(igual(centro, SDL_Color{255, 0, 0, 255}));
    }
}

TEST_F(PartidaNaTela, PensamentosDosPatosERadar) {
    struct Caso {
        std::string tipo;
        std::vector<std::string> frases;
    };
    const Caso casos[] = {{"veloz", {"Quack!"}},
                          {"normal", {"A era dos humanos acabou.", "Logo, o Acre será todo quack."}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        registro.clear();
        // The previous case left one-second frames on. Going back to 0 keeps the setup short, and
        // the action turns them on again once the duck is in place.
        salto = 0;
        acao([&] {
            limpar_arredores(partida);
            so_estes_patos(gerenciador, {pato_em(c.tipo, 52, 50)});
            jogador.distancia_pato_proximo = 999;
            salto = 984;
        });
        vazios(12);
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        lotes.clear();
        int pensamentos = 0;
        for (const Linha& l : registro) {
            if (l.texto.rfind("Pato ", 0) != 0) continue;
            ++pensamentos;
            // What follows the prefix is the phrase. For "veloz" the prefix is 7 + 5 = 12
            // characters long, the same length the next check cuts out.
            const std::string frase = l.texto.substr(("Pato " + c.tipo + ": ").size());
            EXPECT_EQ(l.texto.substr(0, 7 + c.tipo.size()), "Pato " + c.tipo + ": ");
            EXPECT_NE(std::find(c.frases.begin(), c.frases.end(), frase), c.frases.end()) << l.texto;
        }
        EXPECT_GE(pensamentos, 1) << "12 s passam do maior limite (10 s)";
        EXPECT_LE(pensamentos, 2);
        EXPECT_TRUE(falou("Cuidado, pato " + c.tipo + " colado!"));
    }
}

TEST_F(PartidaNaTela, MusicaEstragadaNaoDerrubaAPartidaNemACabana) {
    for (const char* f : {"trilhalagoa.ogg", "radio_loja.ogg"}) {
        // Truncating replaces the whole content, and the stream closes at the end of each turn, so
        // the bad file is on disk before the match tries to play it.
        std::ofstream estragado(PASTA_SONS_JOGO() / f, std::ios::binary | std::ios::trunc);
        estragado << "isto não é um Ogg";
    }
    std::vector<std::string> linhas;
    // Optional so that listening can end before the checks. The vector is declared first because
    // the listener writes to it and must not outlive it.
    std::optional<costura::OuvinteConsole> ouvinte_console;
    ouvinte_console.emplace([&](const std::string& l) { linhas.push_back(l); });
    config.definir("cortesia_recebida", true);
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [this] {
        limpar_arredores(partida);
        jogador.x = 50;
        jogador.y = 4;
    });
    // The first Shift+Enter opened the cabin from 50, 4; this one leaves it, and Escape then ends
    // the match.
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT);
    lote({tecla(SDLK_ESCAPE)});
    const ResultadoPartida resultado = rodar_partida();
    ouvinte_console.reset();
    EXPECT_EQ(resultado, ResultadoPartida::menu);
    EXPECT_TRUE(falou("Mercadinho do Kaspel. Use as setas para andar. NPCs nos cantos, Kaspel em 7 7 e Vitrine em 10 "
                      "10. Shift+Enter para sair."));
    int erros = 0;
    for (const std::string& l : linhas) erros += l.rfind("Erro ao tocar música: ", 0) == 0;
    // Each attempt to play reports its own error, and the match goes on after all three.
    EXPECT_EQ(erros, 3) << "partida, cabana e a volta da partida";
}
