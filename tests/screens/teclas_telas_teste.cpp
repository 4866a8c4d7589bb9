// As tabelas de teclas das telas: cada tecla listada faz o que a linha dela
// diz (a fala, o som, a saída da tela, o estado mudado), e a ajuda falada de
// cada tela é a de sempre, palavra por palavra. A partida e a cabana estão em
// tests/match/teclas_partida_teste.cpp.

#include "core/acolhedor.h"
#include "core/config.h"
#include "core/volume.h"
#include "core/fala.h"
#include "online/ambiente_online.h"
#include "online/menu_ranking.h"
#include "online/menu_ranking_costura.h"
#include "online/servidor_falso.h"
#include "match/partida.h"
#include "player/player.h"
#include "screens/apoio_telas.h"
#include "screens/galeria_sons.h"
#include "screens/kdx_login.h"
#include "screens/menu.h"
#include "screens/menu_config.h"
#include "screens/missoes.h"
#include "screens/teclas_telas.h"
#include "screens/tutorial.h"
#include "screens/ui_utils.h"
#include "shops/loja_patos.h"
#include "world/mapa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using apoio::fechar;
using apoio::tecla;
using apoio::texto;
using Quadro = std::vector<SDL_Event>;

// O que a tecla tem de fazer; cada parte preenchida é conferida contra uma
// rodada igual sem a tecla, para que o efeito seja dela e não da abertura.
struct Efeito {
    // Uma fala que a tecla faz dizer (uma vez a mais que sem ela).
    std::function<std::string()> fala = {};
    // Um som que a tecla toca (uma vez a mais que sem ela).
    std::string som = {};
    // A tela sai com a tecla.
    bool sai = false;
    // Um estado depois da rodada, que a tecla muda para `esperado`.
    std::function<std::string()> estado = {};
    // Compared only when filled in; left empty, the state just has to differ between the two
    // rounds.
    std::string esperado = {};
};

// One row of the big table: a key on a screen and the effect it must have. The fields are filled
// by position in the table, so a new one belongs at the end or every row shifts.
struct Caso {
    const char* tela;
    // Has to match the name in the screen's key table letter by letter, since the coverage check
    // at the end of the test looks it up by this text.
    const char* linha;       // o nome da tecla na tabela da tela
    // Frames that put the screen in the right place first, such as Up to reach the last option or
    // typing "ab" before Backspace. As both rounds run them, their own speech and sounds cancel
    // out in the comparison.
    std::vector<Quadro> preparo;  // antes da tecla, nas duas rodadas
    Quadro teclas;
    Efeito efeito;
    std::function<void()> antes = {};  // logo antes do quadro da tecla, nas duas rodadas
    bool acolhedor = false;
    // A tela só lê teclas depois desta fala (o visor, depois do download, que
    // no modo acolhedor roda à parte).
    const char* pronta = nullptr;
};

// Wraps a text known in advance. The speech field is a function because other rows can only build
// their text after the round, from the volume or the player as the key left them.
std::function<std::string()> diz(std::string t) {
    return [t] { return t; };
}

// Uma rodada de uma tela.
struct Rodada {
    // Whole spoken lines in order, repeats included, because the comparison counts how often a
    // line occurs.
    std::vector<std::string> falas;
    std::vector<std::string> sons;
    // Frames still queued when the screen returned. A key that closes the screen leaves more of
    // them than the round that has to wait for the window to close.
    std::size_t quadros_sobrando = 0;
    // Stays empty when the row has no state function.
    std::string estado;
};

// Runs one row of the table in two rounds, with and without its key. rodar() resets the state,
// queues the frames, opens the screen through abrir() and collects the result as a Rodada for the
// test to compare.
class TeclasDasTelas : public apoio::TelaTeste {
protected:
    std::string devolvido;  // o que a entrada de texto ou o briefing devolveu
    const Missao& m1 = MISSOES.at(1);

