/*
 * Drives the main menu with scripted events and checks speech, music changes, sounds and saved
 * settings. Options are really entered: the ranking viewer, the mission chapters, the shop and a
 * survival match take their keys from the same script, so frames must follow the order in which
 * those screens consume them. One `Partida` lives in the fixture and is handed to the menu, which
 * lets a test inspect what a purchase left in it. Ranking addresses point to a closed port, so the
 * result does not depend on a network.
 */
#include "core/config.h"
#include "core/fala.h"
#include "core/fala_costura.h"
#include "core/laco_tela.h"
#include "core/som.h"
#include "online/menu_ranking.h"
#include "online/menu_ranking_costura.h"
#include "online/servidor_falso.h"
#include "player/player.h"
#include "screens/apoio_telas.h"
#include "screens/menu.h"

#include <gtest/gtest.h>

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;

// Contains the default player name, so tests comparing against it rely on `player_name` being left
// at its default.
const std::string SAUDACAO = "Menu principal. Bem-vindo, Herói. Use as setas para navegar.";

class MenuPrincipalTeste : public apoio::TelaTeste {
protected:
    // A partida que o menu passa ao jogo, ao tutorial e às missões.
    Partida partida;
    // Optional so that the replacement addresses can be created after the base `SetUp` and dropped
    // before the base `TearDown`, rather than living as long as the fixture object.
    std::optional<costura::EnderecosRanking> enderecos;
    // O visor do ranking baixa de uma porta fechada, sem depender de quem ouve na da compilação.
    void SetUp() override {
        apoio::TelaTeste::SetUp();
        enderecos.emplace(std::vector<std::string>{"http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) +
                                                   "/brejaval/ranking.json?v=1"});
    }
    void TearDown() override {
        // Undone in reverse order of `SetUp`: the addresses go first, then the base fixture.
        enderecos.reset();
        apoio::TelaTeste::TearDown();
    }
    ordered_json salvo() { return ordered_json::parse(apoio::ler(ARQUIVO_CONFIG())); }
    // The clock is new in each run but `partida` is not, so a test that calls this more than once
    // carries the match state over. The script must end by leaving the menu.
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        menu_principal(tela, relogio, partida);
    }
};

TEST_F(MenuPrincipalTeste, VolumeNasPontasComAsMensagens) {
    // Ctrl pelo estado do teclado (segurado) ou só na própria tecla (toque rápido já solto).
    enum Ctrl { sem, segurado, na_tecla };
    struct Caso {
        Ctrl ctrl;
        SDL_Keycode tecla;
        const char* tipo;
        double inicial, final;
        const char* percentual;
        const char* mensagem;
    } casos[] = {
        {segurado, SDLK_HOME, "volume_efeitos", 1.0, 1.0, "100 por cento", "Aumentando volume efeitos para 100 por cento"},
        {sem, SDLK_END, "volume_musica", 0.0, 0.0, "0 por cento", "Diminuindo volume musica para 0 por cento"},
        {sem, SDLK_HOME, "volume_musica", 0.3, 0.35, "35 por cento", "Aumentando volume musica para 35 por cento"},
        {na_tecla, SDLK_END, "volume_efeitos", 0.8, 0.75, "75 por cento", "Diminuindo volume efeitos para 75 por cento"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        restaurar_padroes();
        config.definir(c.tipo, c.inicial);
        fala.falas.clear();
        // SDL's modifier state is global and separate from the modifiers carried by the event. The
        // held case sets only this state, and the quick tap sets only the event, so each path is
        // tested alone.
        SDL_SetModState(c.ctrl == segurado ? KMOD_LCTRL : KMOD_NONE);
        roteiro.quadro({tecla(c.tecla, c.ctrl == na_tecla ? KMOD_RCTRL : KMOD_NONE)}).quadro({fechar()});
        rodar();
        EXPECT_EQ(fala.falas,
                  (Falas{{SAUDACAO, true}, {"Jogar", false}, {c.percentual, true}, {c.mensagem, true}}));
        // The fallback -1 lies outside the volume range, so a missing key cannot pass for a
        // correct value.
        EXPECT_DOUBLE_EQ(config.ler_numero(c.tipo, -1), c.final);
        EXPECT_DOUBLE_EQ(salvo()[c.tipo].get<double>(), c.final);
    }
    // The state outlives the test, and a Ctrl left pressed would change how later tests read Home
    // and End.
    SDL_SetModState(KMOD_NONE);
}

// F3, F4 e F5 no menu principal: o histórico fala e o menu não se mexe (nem
// som, nem seleção); a ajuda do F1 acrescenta quais são.
TEST_F(MenuPrincipalTeste, TeclasDoHistoricoNaoMexemNoMenuEEstaoNaAjuda) {
    // The history starts empty so that the "n de m" counts cover just this run. Its replies are
    // not stored: after three of them, the next new phrase is number 3. That phrase also moves the
    // position back to the end, where F5 has nowhere to advance and repeats "3 de 3".
    costura::HistoricoFalasVazio vazio;
    roteiro.quadro({tecla(SDLK_F4), tecla(SDLK_F4), tecla(SDLK_F3)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_F4), tecla(SDLK_F5), tecla(SDLK_F1)})
        .quadro({tecla(SDLK_DOWN), fechar()});
    rodar();
    EXPECT_EQ(fala.falas, (Falas{
                              {SAUDACAO, true},
                              {"Jogar", false},
                              {"Jogar. 2 de 2.", true},
                              {SAUDACAO + " 1 de 2.", true},
                              // F3 repete a posição em que o passeio parou.
                              {SAUDACAO + " 1 de 2.", true},
                              {"Modo Tutorial", true},
                              {"Modo Tutorial. 3 de 3.", true},
                              {"Modo Tutorial. 3 de 3.", true},
                              {AJUDA_MENU_PRINCIPAL, true},
                              // A seleção seguiu só as setas.
                              {"Modo Missão", true},
                          }));
    // One move sound for each down arrow; the history keys add none.
    EXPECT_EQ(vezes("mover.mp3"), 2);
    const std::string ajuda_das_opcoes =
        "Ajuda. Setas navegam no menu. Enter confirma. No jogo, espaço ou control atiram, C fala posição, Tab fala "
        "status e em configurações existe diagnóstico do sistema.";
    // The phrases above are compared with the constant itself, so the literal text is checked here
    // to catch a change in its wording.
    EXPECT_EQ(AJUDA_MENU_PRINCIPAL, ajuda_das_opcoes +
                                        " Em qualquer tela, F3 repete a última fala, F4 volta e F5 avança no histórico "
                                        "das falas. O manual completo está no arquivo manual.html, na pasta do jogo.");
}

