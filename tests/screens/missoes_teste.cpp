/*
 * Drives the mission screens with scripted key frames and checks what a player would hear and what
 * the game keeps. Each test queues its frames in roteiro first and only then calls cronicas() or
 * missao(), which block until the screen returns. While they run, every wait of the screen
 * delivers the next queued frame, and a fake match takes the place of the real one and answers
 * with resultado_partida. The checks then compare the recorded speech, sounds, music changes, long
 * waits, console lines, match parameters and saved progress, mostly as whole ordered lists, so an
 * extra or swapped line fails too.
 */
#include "core/config.h"
#include "core/console_costura.h"
#include "core/som.h"
#include "screens/apoio_telas.h"
#include "screens/missoes.h"
#include "screens/missoes_costura.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;
using Textos = std::vector<std::string>;

const std::string ABERTURA = "Crônicas do Apocalipse. Use as setas para navegar pelos capítulos.";
const std::string BRIEFING_1 = "Briefing da Missão 1: Tambri: Amostras de 2020. Use as setas para ler a história.";
const std::string LINHA_1_1 = "Atenção Recruta, aqui é o Tambri";
const std::string LINHA_1_2 = "O descarte de 2020 poluiu a lagoa";

// The three hooks live in optionals because they are installed only in SetUp, after the base
// fixture is ready, and have to be dropped in TearDown before the base fixture is taken down.
class MissoesTeste : public apoio::TelaTeste {
protected:
    std::vector<uint32_t> esperas_longas;  // esperas bloqueantes (fora do relógio de quadros)
    std::vector<std::string> linhas_console;
    std::vector<ParamsMissao> partidas;
    ResultadoPartida resultado_partida = ResultadoPartida::vitoria;
    // Troca a espera do roteiro por uma que também anota as longas.
    std::optional<costura::Espera> espera;
    std::optional<costura::OuvinteConsole> ouvinte_console;
    std::optional<costura::PartidaMissao> partida_falsa;
    Partida partida;

    void SetUp() override {
        apoio::TelaTeste::SetUp();
        // Mesma entrega do roteiro, registrando as esperas de meio segundo ou mais.
        espera.emplace([this](uint32_t ms) {
            // Waits shorter than 500 ms are left out, so frame pacing does not fill the list and a
            // test can compare the exact long pauses, such as 500 and then 2000.
            if (ms >= 500) esperas_longas.push_back(ms);
            roteiro.agora += ms;
            // Once the queued frames run out, a screen that failed to close would go on waiting
            // forever; the exception turns that hang into a failed test.
            if (++roteiro.esperas > roteiro.limite) throw std::runtime_error("a tela não terminou");
            roteiro.entregar_proximo();
        });
        ouvinte_console.emplace([this](const std::string& l) { linhas_console.push_back(l); });
        partida_falsa.emplace([this](Tela&, Relogio&, const std::optional<ParamsMissao>& p) {
            // value() throws when no parameters come, so a mission that starts a match without
            // them fails here instead of being recorded as an empty entry.
            partidas.push_back(p.value());
            return resultado_partida;
        });
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, with the base fixture last, since the hooks
        // capture this and write into its members.
        partida_falsa.reset();
        ouvinte_console.reset();
        espera.reset();
        apoio::TelaTeste::TearDown();
    }
    void gravar_musicas() {
        // Only missions 1 and 5 get a briefing recording and a track. Tests that skip this helper
        // run with none of these files written by the fixture.
        for (const char* f : {"menu_missoes.mp3", "m1_tambri.mp3", "m5_kaspel.mp3", "missao1.mp3", "missao5.mp3"})
            apoio::gravar_mp3_silencio(PASTA_SONS_JOGO() / f);
    }
    void cronicas() {
        roteiro.comecar();
        Relogio relogio;
        iniciar_cronicas(tela, relogio, partida);
    }
    std::optional<ResultadoMissao> missao(int id) {
        roteiro.comecar();
        Relogio relogio;
        return iniciar_missao_completa(tela, relogio, partida, id);
    }
    // Compares the whole console line, so a message with anything added before or after it does
    // not count.
    bool console_tem(const std::string& linha) const {
        return std::find(linhas_console.begin(), linhas_console.end(), linha) != linhas_console.end();
    }
};