    std::optional<costura::EnderecosRanking> enderecos;
    // A partida que o menu, o tutorial e as missões recebem.
    Partida partida;
    // A reference to the player inside partida. It stays valid because rodar() assigns a new
    // player into that same object, so the lambdas of the table read the player of the latest
    // round.
    Jogador& jogador = partida.jogador;

    void SetUp() override {
        apoio::TelaTeste::SetUp();
        // Rows that wait for a ready line queue 3000 empty frames by themselves, so the limit on
        // waits has to sit far above that number.
        roteiro.limite = 100000;
        enderecos.emplace(std::vector<std::string>{"http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) +
                                                   "/brejaval/ranking.json?v=1"});
        // O visor precisa de uma lista: a local, com o servidor numa porta fechada.
        apoio::AmbienteOnline::escrever(
            ARQUIVO_RANKING_LOCAL(),
            R"([{"nome": "Ana", "pontos": 300, "onda": 5}, {"nome": "Bia", "pontos": 200, "onda": 4}])");
    }
    void TearDown() override {
        // rodar() loads the whistle sound in each round, so it is released here, before the base
        // fixture is taken down.
        descarregar_som_apito();
        apoio::TelaTeste::TearDown();
    }

    // Gives the screens one common signature, so that rodar() can open any of them by the name
    // used in the help tables. The function is returned by copy and outlives the local map; the
    // lambdas inside hold this and need the fixture alive.
    std::function<void(Tela&, Relogio&)> abrir(const std::string& nome) {
        const std::map<std::string, std::function<void(Tela&, Relogio&)>> telas = {
            {ajuda::MENU_PRINCIPAL, [this](Tela& t, Relogio& r) { menu_principal(t, r, partida); }},
            {ajuda::CONFIGURACOES, menu_configuracoes},
            {ajuda::GALERIA, abrir_galeria_sons},
            {ajuda::TUTORIAL, [this](Tela& t, Relogio& r) { iniciar_tutorial(t, r, partida); }},
            {ajuda::CAPITULOS, [this](Tela& t, Relogio& r) { iniciar_cronicas(t, r, partida); }},
            {ajuda::BRIEFING,
             [this](Tela& t, Relogio& r) {
                 // Turns the choice into text so that the state check can compare it. Anything
                 // other than iniciar, closing the window included, becomes "cancelar".
                 devolvido = executar_briefing(t, r, m1) == EscolhaBriefing::iniciar ? "iniciar" : "cancelar";
             }},
            {ajuda::LOJA_PATOS, abrir_loja_patos},
            {ajuda::LOGIN_KDX, abrir_login_kdx},
            {ajuda::RANKING, mostrar_ranking_interno},
            {ajuda::ENTRADA_TEXTO, [this](Tela& t, Relogio& r) { devolvido = entrar_texto(t, r, "Digite:"); }},
        };
        // A name without an entry throws std::out_of_range. The match and the cabin have none
        // here, so a row for either of them would fail at this point.
        return telas.at(nome);
    }

