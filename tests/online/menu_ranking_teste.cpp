/*
 * Checks the online ranking from raw server reply to spoken list. The first tests feed texts and
 * entries straight into the parsing and formatting functions. The download tests then use a fake
 * HTTP server and files in a test folder to fix which source wins: the first address that yields a
 * list, or else the local files in order. The last group runs the viewer screen with scripted keys
 * and compares its speech and sounds.
 */
#include "core/json.h"
#include "online/ambiente_online.h"
#include "online/menu_ranking.h"
#include "online/menu_ranking_costura.h"
#include "online/servidor_falso.h"
#include "screens/apoio_telas.h"

#include <gtest/gtest.h>

using apoio::AmbienteOnline;
using apoio::PedidoHttp;
using apoio::RespostaFalsa;
using apoio::ServidorFalso;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Parses an expected value or a test entry; a malformed literal throws and fails the test that
// holds it.
ordered_json J(const char* texto) { return ordered_json::parse(texto); }

// One text is nested far beyond the accepted depth and the other sits exactly on the limit, so
// both sides of the boundary are tested.
const std::string APROFUNDADA_DEMAIS = apoio::listas_aninhadas(100000);
const std::string APROFUNDADA_NO_LIMITE = apoio::listas_aninhadas(PROFUNDIDADE_MAXIMA_JSON);

}  // namespace