// Only the full stop separates lines, and it is dropped from the result. An exclamation mark does
// not cut, which is why the third line of mission 1 keeps two sentences together.
TEST(LinhasBriefing, CortaNosPontosFinaisEAparaAsPontas) {
    EXPECT_EQ(linhas_briefing(MISSOES.at(1).texto),
              (Textos{LINHA_1_1, LINHA_1_2, "Os mutágenos estão ativos! Recupere 5 amostras químicas usando a tecla G",
                      "Cuidado: ficar parado na lama causa dano por radiação!"}));
    EXPECT_EQ(linhas_briefing(MISSOES.at(5).texto),
              (Textos{"Escute bem, é o Kaspel", "O Unicórnio Corrompido despertou",
                      "Ele é implacável e tem muita vida", "Mate-o e pegue o coração! Use o apito para atordoá-lo ou será seu fim!"}));
    for (int id : {2, 3, 4}) EXPECT_EQ(linhas_briefing(MISSOES.at(id).texto).size(), 5u) << id;
    // Pieces that are blank after trimming vanish: the stops at the start give nothing, and a stop
    // with no space after it still separates Um from Dois.
    EXPECT_EQ(linhas_briefing(" . ..  Um.Dois  "), (Textos{"Um", "Dois"}));
    EXPECT_TRUE(linhas_briefing("").empty());
}

// Despite its name, verificar_bloqueio answers true when the mission may be played, that is, when
// its number is not above missao_atual. With the key removed the value counts as 1, so only the
// first of the two missions asked about is open.
TEST_F(MissoesTeste, BloqueioSegueMissaoAtual) {
    config.remover("missao_atual");
    EXPECT_TRUE(verificar_bloqueio(1));
    EXPECT_FALSE(verificar_bloqueio(2));
    config.definir("missao_atual", 3);
    EXPECT_TRUE(verificar_bloqueio(3));
    EXPECT_FALSE(verificar_bloqueio(4));
}

TEST_F(MissoesTeste, MenuParaNasPontasERecusaCapituloBloqueado) {
    gravar_musicas();
    config.definir("missao_atual", 2);
    // Starting on chapter 1, Up stays there and reads it again, two Downs reach the locked chapter
    // 3 and Enter is refused. The next frame goes to 4, 5 and 5 again, while F1 and Home add no
    // speech. Up still reads chapter 4 after Escape in the last frame.
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_F1), tecla(SDLK_HOME)})
        .quadro({tecla(SDLK_ESCAPE), tecla(SDLK_UP)});
    cronicas();
    EXPECT_EQ(fala.falas, (Falas{
                              {ABERTURA, true},
                              {"Missão 1: Tambri: Amostras de 2020. Disponível.", true},
                              {"Missão 2: Oduvar: Peças de Rádio. Disponível.", true},
                              {"Missão 3. Bloqueada.", true},
                              {"O capítulo 3 ainda está bloqueado. Conclua a missão anterior.", true},
                              {"Missão 4. Bloqueada.", true},
                              {"Missão 5. Bloqueada.", true},
                              {"Missão 5. Bloqueada.", true},
                              // Escape sai depois do resto do quadro.
                              {"Missão 4. Bloqueada.", true},
                          }));
    // A press against either end counts as well: two Ups and five Downs make seven.
    EXPECT_EQ(vezes("mover.mp3"), 7);
    EXPECT_EQ(vezes("click_vazio.wav"), 1);
    EXPECT_EQ(vezes("confirmar.mp3"), 0);
    // An empty string in this list is a stop of the music.
    EXPECT_EQ(musicas, (Textos{"menu_missoes.mp3", ""}));
    EXPECT_TRUE(partidas.empty());
}

TEST_F(MissoesTeste, TeclaSeguradaAgeUmaVezNosCapitulosENoBriefing) {
    gravar_musicas();
    config.definir("missao_atual", 2);
    // Builds n copies of the repeat event that SDL sends while a key is held down, as opposed to
    // the first press made by tecla.
    auto segurada = [](SDL_Keycode k, int n) { return std::vector<SDL_Event>(n, apoio::tecla_segurada(k)); };
    auto com = [](std::vector<SDL_Event> a, const std::vector<SDL_Event>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto linhas = linhas_briefing(MISSOES.at(2).texto);
    ASSERT_EQ(linhas.size(), 5u);
    const std::string fim = "Fim do relatório. Pressione Enter para começar.";
    // Each real press is followed by 30 repeats, and just the press may act. If repeats counted,
    // the first frame would run on to chapter 5 and the held Enter would start the mission from
    // the briefing.
    roteiro.quadro(com({tecla(SDLK_DOWN)}, segurada(SDLK_DOWN, 30)))
        // O Enter segurado sobre o capítulo chega ao briefing, que não começa a missão.
        .quadro(com({tecla(SDLK_RETURN)}, segurada(SDLK_RETURN, 30)))
        .quadro(segurada(SDLK_RETURN, 30))
        .quadro(com({tecla(SDLK_DOWN)}, segurada(SDLK_DOWN, 30)))
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN)})
        .quadro(com({tecla(SDLK_DOWN)}, segurada(SDLK_DOWN, 30)))
        .quadro(segurada(SDLK_DOWN, 30))
        .quadro({tecla(SDLK_ESCAPE)})
        .quadro(com({tecla(SDLK_UP)}, segurada(SDLK_UP, 30)))
        .quadro({tecla(SDLK_ESCAPE)});
    cronicas();
    const std::string briefing_2 = "Briefing da Missão 2: Oduvar: Peças de Rádio. Use as setas para ler a história.";
    EXPECT_EQ(fala.textos(), (Textos{ABERTURA, "Missão 2: Oduvar: Peças de Rádio. Disponível.", briefing_2, linhas[0],
                                     linhas[1], linhas[2], linhas[3], linhas[4], fim, "De volta ao menu de capítulos.",
                                     "Missão 1: Tambri: Amostras de 2020. Disponível."}));
    EXPECT_TRUE(partidas.empty());
    // One move to chapter 2, four between the five briefing lines and one back to chapter 1.
    // Reaching the end-of-report line plays no move sound.
    EXPECT_EQ(vezes("mover.mp3"), 6);
}