    // Both rounds queue the same number of frames: without the key, its frame is there but empty.
    // Any difference in speech, sound, leftover frames or state therefore comes from the key
    // itself.
    Rodada rodar(const Caso& c, bool com_tecla) {
        // Each round starts from the defaults, because earlier ones change the settings: after
        // Home has raised the music volume, the next round would otherwise begin from the raised
        // value.
        restaurar_padroes();
        // Set after the defaults are restored, so that the row's own choice is the one the screen
        // sees.
        config.definir("modo_acolhedor", c.acolhedor);
        carregar_som_apito();
        partida.jogador = criar_jogador();
        // One row presses End with Control. Clearing SDL's modifier state keeps a Control left
        // from an earlier round from changing what the next key does.
        SDL_SetModState(KMOD_NONE);
        devolvido.clear();
        // Speech left from the previous round would inflate the counts, and could also make the
        // ready line look as if it had been said already.
        fala.falas.clear();
        som.eventos.clear();
        roteiro.limpar();
        roteiro.quadro({});
        // Os quadros do roteiro correm sem esperar o relógio: enquanto a tela não
        // está pronta, cada um espera um pouco de verdade.
        for (int i = 0; c.pronta && i < 3000; ++i) {
            // Sleeps 2 ms of real time per frame until the ready line is spoken, which gives the
            // background work time to finish, up to about 6 seconds over 3000 frames. Once the
            // line is out, the remaining frames pass without sleeping.
            roteiro.quadro({}, [this, &c] {
                const std::vector<std::string> ditas = fala.textos();
                if (std::find(ditas.begin(), ditas.end(), c.pronta) == ditas.end())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        }
        for (const Quadro& q : c.preparo) roteiro.quadro(q);
        // The row's hook goes with this frame in both rounds, so what it does is not mistaken for
        // an effect of the key.
        roteiro.quadro(com_tecla ? c.teclas : Quadro{}, c.antes);
        // Duas vezes: uma tecla que abre outra tela deixa as duas fecharem.
        roteiro.quadro({fechar()}).quadro({fechar()});
        roteiro.comecar();
        Relogio relogio;
        // Blocks until the screen returns, so everything has to be queued before this call.
        abrir(c.tela)(tela, relogio);
        // The queue is measured right after the screen returns; the state is read next, before
        // another round can reset it.
        Rodada r{fala.textos(), sons_tocados(), roteiro.quadros.size(), ""};
        if (c.efeito.estado) r.estado = c.efeito.estado();
        return r;
    }
};

// Counts exact matches of the whole text, so a longer line that merely contains it is not
// included.
int contar(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The -1 stands in for a missing key and cannot be confused with a real volume.
std::string volume(const char* chave) { return std::to_string(config.ler_numero(chave, -1)); }
std::string por_cento(const char* chave) {
    // Reads the setting at the moment of the call. In the table it is wrapped in a lambda, so the
    // percentage is the one left by the key: the new volume, not the initial one.
    return std::to_string(porcentagem_volume(config.ler_numero(chave, 0.5))) + " por cento";
}

// A linha do F1: com o modo acolhedor, a ajuda da tela.
Caso caso_f1(const char* tela) { return {tela, "F1", {}, {tecla(SDLK_F1)}, {.fala = [tela] { return texto_ajuda(tela); }}, {}, true}; }

// Checks the table in both directions: each row must name a key that the screen's help still lists
// and show its effect, and afterwards each listed key must have a row. Adding a key to a help
// table without adding a row here fails the test.
TEST_F(TeclasDasTelas, CadaTeclaListadaFazOQueALinhaDiz) {
    // The briefing rows take their expected speech from here: index 0 is the line read on opening,
    // which Space repeats, and index 1 is the one Down reaches.
    const std::vector<std::string> linhas_briefing_m1 = linhas_briefing(m1.texto);
    // Each row gives the screen, the key's name, the preparation, the tested keys and the effect.
    // For Backspace, "a" and "b" are typed first, then Backspace and F2 go in one frame, so F2 has
    // to say "Texto atual: a". Down would not be a fair test of Enter on the main menu's exit, so
    // Up leads there in the preparation.
    const std::vector<Caso> casos = {
        // Menu principal: "Sair" fica acima de "Jogar".
        {ajuda::MENU_PRINCIPAL, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = diz("Modo Tutorial"), .som = "mover.mp3"}},
        {ajuda::MENU_PRINCIPAL, "Enter", {{tecla(SDLK_UP)}}, {tecla(SDLK_RETURN)},
         {.fala = diz("Saindo."), .som = "confirmar.mp3", .sai = true}},
        {ajuda::MENU_PRINCIPAL, "Home", {}, {tecla(SDLK_HOME)},
         {.fala = [] { return "Aumentando volume musica para " + por_cento("volume_musica"); },
          .estado = [] { return volume("volume_musica"); }}},
        {ajuda::MENU_PRINCIPAL, "End", {}, {tecla(SDLK_END, KMOD_LCTRL)},
         {.fala = [] { return "Diminuindo volume efeitos para " + por_cento("volume_efeitos"); },
          .estado = [] { return volume("volume_efeitos"); }}},
        caso_f1(ajuda::MENU_PRINCIPAL),

        {ajuda::CONFIGURACOES, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = diz("Volume dos Sons"), .som = "mover.mp3"}},
        {ajuda::CONFIGURACOES, "Setas para a esquerda e para a direita", {}, {tecla(SDLK_LEFT)},
         {.fala = [] { return por_cento("volume_musica"); }, .estado = [] { return volume("volume_musica"); }}},
        {ajuda::CONFIGURACOES, "Enter", {{tecla(SDLK_UP)}}, {tecla(SDLK_RETURN)},
         {.som = "confirmar.mp3", .sai = true}},
        {ajuda::CONFIGURACOES, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.som = "confirmar.mp3", .sai = true}},
        caso_f1(ajuda::CONFIGURACOES),

        {ajuda::GALERIA, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = [] { return entradas_galeria().at(1).nome; }, .som = "mover.mp3"}},
        {ajuda::GALERIA, "Enter", {}, {tecla(SDLK_RETURN)},
         {.som = entradas_galeria().at(0).sons.at(0)->arquivo}},
        {ajuda::GALERIA, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.sai = true}},
        caso_f1(ajuda::GALERIA),

        {ajuda::TUTORIAL, "Setas ou W, A, S, D", {}, {tecla(SDLK_a)},
         {.estado = [this] { return std::to_string(jogador.x); }, .esperado = "49"}},
        {ajuda::TUTORIAL, "N", {}, {tecla(SDLK_n)}, {.fala = [this] { return relatorio_alvo_treino(partida); }}},
        {ajuda::TUTORIAL, "Espaço ou Control esquerdo", {}, {tecla(SDLK_LCTRL)},
         {.estado = [this] { return std::to_string(jogador.municao); }, .esperado = "5"}},
        {ajuda::TUTORIAL, "G", {}, {tecla(SDLK_g)},
         {.estado = [this] { return celula(partida.mapa, 52, 50)->item.value_or("nada"); }, .esperado = "nada"}},
        {ajuda::TUTORIAL, "H", {}, {tecla(SDLK_h)},
         {.estado = [this] { return std::to_string(jogador.quantidade_apitos); }, .esperado = "0"}},
        {ajuda::TUTORIAL, "Tab ou F2", {}, {tecla(SDLK_F2)}, {.fala = [this] { return jogador.texto_status(); }}},
        {ajuda::TUTORIAL, "Enter", {}, {tecla(SDLK_RETURN)}, {.fala = diz(PASSOS_TUTORIAL[0].fala)}},
        {ajuda::TUTORIAL, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.fala = diz("Saindo do tutorial."), .sai = true}},
        caso_f1(ajuda::TUTORIAL),

        {ajuda::CAPITULOS, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = diz("Missão 2. Bloqueada."), .som = "mover.mp3"}},
        {ajuda::CAPITULOS, "Enter", {}, {tecla(SDLK_RETURN)},
         {.fala = diz("Briefing da Missão 1: " + m1.nome + ". Use as setas para ler a história.")}},
        {ajuda::CAPITULOS, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.sai = true}},
        caso_f1(ajuda::CAPITULOS),

        {ajuda::BRIEFING, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = diz(linhas_briefing_m1.at(1)), .som = "mover.mp3"}},
        {ajuda::BRIEFING, "Espaço", {}, {tecla(SDLK_SPACE)}, {.fala = diz(linhas_briefing_m1.at(0))}},
        {ajuda::BRIEFING, "Enter", {}, {tecla(SDLK_RETURN)},
         {.fala = diz("Operação confirmada. Iniciando " + m1.nome + "."), .sai = true,
          .estado = [this] { return devolvido; }, .esperado = "iniciar"}},
        {ajuda::BRIEFING, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.sai = true}},
        caso_f1(ajuda::BRIEFING),

        {ajuda::LOJA_PATOS, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = [] { return loja_patos::fala_item(PRODUTOS_EXCLUSIVOS.at(1)); }, .som = "mover.mp3"}},
        {ajuda::LOJA_PATOS, "Enter", {}, {tecla(SDLK_RETURN)},
         {.fala = diz("Você precisa entrar no Clube K D X antes de usar a loja exclusiva."),
          .som = "confirmar.mp3"}},
        {ajuda::LOJA_PATOS, "F2", {}, {tecla(SDLK_F2)}, {.fala = diz("Saldo atual: 0 V R T. Item equipado: padrao.")}},
        {ajuda::LOJA_PATOS, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.fala = diz("Saindo da Loja dos Patos."), .sai = true}},
        caso_f1(ajuda::LOJA_PATOS),

        {ajuda::LOGIN_KDX, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = diz("Ouvir status da conta"), .som = "mover.mp3"}},
        {ajuda::LOGIN_KDX, "Enter", {{tecla(SDLK_DOWN)}}, {tecla(SDLK_RETURN)},
         {.fala = diz("Nenhuma conta do Clube K D X conectada."), .som = "confirmar.mp3"}},
        {ajuda::LOGIN_KDX, "Escape", {}, {tecla(SDLK_ESCAPE)}, {.fala = diz("Voltando ao menu principal."), .sai = true}},
        caso_f1(ajuda::LOGIN_KDX),

        {ajuda::RANKING, "Setas para cima e para baixo", {}, {tecla(SDLK_DOWN)},
         {.fala = diz("Posição 2.  Bia, 200 pontos na ronda 4."), .som = "mover.mp3"}},
        {ajuda::RANKING, "Enter ou Escape", {}, {tecla(SDLK_RETURN)}, {.som = "confirmar.mp3", .sai = true}},
        {ajuda::RANKING, "Enter ou Escape", {}, {tecla(SDLK_ESCAPE)}, {.som = "confirmar.mp3", .sai = true}},
        {ajuda::RANKING, "F1", {}, {tecla(SDLK_F1)}, {.fala = [] { return texto_ajuda(ajuda::RANKING); }}, {}, true,
         "Líder da resistência:  Ana, 300 pontos na ronda 5."},

        {ajuda::ENTRADA_TEXTO, "Letras, números e espaço", {}, {texto("a"), texto(" "), texto("1")},
         {.fala = diz("1")}},
        {ajuda::ENTRADA_TEXTO, "Backspace", {{texto("a"), texto("b")}}, {tecla(SDLK_BACKSPACE), tecla(SDLK_F2)},
         {.fala = diz("Texto atual: a")}},
        {ajuda::ENTRADA_TEXTO, "F2", {}, {tecla(SDLK_F2)}, {.fala = diz("Texto atual: Vazio")}},
        {ajuda::ENTRADA_TEXTO, "Enter", {{texto("a"), texto("b")}}, {tecla(SDLK_RETURN)},
         {.som = "confirmar.mp3", .sai = true, .estado = [this] { return devolvido; }, .esperado = "ab"}},
        {ajuda::ENTRADA_TEXTO, "Escape", {{texto("a")}}, {tecla(SDLK_ESCAPE)}, {.sai = true}},
        caso_f1(ajuda::ENTRADA_TEXTO),
    };

    // Names are kept in a set per screen, so two rows for the same line, such as Enter and Escape
    // in the ranking, count as one.
    std::map<std::string, std::set<std::string>> cobertas;
    for (const Caso& c : casos) {
        // Names the screen and the key in any failure below, since all the rows share the same
        // checks.
        SCOPED_TRACE(std::string(c.tela) + " / " + c.linha);
        const std::vector<TeclaAjuda>& linhas = teclas_da_tela(c.tela);
        EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const TeclaAjuda& l) { return l.tecla == c.linha; }))
            << "a linha saiu da tabela da tela";
        cobertas[c.tela].insert(c.linha);

        // The round without the key goes first on purpose: the functions of the effect are called
        // afterwards and must see the settings and the player that the key left behind.
        const Rodada sem = rodar(c, false);
        const Rodada com = rodar(c, true);
        const Efeito& e = c.efeito;
        if (e.fala) {
            const std::string esperada = e.fala();
            // Asks for more occurrences than in the other round, not just for one. Space in the
            // briefing repeats a line the opening already read, so it has to be heard twice
            // against once.
            EXPECT_GT(contar(com.falas, esperada), contar(sem.falas, esperada)) << "não falou: " << esperada;
        }
        if (!e.som.empty()) {
            EXPECT_GT(contar(com.sons, e.som), contar(sem.sons, e.som)) << "não tocou: " << e.som;
        }
        if (e.sai) {
            // Without the key, the screen leaves only at the first close event. When the key
            // closes it, at least that event stays in the queue.
            EXPECT_GT(com.quadros_sobrando, sem.quadros_sobrando) << "a tela não saiu com a tecla";
        }
        if (e.estado) {
            // A matching final value alone would also pass if the state had been that way from the
            // start, so the two rounds must differ first.
            EXPECT_NE(com.estado, sem.estado) << "a tecla não mudou o estado";
            if (!e.esperado.empty()) {
                EXPECT_EQ(com.estado, e.esperado);
            }
        }
    }

    // Toda linha de cada uma destas telas tem o seu caso, menos as que a espera
    // pela rede atende (aguardar_rede; o teste dela é
    // Acolhedor.RedeAguardeAos3sEACada5sEscapeDesisteSoQuandoPode).
    for (const auto& [tela, nomes] : cobertas) {
        for (const TeclaAjuda& l : teclas_da_tela(tela)) {
            // Searching backwards from position 0 makes this a test of how the name begins.
            // "Escape, na vitrine" would not be skipped by it.
            if (l.tecla.rfind("Escape, durante", 0) == 0) continue;
            EXPECT_EQ(nomes.count(l.tecla), 1u) << tela << ": a linha \"" << l.tecla << "\" não tem caso";
        }
    }
    // Ten screens are covered by the rows, and the help tables hold twelve. A new screen in those
    // tables breaks this sum until it gets rows of its own.
    EXPECT_EQ(cobertas.size() + 2, teclas_por_tela().size()) << "a partida e a cabana ficam no teste da partida";
}

