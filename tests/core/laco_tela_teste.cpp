// O laço de tela sozinho: lotes, repetição de tecla, subtelas, quando desenha
// e o tempo de cada quadro, com relógio falso e sem janela.
#include "apoio/apoio.h"
#include "core/fala.h"
#include "core/fala_costura.h"
#include "core/laco_tela.h"
#include "core/tempo_costura.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

SDL_Event tecla(SDL_Keycode sym, bool repetida = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repetida ? 1 : 0;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event soltar(SDL_Keycode sym) {
    SDL_Event e = tecla(sym);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return e;
}

SDL_Event texto(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    return e;
}

SDL_Event evento(Uint32 tipo, Uint8 janela = 0) {
    SDL_Event e{};
    e.type = tipo;
    e.window.event = janela;
    return e;
}

// Relógio falso: cada espera avança o tempo e entrega o próximo lote.
class LacoTelaTeste : public testing::Test {
protected:
    uint32_t agora = 1000;
    std::deque<std::vector<SDL_Event>> lotes;
    std::vector<uint32_t> esperas;
    Tela tela;  // sem janela: apresentar não faz nada
    std::optional<costura::FonteTicks> fonte;
    std::optional<costura::Espera> espera;

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        fonte.emplace([this] { return agora; });
        espera.emplace([this](uint32_t ms) {
            esperas.push_back(ms);
            agora += ms;
            if (esperas.size() > 1000) throw std::runtime_error("a tela não terminou com os lotes dados");
            entregar();
        });
    }
    void TearDown() override {
        espera.reset();
        fonte.reset();
        SDL_Quit();
    }
    void entregar() {
        if (lotes.empty()) return;
        for (SDL_Event e : lotes.front()) SDL_PushEvent(&e);
        lotes.pop_front();
    }
    // Entrega o primeiro lote e roda a tela.
    void rodar(const LacoTela& laco) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        entregar();
        Relogio relogio;
        rodar_tela(tela, relogio, laco);
    }
    // Tratador que anota as teclas e sai com Escape.
    static std::function<Resposta(const SDL_KeyboardEvent&)> anotar(std::vector<SDL_Keycode>& teclas) {
        return [&teclas](const SDL_KeyboardEvent& t) {
            teclas.push_back(t.keysym.sym);
            return t.keysym.sym == SDLK_ESCAPE ? Resposta::sair : Resposta::continuar;
        };
    }
};

TEST_F(LacoTelaTeste, TeclaSeguradaAgeUmaVezEOTextoDelaNaoRepete) {
    std::vector<SDL_Keycode> teclas;
    std::vector<std::string> textos;
    LacoTela laco;
    laco.entrada.tecla = anotar(teclas);
    laco.entrada.texto = [&](const std::string& t) {
        textos.push_back(t);
        return Resposta::continuar;
    };
    lotes = {{tecla(SDLK_a), texto("a"), tecla(SDLK_a, true), texto("a"), tecla(SDLK_a, true), texto("a"),
              soltar(SDLK_a)},
             {tecla(SDLK_DOWN), tecla(SDLK_DOWN, true), tecla(SDLK_DOWN, true)},
             // Texto sem tecla antes (IME, tecla morta) entra.
             {tecla(SDLK_b), texto("b"), texto("ç")},
             // Depois de um Shift ou uma seta segurados, o texto sem tecla é novo.
             {tecla(SDLK_LSHIFT), tecla(SDLK_LSHIFT, true), texto("ã"), tecla(SDLK_UP, true), texto("é")},
             {tecla(SDLK_ESCAPE)}};
    rodar(laco);
    EXPECT_EQ(teclas, (std::vector<SDL_Keycode>{SDLK_a, SDLK_DOWN, SDLK_b, SDLK_LSHIFT, SDLK_ESCAPE}));
    EXPECT_EQ(textos, (std::vector<std::string>{"a", "b", "ç", "ã", "é"}));
}