TEST_F(MissoesTeste, FecharAJanelaSaiNaHora) {
    // Closing the window drops the rest of its frame, so the Down is not spoken. Escape in the
    // chapter list lets the remaining events act.
    roteiro.quadro({fechar(), tecla(SDLK_DOWN)});
    cronicas();
    EXPECT_EQ(fala.textos(), (Textos{ABERTURA}));
}

TEST_F(MissoesTeste, EscapeNoBriefingCancelaEVoltaAosCapitulos) {
    gravar_musicas();
    // In the briefing, Enter comes after Escape in the same frame and must not start the mission;
    // the Down before Escape is still read.
    roteiro.quadro({tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_ESCAPE), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_ESCAPE)});
    cronicas();
    EXPECT_EQ(fala.textos(), (Textos{ABERTURA, BRIEFING_1, LINHA_1_1, LINHA_1_2, "De volta ao menu de capítulos."}));
    EXPECT_TRUE(partidas.empty());
    EXPECT_EQ(esperas_longas, (std::vector<uint32_t>{500}));
    // Música do menu, parada do briefing, gravação, Escape, menu de novo, Escape.
    EXPECT_EQ(musicas, (Textos{"menu_missoes.mp3", "", "m1_tambri.mp3", "", "menu_missoes.mp3", ""}));
    EXPECT_FALSE(console_tem("Trilha da Missão 1 iniciada: missao1.mp3"));
}

TEST_F(MissoesTeste, BriefingLeLinhasSobreAGravacaoEmVolumeFixo) {
    gravar_musicas();
    config.definir("volume_musica", 0.5);
    int volume_briefing = -1;
    roteiro.quadro({})
        .quadro({tecla(SDLK_UP), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN),
                 tecla(SDLK_SPACE)},
                [&] { volume_briefing = Mix_VolumeMusic(-1); })
        .quadro({tecla(SDLK_RETURN), tecla(SDLK_UP)});
    EXPECT_EQ(missao(1), ResultadoMissao::vitoria);
    // The briefing plays at 0.2 whatever the setting: 0.2 of 128 is 25.6, while the configured 0.5
    // would give 64. The tolerance of 1 covers rounding to a whole volume.
    EXPECT_NEAR(volume_briefing, 0.2 * MIX_MAX_VOLUME, 1.0);
    const std::string fim = "Fim do relatório. Pressione Enter para começar.";
    const std::string l3 = "Os mutágenos estão ativos! Recupere 5 amostras químicas usando a tecla G";
    const std::string l4 = "Cuidado: ficar parado na lama causa dano por radiação!";
    EXPECT_EQ(fala.textos(), (Textos{BRIEFING_1, LINHA_1_1, LINHA_1_2, l3, l4, fim, l4,
                                     "Operação confirmada. Iniciando Tambri: Amostras de 2020.", l3,
                                     "Missão concluída! Amostra Química recuperado.",
                                     "Excelente caçador! Missão 2 desbloqueada."}));
    // Three Downs between lines and the Up after Enter. The first Up, already at the top, and the
    // step to the end-of-report line are silent.
    EXPECT_EQ(vezes("mover.mp3"), 4);
    EXPECT_EQ(vezes("confirmar.mp3"), 1);
    EXPECT_EQ(esperas_longas, (std::vector<uint32_t>{500, 2000}));
    EXPECT_EQ(musicas, (Textos{"", "m1_tambri.mp3", "", "missao1.mp3"}));
    EXPECT_TRUE(console_tem("Trilha da Missão 1 iniciada: missao1.mp3"));
}