// The reply is tried first as JSON, where a list is taken as it is and an object gives up one of
// its known members. If that yields no list, the text is searched for one between brackets.
// Whatever fails ends as an empty list and not as an error, so callers can simply move on to the
// next source.
TEST(ExtrairListaRanking, CadaRegraDaResposta) {
    struct Caso {
        const char* corpo;
        const char* lista;
    };
    // Order of preference comes from the code and not from the reply: "ranking" beats "dados" even
    // when it is written second. A member that is not a list is passed over, but an empty list is
    // accepted and stops the search. The cut-off object {"ranking": [1, 2] still gives [1, 2]
    // through the bracket search, whereas "[1, 2" has no closing bracket and gives nothing.
    const Caso casos[] = {
        {"", "[]"},
        {" \r\n\t ", "[]"},
        {R"([{"nome": "A", "pontos": 1, "onda": 1}])", R"([{"nome": "A", "pontos": 1, "onda": 1}])"},
        {"  [ ]  ", "[]"},
        {"[1, \"x\", null]", "[1, \"x\", null]"},
        // Objeto: o primeiro dos quatro membros, na ordem, que é uma lista.
        {R"({"ranking": [{"nome": "R"}], "dados": [{"nome": "D"}]})", R"([{"nome": "R"}])"},
        {R"({"dados": [{"nome": "D"}], "ranking": [{"nome": "R"}]})", R"([{"nome": "R"}])"},
        {R"({"ranking": "nada", "items": [{"nome": "I"}], "dados": 3})", R"([{"nome": "I"}])"},
        {R"({"resultados": [{"nome": "S"}]})", R"([{"nome": "S"}])"},
        // Membro com lista vazia vale, mesmo que haja colchetes adiante.
        {R"({"ranking": [], "outro": [{"nome": "X"}]})", "[]"},
        // Objeto sem membro útil: procura a lista no texto.
        {R"({"lista": [{"nome": "L"}]})", R"([{"nome": "L"}])"},
        {R"({"status": "ok"})", "[]"},
        // Lista no meio de outro texto.
        {R"(Aviso: cache velho <pre>[{"nome": "M", "pontos": 2}]</pre>)", R"([{"nome": "M", "pontos": 2}])"},
        {"callback([{\"nome\": \"P\"}]);", R"([{"nome": "P"}])"},
        // Colchetes que não formam JSON, na ordem trocada ou faltando.
        {"<html>erro [x] </html>", "[]"},
        {"] antes [", "[]"},
        {"[1, 2", "[]"},
        {"42", "[]"},
        {"\"[1]\"", "[1]"},
        {"null", "[]"},
        {"{\"ranking\": [1, 2]", "[1, 2]"},
        {"\xff\xfe[1]", "[1]"},
        // Aninhada além do limite (a cópia da lista estouraria a pilha): nada.
        {APROFUNDADA_DEMAIS.c_str(), "[]"},
        {APROFUNDADA_NO_LIMITE.c_str(), APROFUNDADA_NO_LIMITE.c_str()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        // Both sides are compared as parsed values, so spacing in the expected text does not
        // matter.
        EXPECT_EQ(menu_ranking::_extrair_lista_json(c.corpo), J(c.lista));
    }
}

// A line pads the name to 12 characters and the points to 6, with one space after each. "ANA"
// therefore gets nine spaces plus one, and 1234567 overflows its column but keeps the separating
// space. The cut to 12 comes before the upper-casing: the twelve letters kept from the ß name
// include seven ß and grow to nineteen.
TEST(LinhaRanking, NomeCortadoMaiusculoECompletadoPeloUnicode) {
    struct Caso {
        const char* entrada;
        // Counted from zero, so 0 is shown as 1º. The player's own line shows a marker in place of
        // the position.
        int indice;
        // Compared with the entry's full name, ignoring case; "x" matches none of the names here
        // and gives the ordinary line.
        const char* jogador;
        const char* linha;
    };
    const Caso casos[] = {
        {R"({"nome": "Ana", "pontos": 120, "onda": 3})", 0, "Herói", "1º ANA          PTS: 120    RONDA: 3"},
        // Doze caracteres (não bytes), depois em maiúsculas.
        {R"({"nome": "joão-ação-çãoZZZ", "pontos": 5, "onda": 1})", 1, "x", "2º JOÃO-AÇÃO-ÇÃ PTS: 5      RONDA: 1"},
        // ß vira SS depois do corte: a linha fica maior e não é cortada de novo.
        {R"({"nome": "straßeßßßßßßßß", "pontos": 1, "onda": 1})", 2, "x", "3º STRASSESSSSSSSSSSSS PTS: 1      RONDA: 1"},
        // Marca combinante conta como caractere e fica depois da base; emoji passam como estão.
        {R"({"nome": "e\u0301lia🦆", "pontos": 7, "onda": 2})", 3, "x", "4º E\u0301LIA🦆       PTS: 7      RONDA: 2"},
        // O próprio jogador, em outra caixa, pelas regras do Unicode.
        {R"({"nome": "ÉLIDA", "pontos": 9, "onda": 4})", 4, "élida", ">> VOCÊ: ÉLIDA        PTS: 9      RONDA: 4"},
        // Nome longo do jogador: compara o nome inteiro, mostra só 12.
        {R"({"nome": "Guerreira do Brejo", "pontos": 1234567, "onda": 10})", 5, "GUERREIRA DO BREJO",
         ">> VOCÊ: GUERREIRA DO PTS: 1234567 RONDA: 10"},
        // Campos ausentes, de outros tipos e entradas que não são objetos.
        {R"({})", 6, "x", "7º ???          PTS: 0      RONDA: 0"},
        {R"({"nome": 42, "pontos": "muitos", "onda": 2.5})", 7, "42", ">> VOCÊ: 42           PTS: muitos RONDA: 2.5"},
        {R"({"nome": null, "pontos": null})", 8, "x", "9º ???          PTS: 0      RONDA: 0"},
        {R"("solto")", 9, "x", "10º ???          PTS: 0      RONDA: 0"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrada);
        EXPECT_EQ(menu_ranking::linha_entrada(J(c.entrada), c.indice, c.jogador), c.linha);
    }
}

TEST(FalaRanking, PrefixoDaPosicaoEOJogador) {
    ordered_json lista = J(R"([
        {"nome": "Ana", "pontos": 120, "onda": 3},
        {"nome": "HERÓI", "pontos": 80, "onda": 2},
        {"pontos": 5},
        "solto"
    ])");
    EXPECT_EQ(menu_ranking::fala_posicao(lista, 0, "Herói"), "Líder da resistência:  Ana, 120 pontos na ronda 3.");
    EXPECT_EQ(menu_ranking::fala_posicao(lista, 1, "Herói"), "Posição 2.  Você está aqui: HERÓI, com 80 pontos na ronda 2.");
    EXPECT_EQ(menu_ranking::fala_posicao(lista, 2, "Herói"), "Posição 3.  Desconhecido, 5 pontos na ronda 0.");
    EXPECT_EQ(menu_ranking::fala_posicao(lista, 3, "Herói"), "Posição 4.  Desconhecido, 0 pontos na ronda 0.");
    EXPECT_EQ(menu_ranking::fala_posicao(lista, 4, "Herói"), "");
    EXPECT_EQ(menu_ranking::fala_posicao(lista, -1, "Herói"), "");
}