// A ajuda que o F1 fala em cada tela, palavra por palavra: montada das
// tabelas que os tratadores usam, ela não pode mudar sem querer.
TEST(TabelaDeTeclas, AjudaDeCadaTelaPalavraPorPalavra) {
    // The order matters as well as the wording, because each entry is compared with the table at
    // the same position. The texts here leave out the closing sentences common to the screens,
    // which are added in the loop.
    const std::vector<std::pair<std::string, std::string>> esperadas = {
        {ajuda::MENU_PRINCIPAL,
         "Ajuda de Menu principal. Setas para cima e para baixo: escolhem a opção. Enter: confirma. Home: "
         "aumenta o volume da música; com Control, o dos efeitos. End: diminui o volume da música; com "
         "Control, o dos efeitos. Escape, durante a espera pela rede ao abrir o jogo: desiste de reenviar "
         "as pontuações pendentes, que continuam guardadas. F1: esta ajuda."
        },
        {ajuda::CONFIGURACOES,
         "Ajuda de Configurações. Setas para cima e para baixo: escolhem a opção. Setas para a esquerda e "
         "para a direita: mudam os volumes, o som da intro e o modo acolhedor. Enter: confirma. Escape: "
         "salva e volta ao menu principal. F1: esta ajuda."
        },
        {ajuda::GALERIA,
         "Ajuda de Galeria de sons. Setas para cima e para baixo: escolhem o som e dizem o nome dele. "
         "Enter: toca o som escolhido. Escape: volta às configurações. F1: esta ajuda."
        },
        {ajuda::PARTIDA,
         "Ajuda de Partida. Setas ou W, A, S, D: andam. Espaço ou Control esquerdo: atira. N: localiza o "
         "alvo mais próximo, com as casas de cada eixo. G: pega um item ou um ovo por perto. H: usa um "
         "apito. Shift mais Enter: fala com um personagem ou entra na cabana. Tab ou F2: fala o status. "
         "C: fala a posição e o terreno. Control mais T: para ou solta o relógio. Barra: envia a "
         "pontuação ao ranking. Escape: encerra a partida. F1: esta ajuda."
        },
        {ajuda::TUTORIAL,
         "Ajuda de Tutorial. Setas ou W, A, S, D: andam. N: localiza o pato de treino. Espaço ou Control "
         "esquerdo: atira. G: pega o item de treino. H: usa o apito. Tab ou F2: fala o status. Enter: "
         "repete a instrução. Escape: volta ao menu principal. F1: esta ajuda."
        },
        {ajuda::CAPITULOS,
         "Ajuda de Capítulos das missões. Setas para cima e para baixo: escolhem o capítulo. Enter: abre "
         "o briefing do capítulo. Escape: volta ao menu principal. F1: esta ajuda."
        },
        {ajuda::BRIEFING,
         "Ajuda de Briefing da missão. Setas para cima e para baixo: leem a linha anterior e a seguinte. "
         "Espaço: repete a linha. Enter: começa a missão. Escape: volta aos capítulos. F1: esta ajuda."
        },
        {ajuda::CABANA,
         "Ajuda de Mercadinho do Kaspel. Setas ou W, A, S, D: andam pela sala. E: conversa com um "
         "personagem, abre a vitrine ou compra o produto escolhido. Setas para cima e para baixo, na "
         "vitrine: escolhem o produto. Escape, na vitrine: fecha a vitrine. C: fala a posição e os "
         "pontos. Shift mais Enter: volta à partida. F1: esta ajuda."
        },
        {ajuda::LOJA_PATOS,
         "Ajuda de Loja dos Patos. Setas para cima e para baixo: escolhem o item. Enter: compra ou "
         "equipa. F2: fala o saldo e o item equipado. Escape: volta ao menu principal. F1: esta ajuda."
        },
        {ajuda::LOGIN_KDX,
         "Ajuda de Login Clube KDX. Setas para cima e para baixo: escolhem a opção. Enter: confirma. "
         "Escape: volta ao menu principal. Escape, durante uma espera pela rede: desiste da espera. F1: "
         "esta ajuda."
        },
        {ajuda::RANKING,
         "Ajuda de Ranking. Setas para cima e para baixo: percorrem a lista. Enter ou Escape: voltam ao "
         "menu principal. Escape, durante uma espera pela rede: desiste da espera. F1: esta ajuda."
        },
        {ajuda::ENTRADA_TEXTO,
         "Ajuda de Entrada de texto. Letras, números e espaço: digitam. Backspace: apaga o último "
         "caractere. F2: fala o que foi digitado. Enter: confirma. Escape: cancela. F1: esta ajuda."
        },
    };
    // Stops the test when the sizes differ, since the loop would otherwise index past the end of a
    // shorter table.
    ASSERT_EQ(teclas_por_tela().size(), esperadas.size());
    for (std::size_t n = 0; n < esperadas.size(); ++n) {
        const auto& [tela, corpo] = esperadas[n];
        EXPECT_EQ(teclas_por_tela()[n].tela, tela);
        // The help ends with the history sentence on each screen, separated by a single space, and
        // the main menu alone adds the manual sentence after it.
        std::string completa = corpo + " " + AJUDA_HISTORICO;
        if (tela == ajuda::MENU_PRINCIPAL) completa += std::string(" ") + AJUDA_MANUAL;
        EXPECT_EQ(texto_ajuda(tela), completa);
    }
}

}  // namespace