// F3, F4 e F5 são do histórico de falas em toda tela e não chegam a ela; com
// Alt ou a tecla do sistema seguradas seguem para a tela (Alt+F4 é do sistema).
TEST_F(LacoTelaTeste, TeclasDoHistoricoFicamNoLacoEmTodaTela) {
    auto com_mod = [](SDL_Keycode k, Uint16 mod) {
        SDL_Event e = tecla(k);
        e.key.keysym.mod = mod;
        return e;
    };
    for (bool entrada_no_quadro : {false, true}) {
        SCOPED_TRACE(entrada_no_quadro ? "entrada lida no quadro (partida)" : "entrada entre quadros (menus)");
        costura::HistoricoFalasVazio vazio;
        falar("Primeira.");
        falar("Segunda");
        apoio::CapturaFala fala;
        std::vector<SDL_Keycode> teclas;
        std::vector<std::string> textos;
        LacoTela laco;
        laco.entrada.tecla = anotar(teclas);
        laco.entrada.texto = [&](const std::string& t) {
            textos.push_back(t);
            return Resposta::continuar;
        };
        laco.entrada_no_quadro = entrada_no_quadro;
        if (entrada_no_quadro) laco.quadro = [&](uint32_t) { return tratar_eventos(laco.entrada); };
        lotes = {{tecla(SDLK_F4), tecla(SDLK_F4, true), tecla(SDLK_F4), texto("x")},
                 {tecla(SDLK_F5), tecla(SDLK_F3), com_mod(SDLK_F4, KMOD_LALT), com_mod(SDLK_F3, KMOD_LGUI),
                  com_mod(SDLK_F5, KMOD_LSHIFT)},
                 {tecla(SDLK_ESCAPE)}};
        rodar(laco);
        EXPECT_EQ(teclas, (std::vector<SDL_Keycode>{SDLK_F4, SDLK_F3, SDLK_ESCAPE}));
        EXPECT_EQ(textos, (std::vector<std::string>{"x"}));
        // F3 depois de um passo repete a mensagem em que o passeio parou.
        EXPECT_EQ(fala.textos(), (std::vector<std::string>{"Segunda. 2 de 2.", "Primeira. 1 de 2.", "Segunda. 2 de 2.",
                                                            "Segunda. 2 de 2.", "Segunda. 2 de 2."}));
        EXPECT_EQ(falas_do_historico(), (std::vector<std::string>{"Primeira.", "Segunda"}));
    }
}

TEST_F(LacoTelaTeste, SairNaHoraDescartaORestoDoLoteENoFimTrataTudo) {
    struct Caso {
        const char* nome;
        Resposta resposta_do_enter;
        std::vector<SDL_Keycode> vistas;
    } casos[] = {
        {"na hora", Resposta::sair, {SDLK_RETURN}},
        {"no fim do lote", Resposta::sair_no_fim_do_lote, {SDLK_RETURN, SDLK_a, SDLK_b}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<SDL_Keycode> teclas;
        LacoTela laco;
        laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
            teclas.push_back(t.keysym.sym);
            return t.keysym.sym == SDLK_RETURN ? c.resposta_do_enter : Resposta::continuar;
        };
        lotes = {{tecla(SDLK_a)}, {tecla(SDLK_RETURN), tecla(SDLK_a), tecla(SDLK_b)}};
        rodar(laco);
        std::vector<SDL_Keycode> esperadas = {SDLK_a};
        esperadas.insert(esperadas.end(), c.vistas.begin(), c.vistas.end());
        EXPECT_EQ(teclas, esperadas);
        // O que foi descartado não chega à tela de baixo.
        std::vector<SDL_Keycode> depois;
        Entrada baixo;
        baixo.tecla = anotar(depois);
        EXPECT_EQ(tratar_eventos(baixo), Resposta::continuar);
        EXPECT_TRUE(depois.empty());
    }
}

TEST_F(LacoTelaTeste, FecharSemTratadorSaiNaHoraEComTratadorSegueAResposta) {
    std::vector<SDL_Keycode> teclas;
    LacoTela laco;
    laco.entrada.tecla = anotar(teclas);
    lotes = {{tecla(SDLK_a), evento(SDL_QUIT), tecla(SDLK_b)}};
    rodar(laco);
    EXPECT_EQ(teclas, (std::vector<SDL_Keycode>{SDLK_a}));

    teclas.clear();
    int fechamentos = 0;
    laco.entrada.fechar = [&] {
        ++fechamentos;
        return Resposta::sair_no_fim_do_lote;
    };
    lotes = {{tecla(SDLK_a), evento(SDL_QUIT), tecla(SDLK_b)}};
    rodar(laco);
    EXPECT_EQ(teclas, (std::vector<SDL_Keycode>{SDLK_a, SDLK_b}));
    EXPECT_EQ(fechamentos, 1);
}