// ---------------------------------------------------------------- download

using DownloadRanking = AmbienteOnline;

// The addresses are tried in order until one gives a non-empty list with status exactly 200. The
// 201 and 404 replies carry a perfectly good list and are still skipped.
TEST_F(DownloadRanking, PulaStatusDiferenteDe200EListaVaziaEFicaComAsDezPrimeiras) {
    ordered_json doze = ordered_json::array();
    for (int i = 0; i < 12; ++i) doze.push_back(entrada("N" + std::to_string(i), 12 - i, 1));
    // Fora de ordem de propósito: o visor não reordena.
    std::swap(doze[0], doze[5]);
    // Picks the reply by path prefix and captures doze by reference. The server is declared after
    // the list, so it is destroyed before it.
    ServidorFalso servidor([&](const PedidoHttp& p) {
        if (p.caminho.rfind("/a", 0) == 0) return RespostaFalsa(200, "[]");
        if (p.caminho.rfind("/b", 0) == 0) return RespostaFalsa(201, doze.dump());
        if (p.caminho.rfind("/c", 0) == 0) return RespostaFalsa(304, "");
        if (p.caminho.rfind("/d", 0) == 0) return RespostaFalsa(404, doze.dump());
        if (p.caminho.rfind("/e", 0) == 0) return RespostaFalsa(200, R"({"ranking": []})");
        if (p.caminho.rfind("/f", 0) == 0) return RespostaFalsa(200, "<html>sem lista</html>");
        // The leading "ok " makes the body invalid as JSON, so the list has to be found by the
        // bracket search.
        return RespostaFalsa(200, "ok " + doze.dump());
    });
    // An address where the connection itself fails. It must be skipped like a bad reply and leaves
    // no trace in the server's request list.
    const std::string fechado = "http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/x?v=1";
    std::vector<std::string> enderecos = {servidor.url("/a?v=1"), servidor.url("/b?v=2"), fechado,
                                          servidor.url("/c?v=3"), servidor.url("/d?v=4"), servidor.url("/e?v=5"),
                                          servidor.url("/f?v=6"), servidor.url("/g?v=7"), servidor.url("/h?v=8")};
    ordered_json lista = menu_ranking::_baixar_ranking_servidor(enderecos);
    ASSERT_EQ(lista.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(lista[i], doze[i]);

    auto pedidos = servidor.pedidos();
    // Paths /a to /g make seven requests. The closed port reaches no server, and /h is not asked
    // because /g already gave a list.
    ASSERT_EQ(pedidos.size(), 7u);  // parou no primeiro endereço que deu lista
    EXPECT_EQ(pedidos.back().caminho, "/g?v=7");
    for (const auto& p : pedidos) {
        EXPECT_EQ(p.metodo, "GET");
        EXPECT_EQ(p.cabecalhos.at("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0 Safari/537.36");
        EXPECT_EQ(p.cabecalhos.at("cache-control"), "no-cache");
        EXPECT_EQ(p.cabecalhos.at("connection"), "close");
    }
    // Nada é falado nem registrado durante o download.
    EXPECT_TRUE(fala->falas.empty());
    EXPECT_FALSE(fs::exists(ARQUIVO_LOG_RANKING()));
}

// Goes through the local sources in order: saved ranking, its copy in the game folder, pending
// scores, and the copy of those. The first one with a non-empty list wins and brings its own
// message; a broken, empty or wrongly shaped file counts as having none.
TEST_F(DownloadRanking, FontesLocaisNaOrdemComSuasMensagens) {
    const ordered_json local = ordered_json::array({entrada("Local", 30, 3)});
    const ordered_json copia = ordered_json::array({entrada("Cópia", 20, 2)});
    // The lower score comes first on purpose, to show that pending entries keep the order of the
    // file.
    const ordered_json pendente = ordered_json::array({entrada("Pendente B", 5, 1), entrada("Pendente A", 9, 2)});
    struct Caso {
        const char* nome;
        std::vector<std::pair<fs::path, std::string>> arquivos;
        ordered_json lista;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"ranking local primeiro",
         {{ARQUIVO_RANKING_LOCAL(), local.dump()}, {ARQUIVO_CACHE(), pendente.dump()}},
         local,
         "Exibindo ranking local salvo no jogo."},
        {"local ilegível e vazio passam para a cópia",
         {{ARQUIVO_RANKING_LOCAL(), "{quebrado"}, {ARQUIVO_RANKING_LOCAL_RESERVA(), copia.dump()}},
         copia,
         "Exibindo ranking local da pasta do jogo."},
        {"só pendentes, na ordem da cache",
         {{ARQUIVO_RANKING_LOCAL(), "[]"}, {ARQUIVO_CACHE(), pendente.dump()}},
         pendente,
         "Exibindo pontuações pendentes de sincronização."},
        {"cópia da cache por último",
         {{ARQUIVO_RANKING_LOCAL(), R"({"não": "lista"})"}, {ARQUIVO_CACHE_RESERVA(), pendente.dump()}},
         pendente,
         "Exibindo pontuações pendentes da pasta do jogo."},
        {"nada em lugar nenhum", {{ARQUIVO_CACHE(), ""}}, ordered_json::array(), ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The four files are removed before each case, since one left by the previous case could
        // win over the source being tested.
        for (const fs::path& f :
             {ARQUIVO_RANKING_LOCAL(), ARQUIVO_RANKING_LOCAL_RESERVA(), ARQUIVO_CACHE(), ARQUIVO_CACHE_RESERVA()})
            fs::remove(f);
        for (const auto& [caminho, texto] : c.arquivos) escrever(caminho, texto);
        menu_ranking::ListaLocal r = menu_ranking::_carregar_fontes_locais();
        EXPECT_EQ(r.lista, c.lista);
        EXPECT_EQ(r.mensagem, c.mensagem);
    }
    // The cases include a broken and an empty file, and falling through them must print nothing on
    // the console.
    EXPECT_TRUE(console_linhas.empty());
}

// The limit of ten applies to files as well as to the server. Of fifteen entries the last one kept
// is index 9, L9 with 100 - 9 = 91 points.
TEST_F(DownloadRanking, ArquivoLocalDaAsDezPrimeiras) {
    ordered_json muitas = ordered_json::array();
    for (int i = 0; i < 15; ++i) muitas.push_back(entrada("L" + std::to_string(i), 100 - i, 1));
    escrever(ARQUIVO_RANKING_LOCAL(), muitas.dump(4));
    ordered_json lista = menu_ranking::_carregar_lista(ARQUIVO_RANKING_LOCAL());
    ASSERT_EQ(lista.size(), 10u);
    EXPECT_EQ(lista.back(), muitas[9]);
}

// ---------------------------------------------------------------- a tela

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;

// Fixture for the ranking screen. By default its one address is a closed port, so the viewer falls
// back to local files unless a test calls definir_enderecos.
class VisorRanking : public apoio::TelaTeste {
protected:
    void SetUp() override {
        apoio::TelaTeste::SetUp();
        definir_enderecos(
            {"http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/brejaval/ranking.json?v=1"});
    }
    void TearDown() override {
        // The replaced address list is dropped before the base environment is taken down.
        enderecos.reset();
        apoio::TelaTeste::TearDown();
    }
    std::optional<costura::EnderecosRanking> enderecos;
    void definir_enderecos(std::vector<std::string> e) {
        enderecos.reset();
        enderecos.emplace(std::move(e));
    }
    // This fixture derives from the screen environment, so it borrows the file helper of the
    // online one.
    static void escrever(const fs::path& caminho, const std::string& texto) { AmbienteOnline::escrever(caminho, texto); }
    // Events and files must be in place beforehand, because the viewer loads its list on entry and
    // runs until it is closed.
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        mostrar_ranking_interno(tela, relogio);
    }
};

}  // namespace

