// Testes de tela da partida: o laço real, teclas na fila do SDL, relógio falso.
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
#include <cctype>
#include <fstream>

using namespace teste_partida;

namespace {
using Partida = AmbientePartida;


// Troca a lista de patos e impede reforços nesta ronda.
void so_estes_patos(std::vector<PatoBase> patos) {
    gerenciador.lista = std::move(patos);
    gerenciador.meta_ronda = 0;
}

bool so_digitos(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string ultima_musica(const std::vector<std::string>& m) { return m.empty() ? "<nenhuma>" : m.back(); }
}  // namespace

TEST(Rondas, MetaELimite) {
    const int metas[] = {5, 7, 9, 11, 13, 15, 17, 19};
    const int limites[] = {4, 4, 5, 5, 6, 6, 7, 7};
    for (int onda = 1; onda <= 8; ++onda) {
        EXPECT_EQ(jogo::_meta_ronda(onda), metas[onda - 1]) << onda;
        EXPECT_EQ(jogo::_limite_simultaneo(onda), limites[onda - 1]) << onda;
    }
    EXPECT_EQ(jogo::_limite_simultaneo(40), 7);
}

TEST_F(Partida, SobrevivenciaLimpaDuasRondasEGanha25SegundosPorRonda) {
    std::vector<Celula> grid_inicial;
    std::vector<Celula> grid_ronda2;
    Posicao pos_ronda2{-1, -1};
    bool salvou_ronda2 = false;
    acao([&] {
        jogador.x = 60;
        jogador.y = 60;
        grid_inicial = mapa_atual().grid;
    });
    // Caça: cada quadro encosta os patos no jogador e atira, até duas rondas limpas.
    std::function<void()> cacar = [&] {
        if (envios.size() >= 1 && !salvou_ronda2) {
            grid_ronda2 = mapa_atual().grid;
            pos_ronda2 = {jogador.x, jogador.y};
            salvou_ronda2 = true;
        }
        if (envios.size() >= 2) {
            // Depois da segunda ronda, quadros de um segundo até o tempo acabar.
            salto = 984;
            return;
        }
        for (PatoBase& p : gerenciador.lista) {
            p.tipo = "normal";
            p.raiva = false;
            p.x = jogador.x + 1;
            p.y = jogador.y;
        }
        if (!jogador.recarregando && !gerenciador.lista.empty()) {
            SDL_Event e = tecla(SDLK_SPACE);
            SDL_PushEvent(&e);
        }
        lote({}, KMOD_NONE, cacar);
    };
    lote({}, KMOD_NONE, cacar);

    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);

    ASSERT_EQ(envios.size(), 3u);
    EXPECT_EQ(envios[0].second, 1);
    EXPECT_EQ(envios[1].second, 2);
    EXPECT_EQ(envios[2].second, 3);
    EXPECT_GT(envios[0].first, 0);
    EXPECT_GT(envios[1].first, envios[0].first);
    EXPECT_EQ(envios[2].first, envios[1].first) << "a ronda 3 ficou sem abates";

    // Progresso da ronda 1, um a um.
    std::size_t de = 0;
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
    EXPECT_NE(grid_inicial.size(), 0u);
    EXPECT_FALSE(std::equal(grid_inicial.begin(), grid_inicial.end(), grid_ronda2.begin(), grid_ronda2.end(),
                            [](const Celula& a, const Celula& b) {
                                return a.tipo == b.tipo && a.obstaculo == b.obstaculo && a.item == b.item;
                            }));
    EXPECT_EQ(pos_ronda2, (Posicao{60, 60}));
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg", ""}));
}