// Escape in the first frame neither speaks nor leaves the menu. Five downs reach "Ver Ranking",
// five ups return to "Jogar", and one more up wraps to "Sair".
TEST_F(MenuPrincipalTeste, OpcoesFalamEVoltamComAMusicaCerta) {
    apoio::gravar_mp3_silencio(PASTA_SONS_JOGO() / "musica_fundo.mp3");
    roteiro.quadro({tecla(SDLK_ESCAPE), tecla(SDLK_F1)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN),
                 tecla(SDLK_RETURN)})
        // O visor do ranking, sem nada a mostrar, espera 1 s antes de voltar.
        .quadro({})
        .quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RETURN)})
        // A partida de sobrevivência roda de verdade e sai no seu primeiro quadro.
        .quadro({tecla(SDLK_ESCAPE)})
        .quadro({tecla(SDLK_UP), tecla(SDLK_RETURN), tecla(SDLK_DOWN)});
    rodar();
    EXPECT_EQ(fala.falas, (Falas{
                              {SAUDACAO, true},
                              {"Jogar", false},
                              {AJUDA_MENU_PRINCIPAL, true},
                              {"Modo Tutorial", true},
                              {"Modo Missão", true},
                              {"Login Clube KDX", true},
                              {"Loja dos Patos", true},
                              {"Ver Ranking", true},
                              {"Acessando registros da resistência. Aguarde.", true},
                              {"Radar offline ou sem registros sincronizados no momento.", true},
                              {"Menu principal.", true},
                              {"Ver Ranking", false},
                              {"Loja dos Patos", true},
                              {"Login Clube KDX", true},
                              {"Modo Missão", true},
                              {"Modo Tutorial", true},
                              {"Jogar", true},
                              {"Ronda 1 iniciada. Elimine 5 patos para avançar.", true},
                              {"De volta ao menu principal.", true},
                              {"Jogar", false},
                              {"Sair", true},
                              {"Saindo.", true},
                          }));
    // A música para para a partida (que também para a sua ao sair) e recomeça do início na volta.
    EXPECT_EQ(musicas, (std::vector<std::string>{"musica_fundo.mp3", "", "", "musica_fundo.mp3"}));
    // One for each Enter: "Ver Ranking", "Jogar" and "Sair".
    EXPECT_EQ(vezes("confirmar.mp3"), 3);
    // Five downs, five ups and the wrap to "Sair" make 11. The down queued after Enter on "Sair"
    // is not counted, because the menu has already ended.
    EXPECT_EQ(vezes("mover.mp3"), 11);
    EXPECT_TRUE(std::filesystem::exists(ARQUIVO_CONFIG()));
}