// Up on the first entry and Down on the last one just speak a warning and play no sound. The A key
// is ignored, and the Down queued after Esc is not handled because the screen has already closed.
// The sounds are thus two moves and one confirmation for the exit.
TEST_F(VisorRanking, ServidorForaMostraORankingLocalEAsSetasParamNasPontas) {
    config.definir("player_name", "caçadora");
    escrever(ARQUIVO_RANKING_LOCAL(), R"([{"nome": "Ana", "pontos": 300, "onda": 5},
                                       {"nome": "CAÇADORA", "pontos": 120, "onda": 3}])");
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_a), tecla(SDLK_DOWN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_UP)})
        .quadro({tecla(SDLK_ESCAPE), tecla(SDLK_DOWN)});
    rodar();
    EXPECT_EQ(fala.falas, (Falas{
                              {"Acessando registros da resistência. Aguarde.", true},
                              {"Exibindo ranking local salvo no jogo.", true},
                              {"Líder da resistência:  Ana, 300 pontos na ronda 5.", true},
                              {"Início da lista.", true},
                              {"Posição 2.  Você está aqui: CAÇADORA, com 120 pontos na ronda 3.", true},
                              {"Fim da lista.", true},
                              {"Líder da resistência:  Ana, 300 pontos na ronda 5.", true},
                          }));
    EXPECT_EQ(sons_tocados(), (std::vector<std::string>{"mover.mp3", "mover.mp3", "confirmar.mp3"}));
}