TEST_F(Partida, MorteComDoisGolpesNoMesmoQuadro) {
    // Com ou sem o tempo esgotado no mesmo quadro, o anúncio é o da morte.
    for (uint32_t pulo : {0u, 200000u}) {
        SCOPED_TRACE(pulo);
        registro.clear();
        envios.clear();
        musicas.clear();
        acao([this, pulo] {
            agora += pulo;
            jogador.vida = 1;
            limpar_arredores();
            PatoBase a = pato_em("kamikaze", jogador.x, jogador.y);
            PatoBase b = pato_em("kamikaze", jogador.x, jogador.y);
            a.timer_atordoado = b.timer_atordoado = 0;
            gerenciador.lista = {a, b};
        });
        vazios(5);
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        lotes.clear();

        int zero = posicao("Atenção, vida em 0");
        int menos_um = posicao("Atenção, vida em -1");
        int morte = posicao("Você foi derrotado! Pontuação final: 0 pontos na onda 1.");
        ASSERT_GE(zero, 0);
        EXPECT_EQ(menos_um, zero + 1);
        ASSERT_GT(morte, menos_um);
        EXPECT_EQ(registro[static_cast<std::size_t>(morte) + 1].texto, "pausa:1000");
        EXPECT_EQ(registro[static_cast<std::size_t>(morte) + 2].texto, "envio:0,1");
        EXPECT_FALSE(falou("O tempo acabou! Pontuação final: 0 pontos na onda 1."));
        EXPECT_EQ(envios.size(), 1u);
        EXPECT_EQ(ultima_musica(musicas), "");
        EXPECT_EQ(jogador.vida, -1);
    }
}