TEST_F(LacoTelaTeste, SubtelaAbertaNoMeioDoLoteRecebeORestoDele) {
    std::vector<SDL_Keycode> de_cima, de_baixo;
    LacoTela sub;
    sub.entrada.tecla = anotar(de_cima);
    LacoTela laco;
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        de_baixo.push_back(t.keysym.sym);
        if (t.keysym.sym == SDLK_RETURN) {
            Relogio relogio;
            rodar_tela(tela, relogio, sub);
        }
        return t.keysym.sym == SDLK_ESCAPE ? Resposta::sair : Resposta::continuar;
    };
    // O Escape fecha a subtela; o "b" do mesmo lote vai com ela.
    lotes = {{tecla(SDLK_RETURN), tecla(SDLK_a), tecla(SDLK_ESCAPE), tecla(SDLK_b)}, {tecla(SDLK_ESCAPE)}};
    rodar(laco);
    EXPECT_EQ(de_cima, (std::vector<SDL_Keycode>{SDLK_a, SDLK_ESCAPE}));
    EXPECT_EQ(de_baixo, (std::vector<SDL_Keycode>{SDLK_RETURN, SDLK_ESCAPE}));
}

TEST_F(LacoTelaTeste, EmRepousoNaoRedesenha) {
    int desenhos = 0, quadros = 0;
    std::vector<int> desenhos_no_quadro;
    LacoTela laco;
    laco.entrada.tecla = [](const SDL_KeyboardEvent& t) {
        return t.keysym.sym == SDLK_ESCAPE ? Resposta::sair : Resposta::continuar;
    };
    laco.desenhar = [&](const Tela&) { ++desenhos; };
    laco.quadro = [&](uint32_t) {
        desenhos_no_quadro.push_back(desenhos);
        // Um temporizador que muda o que se vê.
        if (++quadros == 8) pedir_redesenho();
        return Resposta::continuar;
    };
    lotes = {{},
             {},
             {},
             {tecla(SDLK_a)},
             {},
             {evento(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED)},
             {evento(SDL_MOUSEMOTION), soltar(SDLK_a), tecla(SDLK_a, true)},
             {},
             {},
             {},
             {tecla(SDLK_ESCAPE)}};
    rodar(laco);
    // Abertura, a tecla, a exposição e o temporizador (cada um desenhado no
    // fim da volta em que chegou): nada mais.
    EXPECT_EQ(desenhos_no_quadro, (std::vector<int>{1, 1, 1, 2, 2, 3, 3, 3, 4}));
    // Uma espera por quadro: o laço não gira acordado.
    EXPECT_EQ(esperas.size(), 10u);
}

TEST_F(LacoTelaTeste, QuadrosNoRitmoDoRelogioETeclaTratadaAoChegar) {
    std::vector<uint32_t> passos;
    std::vector<uint32_t> quando;
    LacoTela laco;
    laco.fps = 30;
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        quando.push_back(agora);
        return t.keysym.sym == SDLK_ESCAPE ? Resposta::sair : Resposta::continuar;
    };
    laco.quadro = [&](uint32_t dt) {
        passos.push_back(dt);
        return Resposta::continuar;
    };
    // A espera do SDL acorda com uma tecla 10 ms depois de começar; o resto do
    // quadro é esperado depois de tratá-la.
    int n = 0;
    espera.reset();
    espera.emplace([&](uint32_t ms) {
        esperas.push_back(ms);
        ++n;
        if (n == 31) {
            agora += 10;
            SDL_Event e = tecla(SDLK_a);
            SDL_PushEvent(&e);
        } else if (n == 33) {
            SDL_Event e = tecla(SDLK_ESCAPE);
            SDL_PushEvent(&e);
        } else {
            agora += ms;
        }
    });
    rodar(laco);
    ASSERT_GE(passos.size(), 31u);
    uint32_t segundo = 0;
    for (std::size_t i = 0; i < 30; ++i) segundo += passos[i];
    EXPECT_EQ(segundo, 1000u) << "30 quadros num segundo, sem deriva";
    EXPECT_EQ(quando.front(), 1000u + 1000u + 10u) << "a tecla não espera o fim do quadro";
    EXPECT_EQ(esperas[31], esperas[30] - 10) << "depois dela, só o resto do quadro";
}

}  // namespace