// With a single entry both ends are the same position, so each arrow gives its own warning and no
// move sound. Return closes the screen with the same sound as Esc.
TEST_F(VisorRanking, UmaSoEntradaAsDuasSetasSoFalam) {
    escrever(ARQUIVO_CACHE(), R"([{"nome": "Só", "pontos": 1, "onda": 1}])");
    roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_UP)}).quadro({tecla(SDLK_RETURN)});
    rodar();
    EXPECT_EQ(fala.textos(), (std::vector<std::string>{"Acessando registros da resistência. Aguarde.",
                                                       "Exibindo pontuações pendentes de sincronização.",
                                                       "Líder da resistência:  Só, 1 pontos na ronda 1.",
                                                       "Fim da lista.", "Início da lista."}));
    EXPECT_EQ(sons_tocados(), std::vector<std::string>{"confirmar.mp3"});
}

// A list from the server is shown without the notice that names a local source, even though a
// local file exists. The window's close event leaves at once with no confirmation sound, and the
// key queued behind it has no effect.
TEST_F(VisorRanking, ListaDoServidorValeMaisQueALocalEFecharSai) {
    escrever(ARQUIVO_RANKING_LOCAL(), R"([{"nome": "Local", "pontos": 1, "onda": 1}])");
    ServidorFalso servidor([](const PedidoHttp&) { return RespostaFalsa(200, R"({"ranking": [{"nome": "Remoto", "pontos": 9, "onda": 2}]})"); });
    definir_enderecos({servidor.url("/brejaval/ranking.json?v=7")});
    roteiro.quadro({fechar(), tecla(SDLK_DOWN)});
    rodar();
    EXPECT_EQ(fala.textos(), (std::vector<std::string>{"Acessando registros da resistência. Aguarde.",
                                                       "Líder da resistência:  Remoto, 9 pontos na ronda 2."}));
    EXPECT_TRUE(sons_tocados().empty());
}

// No events are queued here: with an empty list the viewer must return by itself. The simulated
// clock proves that it waits once, for 1000 ms, after the warning.
TEST_F(VisorRanking, NadaEmLugarNenhumAvisaEsperaUmSegundoEVolta) {
    const uint32_t antes = roteiro.agora;
    rodar();
    EXPECT_EQ(fala.textos(), (std::vector<std::string>{"Acessando registros da resistência. Aguarde.",
                                                       "Radar offline ou sem registros sincronizados no momento."}));
    EXPECT_EQ(roteiro.esperas, 1);
    EXPECT_EQ(roteiro.agora - antes, 1000u);
}