// The selection is still on "Modo Missão" after the chapters are left, which is why that option is
// spoken again.
TEST_F(MenuPrincipalTeste, ModoMissaoAbreOsCapitulosEVoltaComAMusicaDoMenu) {
    apoio::gravar_mp3_silencio(PASTA_SONS_JOGO() / "musica_fundo.mp3");
    apoio::gravar_mp3_silencio(PASTA_SONS_JOGO() / "menu_missoes.mp3");
    roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_ESCAPE)})
        .quadro({fechar()});
    rodar();
    EXPECT_EQ(fala.falas, (Falas{
                              {SAUDACAO, true},
                              {"Jogar", false},
                              {"Modo Tutorial", true},
                              {"Modo Missão", true},
                              {"Crônicas do Apocalipse. Use as setas para navegar pelos capítulos.", true},
                              {"De volta ao menu principal.", true},
                              {"Modo Missão", false},
                          }));
    // Each empty name marks a stop: the menu music stops before the chapters start theirs, and
    // that one stops before the menu music begins again.
    EXPECT_EQ(musicas,
              (std::vector<std::string>{"musica_fundo.mp3", "", "menu_missoes.mp3", "", "musica_fundo.mp3"}));
}

// Whatever event skips the intro is used up by it: F3 does not repeat a phrase, and a close
// request still leads to the greeting. A second close is needed to end the menu.
TEST_F(MenuPrincipalTeste, IntroPuladaPorTeclaOuFechamentoSemEncerrar) {
    apoio::gravar_wav(PASTA_SONS_JOGO() / "logo.mp3", 3000);
    struct Caso {
        const char* nome;
        bool logo_sound;
        SDL_Event pula;
        bool fala_intro;
    } casos[] = {
        {"qualquer tecla", true, tecla(SDLK_a), true},
        {"tecla do histórico também pula", true, tecla(TECLA_REPETIR_FALA), true},
        {"pedido de fechar só pula", true, fechar(), true},
        {"intro desligada", false, tecla(SDLK_a), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        sons["logo"] = carregar_som("logo.mp3");
        ASSERT_TRUE(sons["logo"]);
        config.definir("logo_sound", c.logo_sound);
        fala.falas.clear();
        // Removed so that the check for the file at the end proves a save made by this case and
        // not by an earlier one.
        std::filesystem::remove(ARQUIVO_CONFIG());
        // The first frame is empty to let the intro begin before the skipping event. With the
        // intro off, the letter reaches the menu, which speaks nothing for it.
        roteiro.quadro({}).quadro({c.pula}).quadro({fechar()});
        rodar();
        std::vector<std::string> esperadas = {SAUDACAO, "Jogar"};
        if (c.fala_intro) esperadas.insert(esperadas.begin(), "Brejaval. Pressione Enter para pular a introdução.");
        EXPECT_EQ(fala.textos(), esperadas);
        // The logo sound must be cut when the intro is skipped, not left playing under the menu.
        EXPECT_FALSE(algum_canal_tocando());
        EXPECT_TRUE(std::filesystem::exists(ARQUIVO_CONFIG()));
        roteiro.limpar();
    }
}

// Goes through shop and match in one run: four downs to "Loja dos Patos", the purchase, four ups
// to "Jogar", and Escape out of the match.
TEST_F(MenuPrincipalTeste, ItemCompradoNaLojaValeNaPartidaSeguinte) {
    config.definir("kdx_logado", true);
    // Exactly the price of the item, so the purchase goes through and leaves a balance of 0.
    config.definir("kdx_vrt_coins", 12);
    roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RETURN), tecla(SDLK_ESCAPE)})
        .quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_ESCAPE)})
        .quadro({fechar()});
    rodar();
    auto textos = fala.textos();
    auto depois_da_loja = std::find(textos.begin(), textos.end(), "Saindo da Loja dos Patos.");
    // Must stop the test on failure, since the neighbours of this position are dereferenced next.
    ASSERT_NE(depois_da_loja, textos.end());
    EXPECT_EQ(*std::prev(depois_da_loja),
              "Compra concluída. Unicórnio Negro agora é seu. Saldo restante: 0 V R T.");
    EXPECT_EQ(*std::next(depois_da_loja), "Menu principal.");
    // `partida` belongs to the fixture, so the modifiers can still be read after the menu and the
    // match have ended.
    EXPECT_EQ(partida.jogador.mod_exclusivo, obter_modificadores_item("unicornio_negro"));
    // The fallback -1 tells a bonus that was never stored from one stored with another value.
    EXPECT_EQ(config.ler_int("bonus_atordoamento_apito_ativo", -1), 25);
    EXPECT_EQ(config.ler_int("bonus_dano_boss_ativo", -1), 1);
}

}  // namespace