TEST_F(MissoesTeste, ParametrosDaPartida) {
    struct Caso {
        int id;
        int objetivo;
        const char* item;
        const char* mapa;
        bool chefe;
        int hp;
    } casos[] = {
        {1, 5, "Amostra Química", "pantano", false, 0},
        {4, 12, "Módulo de Bip", "floresta", false, 0},
        {5, 1, "Coração do Unicórnio", "arena", true, 7000},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        ParamsMissao p = params_missao(MISSOES.at(c.id));
        EXPECT_EQ(p.objetivo_coleta, c.objetivo);
        EXPECT_EQ(p.nome_item, c.item);
        EXPECT_EQ(p.tipo_mapa, c.mapa);
        EXPECT_EQ(p.chefe, c.chefe);
        EXPECT_EQ(p.vida_chefe, c.hp);
        // Healing is expected to be on exactly when the mission has a boss.
        EXPECT_EQ(p.cura_ativa, c.chefe);
    }
}

// The cases cover replaying an older mission, winning the highest open one, winning the last one,
// leaving the match for the menu, which counts as a defeat, and an id that does not exist.
TEST_F(MissoesTeste, ProgressoSoAvancaNoCapituloMaisAlto) {
    struct Caso {
        int id;
        int atual;
        ResultadoPartida partida;
        std::optional<ResultadoMissao> resultado;
        int atual_final;
        bool desbloqueia;
    } casos[] = {
        {2, 4, ResultadoPartida::vitoria, ResultadoMissao::vitoria, 4, false},
        {4, 4, ResultadoPartida::vitoria, ResultadoMissao::vitoria, 5, true},
        {5, 5, ResultadoPartida::vitoria, ResultadoMissao::vitoria, 5, false},
        {3, 3, ResultadoPartida::menu, ResultadoMissao::derrota, 3, false},
        {9, 5, ResultadoPartida::vitoria, std::nullopt, 5, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        config.definir("missao_atual", c.atual);
        // With the file gone beforehand, its presence after the run proves that this run saved the
        // progress.
        std::filesystem::remove(ARQUIVO_CONFIG());
        fala.falas.clear();
        partidas.clear();
        resultado_partida = c.partida;
        roteiro.quadro({tecla(SDLK_RETURN)});
        EXPECT_EQ(missao(c.id), c.resultado);
        // Mission 9 returns at once and leaves its Enter unread, so leftovers are cleared before
        // the next case.
        roteiro.limpar();
        EXPECT_EQ(config.ler_int("missao_atual", -1), c.atual_final);
        EXPECT_EQ(std::filesystem::exists(ARQUIVO_CONFIG()), c.desbloqueia);
        if (c.desbloqueia) {
            auto salvo = ordered_json::parse(apoio::ler(ARQUIVO_CONFIG()));
            EXPECT_EQ(salvo["missao_atual"], c.atual_final);
        }
        // For mission 5 this would announce a mission 6, and the count below requires that it is
        // never spoken.
        const std::string desbloqueio = "Excelente caçador! Missão " + std::to_string(c.id + 1) + " desbloqueada.";
        auto t = fala.textos();
        EXPECT_EQ(std::count(t.begin(), t.end(), desbloqueio), c.desbloqueia ? 1 : 0);
        if (c.resultado) {
            ASSERT_EQ(partidas.size(), 1u);
            EXPECT_EQ(partidas[0].nome_item, MISSOES.at(c.id).item);
            // The last line depends on the outcome: the unlock, then the plain victory, and after
            // a defeat still the start announcement, because nothing is said once the match ends.
            EXPECT_EQ(t.back(), c.desbloqueia ? desbloqueio
                                              : c.resultado == ResultadoMissao::vitoria
                                                    ? "Missão concluída! " + MISSOES.at(c.id).item + " recuperado."
                                                    : "Operação confirmada. Iniciando " + MISSOES.at(c.id).nome + ".");
        } else {
            EXPECT_TRUE(partidas.empty());
            EXPECT_TRUE(t.empty());
        }
    }
}

TEST_F(MissoesTeste, SemGravacaoNemTrilhaFicaEmSilencioComAviso) {
    roteiro.quadro({tecla(SDLK_RETURN)});
    EXPECT_EQ(missao(5), ResultadoMissao::vitoria);
    EXPECT_EQ(partidas.size(), 1u);
    // Só as paradas do fluxo de música: nada tocou.
    EXPECT_EQ(musicas, (Textos{"", ""}));
    const std::string caminho = (PASTA_SONS_JOGO() / "missao5.mp3").string();
    EXPECT_TRUE(console_tem("Aviso: Trilha missao5.mp3 não encontrada em " + caminho));
    // Index 0 is the briefing announcement; the first story line follows it even with no recording
    // to play.
    EXPECT_EQ(fala.textos().at(1), "Escute bem, é o Kaspel");
}

}  // namespace