TEST_F(Partida, ContagemRegressivaCtrlTEFimDoTempo) {
    acao([this] {
        limpar_arredores();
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
    acao([this] { agora += 3000; });                             // salto de 4 s: só o 3
    vazios(10);

    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);

    std::vector<std::string> contagem;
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
    EXPECT_EQ(falas()[static_cast<std::size_t>(fim) + 2], "envio:0,1");
    EXPECT_EQ(ultima_musica(musicas), "");
}

TEST_F(Partida, EscapeTerminaOQuadroSemAnuncioNemEnvio) {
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

TEST_F(Partida, FecharAJanelaVoltaNaHoraEConsomeOPedido) {
    lote({fechar(), tecla(SDLK_TAB)});
    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
    EXPECT_FALSE(falou("Vida 5. Munição 6. Pontos 0. Você tem 0 apitos. Item exclusivo equipado padrao."));
    EXPECT_TRUE(envios.empty());
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg"})) << "a música continua";
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
}

TEST_F(Partida, EnvioManualPelaBarraEPelaBarraDoTecladoNumerico) {
    for (SDL_Keycode k : {SDLK_SLASH, SDLK_KP_DIVIDE}) {
        SCOPED_TRACE(SDL_GetKeyName(k));
        registro.clear();
        envios.clear();
        lote({tecla(k)}, KMOD_NONE, [] { jogador.pontos = 150; });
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

TEST_F(Partida, TabelaDeTeclas) {
    struct Caso {
        std::string nome;
        std::function<void()> preparar;
        std::vector<SDL_Event> teclas;
        SDL_Keymod mod;
        std::function<void(Partida&)> conferir;
    };
    auto posicao_e = [](int x, int y) {
        return [x, y](Partida&) {
            EXPECT_EQ(jogador.x, x);
            EXPECT_EQ(jogador.y, y);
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
         [](Partida& t) {
             EXPECT_EQ(jogador.x, 51);
             EXPECT_EQ(t.vezes_tocado("parede.wav"), 0);
         }},
        {"borda do mapa: limite do mapa e parede", [] { jogador.x = 0; }, {tecla(SDLK_LEFT)}, KMOD_NONE,
         [](Partida& t) {
             EXPECT_EQ(jogador.x, 0);
             EXPECT_EQ(t.vezes_tocado("parede.wav"), 2);
         }},
        {"obstáculo: batida e parede",
         [] { celula(mapa_atual(), 51, 50)->obstaculo = "madeira"; },
         {tecla(SDLK_d)},
         KMOD_NONE,
         [](Partida& t) {
             EXPECT_EQ(jogador.x, 50);
             EXPECT_EQ(t.vezes_tocado("madeira.ogg"), 1);
             EXPECT_EQ(t.vezes_tocado("parede.wav"), 1);
         }},
        {"C fala posição e terreno", [] { celula(mapa_atual(), 50, 50)->tipo = "lama"; }, {tecla(SDLK_c)},
         KMOD_NONE, [](Partida& t) { EXPECT_TRUE(t.falou("Posição 50, 50, terreno lama")); }},
        {"Tab", {}, {tecla(SDLK_TAB)}, KMOD_NONE, [status](Partida& t) { EXPECT_TRUE(t.falou(status)); }},
        {"F2", {}, {tecla(SDLK_F2)}, KMOD_NONE, [status](Partida& t) { EXPECT_TRUE(t.falou(status)); }},
        {"H sem apitos", {}, {tecla(SDLK_h)}, KMOD_NONE, [](Partida& t) { EXPECT_TRUE(t.falou("Sem apitos.")); }},
        {"espaço atira", {}, {tecla(SDLK_SPACE)}, KMOD_NONE, [](Partida&) { EXPECT_EQ(jogador.municao, 5); }},
        {"Ctrl esquerdo atira", {}, {tecla(SDLK_LCTRL)}, KMOD_LCTRL,
         [](Partida&) { EXPECT_EQ(jogador.municao, 5); }},
        {"T sem Ctrl não para o tempo", {}, {tecla(SDLK_t)}, KMOD_NONE,
         [](Partida& t) { EXPECT_FALSE(t.falou("Tempo parado")); }},
        {"N sem patos fica em silêncio", [] { so_estes_patos({}); }, {tecla(SDLK_n)}, KMOD_NONE,
         [](Partida& t) {
             for (const std::string& f : t.falas()) EXPECT_NE(f.rfind("Alvo", 0), 0u) << f;
         }},
        {"N com o pato na mesma célula termina em vírgula e espaço",
         [] { so_estes_patos({pato_em("normal", 50, 50)}); }, {tecla(SDLK_n)}, KMOD_NONE,
         [](Partida& t) { EXPECT_TRUE(t.falou("Alvo a 0 metros, ")); }},
        {"N: distância truncada e empate fica com o primeiro da lista",
         [] { so_estes_patos({pato_em("normal", 40, 40), pato_em("lider", 47, 48), pato_em("normal", 53, 52)}); },
         {tecla(SDLK_n)}, KMOD_NONE, [](Partida& t) { EXPECT_TRUE(t.falou("Alvo a 3 metros, acima esquerda")); }},
        {"Enter sem Shift na cabana não faz nada", [] { jogador.y = 3; }, {tecla(SDLK_RETURN)}, KMOD_NONE,
         [](Partida& t) { EXPECT_FALSE(t.falou("Cabana detectada. Use Shift mais Enter.")); }},
        {"Enter do teclado numérico não abre a cabana", [] { jogador.y = 3; }, {tecla(SDLK_KP_ENTER)},
         KMOD_LSHIFT, [](Partida& t) { EXPECT_FALSE(t.falou("Cabana detectada. Use Shift mais Enter.")); }},
        {"Shift+Enter longe da cabana não abre nada", {}, {tecla(SDLK_RETURN)}, KMOD_LSHIFT,
         [](Partida& t) { EXPECT_FALSE(t.falou("Cabana detectada. Use Shift mais Enter.")); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        registro.clear();
        som.eventos.clear();
        acao([&c] {
            jogador.x = 50;
            jogador.y = 50;
            limpar_arredores();
            if (c.preparar) c.preparar();
        });
        lote(c.teclas, c.mod);
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        c.conferir(*this);
        lotes.clear();
    }
}

// F3, F4 e F5 na partida: o histórico fala e a partida não vê as teclas (nem
// anda, nem atira, nem fala o status).
TEST_F(Partida, TeclasDoHistoricoNaPartida) {
    costura::HistoricoFalasVazio vazio;
    acao([] {
        jogador.x = 50;
        jogador.y = 50;
        limpar_arredores();
        so_estes_patos({});
    });
    lote({tecla(SDLK_c)});
    lote({tecla(SDLK_F3), tecla(SDLK_F4), tecla(SDLK_F4), tecla(SDLK_F4), tecla(SDLK_F5)});
    lote({tecla(SDLK_ESCAPE)});
    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
    const std::string ronda = "Ronda 1 iniciada. Elimine 5 patos para avançar.";
    const std::string posicao_falada = "Posição 50, 50, terreno grama";
    const int i = posicao(posicao_falada);
    ASSERT_GE(i, 0);
    const auto f = falas();
    EXPECT_EQ(std::vector<std::string>(f.begin() + i, f.end()),
              (std::vector<std::string>{posicao_falada, posicao_falada, posicao_falada + ". 2 de 2.", ronda + " 1 de 2.",
                                        ronda + " 1 de 2.", posicao_falada + ". 2 de 2."}));
    EXPECT_EQ(falas_do_historico(), (std::vector<std::string>{ronda, posicao_falada}));
    EXPECT_EQ(jogador.x, 50);
    EXPECT_EQ(jogador.municao, 6);
    EXPECT_TRUE(som.eventos.empty());
}

TEST_F(Partida, MissaoGanhaComG) {
    const ParamsMissao params{2, "Amostra Viral", "pantano", false, std::nullopt, false, std::nullopt, std::nullopt};
    auto por_item = [](const std::string& item, int vida) {
        return [item, vida] {
            limpar_arredores();
            jogador.vida = vida;
            celula(mapa_atual(), jogador.x, jogador.y)->item = item;
        };
    };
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
    EXPECT_EQ(lotes.size(), 1u);
}

TEST_F(Partida, ChefeNasceNaCabanaComAVidaPedida) {
    struct Caso {
        std::optional<int> hp;
        int esperado;
    };
    for (const Caso& c : {Caso{3, 3}, Caso{std::nullopt, 7000}}) {
        SCOPED_TRACE(c.esperado);
        const ParamsMissao params{1, "Chifre", "arena", true, c.hp, true, std::nullopt, std::nullopt};
        int chefes = -1;
        PatoBase visto("normal", 1);
        vazios(1);
        acao([&] {
            chefes = 0;
            for (const PatoBase& p : gerenciador.lista)
                if (p.is_boss) {
                    ++chefes;
                    visto = p;
                }
        });
        vazios(3);
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(params), ResultadoPartida::menu);
        EXPECT_EQ(chefes, 1);
        EXPECT_EQ(visto.x, 50);
        EXPECT_EQ(visto.y, 2);
        EXPECT_EQ(visto.vida, c.esperado);
        EXPECT_EQ(visto.tipo, "Unicórnio Corrompido");
        int n = 0;
        for (const PatoBase& p : gerenciador.lista) n += p.is_boss;
        EXPECT_EQ(n, 1) << "o chefe vem uma vez só";
    }
}

TEST_F(Partida, MissaoDoChefeNomeiaOChefeDepoisOPatoMaisProximoETrancaACabana) {
    const ParamsMissao params{1, "Chifre", "arena", true, 3, true, std::nullopt, std::nullopt};
    auto sem_kamikazes = [] { std::erase_if(gerenciador.lista, [](const PatoBase& p) { return p.tipo == "kamikaze"; }); };
    vazios(1);
    lote({tecla(SDLK_n)}, KMOD_NONE, [] {
        limpar_arredores();
        auto it = std::find_if(gerenciador.lista.begin(), gerenciador.lista.end(),
                               [](const PatoBase& p) { return p.is_boss; });
        ASSERT_NE(it, gerenciador.lista.end());
        PatoBase chefe = *it;
        chefe.x = 50;
        chefe.y = 40;
        chefe.timer_atordoado = 1000;
        // O chefe longe, dois patos comuns mais perto, empatados.
        gerenciador.lista = {pato_em("normal", 53, 46), chefe, pato_em("normal", 45, 50)};
    });
    lote({tecla(SDLK_SPACE)}, KMOD_NONE, [&] {
        sem_kamikazes();
        for (PatoBase& p : gerenciador.lista)
            if (p.is_boss) {
                p.x = 51;
                p.y = 50;
                p.vida = 1;
            }
    });
    lote({tecla(SDLK_n)}, KMOD_NONE, sem_kamikazes);
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [] {
        jogador.x = 50;
        jogador.y = 3;
    });
    lote({tecla(SDLK_ESCAPE)});

    EXPECT_EQ(rodar_partida(params), ResultadoPartida::menu);

    int chefe = posicao("Unicórnio a 10 metros, acima");
    int neutralizado = posicao("O Unicórnio foi neutralizado! Colete o Chifre aos seus pés!");
    int alvo = posicao("Alvo a 5 metros, acima direita");
    ASSERT_GE(chefe, 0);
    EXPECT_GT(neutralizado, chefe);
    EXPECT_GT(alvo, neutralizado);
    EXPECT_TRUE(falou("Kaspel trancou a loja! O Unicórnio está perto!"));
    EXPECT_FALSE(falou("Cabana detectada. Use Shift mais Enter."));
    for (const std::string& f : falas()) EXPECT_EQ(f.rfind("Mercadinho", 0), std::string::npos);
    EXPECT_EQ(musicas, (std::vector<std::string>{""})) << "a missão só para a trilha no fim";
}

TEST_F(Partida, VisitaACabanaComBrindeUmaVezSo) {
    auto na_cabana = [] {
        limpar_arredores();
        mapa_atual().npcs.clear();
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
    int cabana = posicao("Cabana detectada. Use Shift mais Enter.");
    ASSERT_GE(cabana, 0);
    EXPECT_EQ(falas()[static_cast<std::size_t>(cabana) + 1], brinde);
    EXPECT_EQ(falas()[static_cast<std::size_t>(cabana) + 2], boas_vindas);
    EXPECT_TRUE(falou("X 10, Y 18. 1000 pontos."));
    int segunda = posicao(boas_vindas, static_cast<std::size_t>(cabana) + 3);
    ASSERT_GT(segunda, 0);
    EXPECT_NE(falas()[static_cast<std::size_t>(segunda) - 1], brinde);
    EXPECT_EQ(jogador.pontos, 1000);
    EXPECT_TRUE(config.ler_bool("cortesia_recebida", false));
    EXPECT_NE(apoio::ler(CONFIG_FILE()).find("\"cortesia_recebida\": true"), std::string::npos);
    EXPECT_EQ(musicas, (std::vector<std::string>{"trilhalagoa.ogg", "", "radio_loja.ogg", "", "trilhalagoa.ogg", "",
                                                 "radio_loja.ogg", "", "trilhalagoa.ogg", ""}));
}

TEST_F(Partida, CompraComOPrecoExatoEDepoisSemPontos) {
    config.definir("cortesia_recebida", true);
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [] {
        limpar_arredores();
        jogador.x = 50;
        jogador.y = 4;
        jogador.pontos = 200;
        jogador.municao = 2;
    });
    std::vector<SDL_Event> ate_a_vitrine(8, tecla(SDLK_UP));
    lote(ate_a_vitrine);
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

TEST_F(Partida, OTempoDaVisitaSaiDoRelogioNoQuadroSeguinte) {
    struct Caso {
        uint32_t visita_ms;
        std::string esperado;  // primeira fala depois de voltar à partida
    };
    for (const Caso& c : {Caso{112000, "7"}, Caso{130000, "O tempo acabou! Pontuação final: 0 pontos na onda 1."}}) {
        SCOPED_TRACE(c.visita_ms);
        registro.clear();
        envios.clear();
        config.definir("cortesia_recebida", true);
        lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [] {
            limpar_arredores();
            so_estes_patos({});
            jogador.x = 50;
            jogador.y = 4;
        });
        uint32_t saida = 0;
        lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [&] {
            agora += c.visita_ms;
            saida = agora;
        });
        lote({tecla(SDLK_ESCAPE)});
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        lotes.clear();

        int depois = -1;
        for (std::size_t i = 0; i < registro.size(); ++i)
            if (registro[i].quando >= saida && registro[i].texto.rfind("Pato ", 0) != 0) {
                depois = static_cast<int>(i);
                break;
            }
        ASSERT_GE(depois, 0);
        EXPECT_EQ(registro[static_cast<std::size_t>(depois)].texto, c.esperado);
        EXPECT_EQ(registro[static_cast<std::size_t>(depois)].quando, saida) << "logo no primeiro quadro";
    }
}

TEST_F(Partida, FundoPelaCorDoTerrenoEMarcadorVermelho) {
    struct Caso {
        std::string tipo;
        SDL_Color cor;
    };
    const Caso casos[] = {{"grama", {34, 139, 34, 255}},  {"lama", {139, 69, 19, 255}},
                          {"pedra", {100, 100, 100, 255}}, {"agua", {0, 105, 148, 255}},
                          {"loja", {101, 67, 33, 255}},    {"lava", {0, 0, 0, 255}}};
    auto pixel = [this](int x, int y) {
        Uint32 p = 0;
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(tela.renderizador, &r, SDL_PIXELFORMAT_RGBA8888, &p, 4);
        return SDL_Color{static_cast<Uint8>(p >> 24), static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), 255};
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        SDL_Color fundo{}, centro{}, fora{};
        acao([&] { celula(mapa_atual(), jogador.x, jogador.y)->tipo = c.tipo; });
        lote({tecla(SDLK_ESCAPE)}, KMOD_NONE, [&] {
            fundo = pixel(3, 3);
            centro = pixel(512, 300);
            fora = pixel(512 + 12, 300);
        });
        EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
        auto igual = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
        EXPECT_TRUE(igual(fundo, c.cor)) << int(fundo.r) << "," << int(fundo.g) << "," << int(fundo.b);
        EXPECT_TRUE(igual(fora, c.cor));
        EXPECT_TRUE(igual(centro, SDL_Color{255, 0, 0, 255}));
    }
}

TEST_F(Partida, PensamentosDosPatosERadar) {
    struct Caso {
        std::string tipo;
        std::vector<std::string> frases;
    };
    const Caso casos[] = {{"veloz", {"Quack!"}},
                          {"normal", {"A era dos humanos acabou.", "Logo, o Acre será todo quack."}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        registro.clear();
        salto = 0;
        acao([&] {
            limpar_arredores();
            so_estes_patos({pato_em(c.tipo, 52, 50)});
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
            const std::string frase = l.texto.substr(("Pato " + c.tipo + ": ").size());
            EXPECT_EQ(l.texto.substr(0, 7 + c.tipo.size()), "Pato " + c.tipo + ": ");
            EXPECT_NE(std::find(c.frases.begin(), c.frases.end(), frase), c.frases.end()) << l.texto;
        }
        EXPECT_GE(pensamentos, 1) << "12 s passam do maior limite (10 s)";
        EXPECT_LE(pensamentos, 2);
        EXPECT_TRUE(falou("Cuidado, pato " + c.tipo + " colado!"));
    }
}

TEST_F(Partida, MusicaEstragadaNaoDerrubaAPartidaNemACabana) {
    for (const char* f : {"trilhalagoa.ogg", "radio_loja.ogg"}) {
        std::ofstream estragado(GAME_DIR() / f, std::ios::binary | std::ios::trunc);
        estragado << "isto não é um Ogg";
    }
    std::vector<std::string> linhas;
    std::optional<costura::OuvinteConsole> ouvinte_console;
    ouvinte_console.emplace([&](const std::string& l) { linhas.push_back(l); });
    config.definir("cortesia_recebida", true);
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT, [] {
        limpar_arredores();
        jogador.x = 50;
        jogador.y = 4;
    });
    lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT);
    lote({tecla(SDLK_ESCAPE)});
    const ResultadoPartida resultado = rodar_partida();
    ouvinte_console.reset();
    EXPECT_EQ(resultado, ResultadoPartida::menu);
    EXPECT_TRUE(falou("Mercadinho do Kaspel. Use as setas para andar. NPCs nos cantos, Kaspel em 7 7 e Vitrine em 10 "
                      "10. Shift+Enter para sair."));
    int erros = 0;
    for (const std::string& l : linhas) erros += l.rfind("Erro ao tocar música: ", 0) == 0;
    EXPECT_EQ(erros, 3) << "partida, cabana e a volta da partida";
}
