/*
 * Checks how the game sends scores to an online ranking: judging server replies, reading and
 * writing the JSON list files, formatting the log, delivering a score, resending the cache and
 * shutting down. The network tests point urls_envio at a fake local server whose handler decides
 * each reply, then compare the requests it saw with the files, log, speech and pauses left behind.
 * The local ranking and the cache each exist in two copies, and many tests check how both behave
 * when one is missing, stale or unreadable. Sends started with enviar run on their own threads, so
 * a test must wait for them or shut them down before it looks at the results.
 */
#include "online/ambiente_online.h"
#include "online/servidor_falso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

using apoio::AmbienteOnline;
using apoio::PedidoHttp;
using apoio::RespostaFalsa;
using apoio::ServidorFalso;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Kept at namespace scope because a case table stores its c_str(), so the string must outlive that
// table. The 100000 nested lists are meant to go past the depth the reader accepts.
const std::string APROFUNDADO_DEMAIS = apoio::listas_aninhadas(100000);

// Matches a whole element, not a substring: a log message must be equal to s from start to end.
bool contem(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Campos do formulário de um pedido.
std::vector<std::pair<std::string, std::string>> campos(const PedidoHttp& p) {
    // The pairs stay in a vector, so comparing them also checks the order of the fields and would
    // show a repeated one.
    return apoio::decodificar_formulario(p.corpo);
}

}  // namespace

// ---------------------------------------------------------------- respostas

TEST(RespostaRanking, JulgaCadaRegraNaOrdem) {
    // Each case pairs an HTTP status and body with the verdict expected from them.
    struct Caso {
        long status;
        const char* corpo;
        bool sucesso;
    };
    // The status is judged first: outside 200 to 299 nothing in the body helps, so 500 with
    // "sucesso" fails. Within that range a blank body passes, and so does "sucesso" anywhere in
    // any letter case. Otherwise the body must be a JSON object with ok or success set to the
    // boolean true, or a status text such as " OK " or "Success", compared without outer spaces or
    // case. That is why 1, "true", a bare ok and an object wrapped in an array all fail, while
    // success true wins over status "erro".
    const Caso casos[] = {
        {200, "", true},
        {204, "", true},
        {200, " \r\n\t ", true},
        {201, "Pontuação registrada com SUCESSO", true},
        {200, "SuCeSsO", true},
        {200, R"({"status": " OK "})", true},
        {200, R"({"status": "Success"})", true},
        {200, R"({"status": "sucesso"})", true},
        {200, R"({"ok": true})", true},
        {200, R"({"success": true, "status": "erro"})", true},
        {500, "sucesso", false},
        {199, "", false},
        {300, "", false},
        {404, R"({"ok": true})", false},
        {200, R"({"ok": 1})", false},
        {200, R"({"success": "true"})", false},
        {200, R"({"status": "erro"})", false},
        {200, R"({"status": 1})", false},
        {200, R"([{"ok": true}])", false},
        {200, "ok", false},
        {200, "<html>falhou</html>", false},
    };
    for (const Caso& c : casos) {
        RespostaHttp r;
        // Marks the exchange itself as completed, so the verdict depends on status and body alone.
        r.ok = true;
        r.status = c.status;
        r.corpo = c.corpo;
        EXPECT_EQ(ranking::_resposta_indica_sucesso(r), c.sucesso) << c.status << " " << c.corpo;
    }
    // Here only the error text is set, as after a refused connection. The empty body must not be
    // taken for the blank reply that counts as success with a 2xx status.
    RespostaHttp sem_resposta;
    sem_resposta.erro = "Connection refused";
    EXPECT_FALSE(ranking::_resposta_indica_sucesso(sem_resposta));
}

// ---------------------------------------------------------------- textos JSON

TEST(TextoJsonRanking, SeparadoresOrdemENaoAsciiComoEsta) {
    // ordered_json keeps members in the order they were read, which lets the next check tell
    // whether texto_json preserves it. The expected text has a space after each comma and colon,
    // which a plain dump() would not write.
    ordered_json e = ordered_json::parse(R"({"nome": "Zé \"Pato\"", "pontos": 10, "onda": 2, "x": [1, {"b": 1.5, "a": null}]})");
    EXPECT_EQ(ranking::texto_json(e), R"({"nome": "Zé \"Pato\"", "pontos": 10, "onda": 2, "x": [1, {"b": 1.5, "a": null}]})");
    // The canonical key sorts members at every depth, so the inner b, a becomes a, b, while array
    // elements keep their places. Resending relies on such a key to recognise the same entry in
    // both cache copies.
    EXPECT_EQ(ranking::chave_canonica(e), R"({"nome": "Zé \"Pato\"", "onda": 2, "pontos": 10, "x": [1, {"a": null, "b": 1.5}]})");
    // A mesma entrada com os membros em outra ordem tem a mesma chave.
    EXPECT_EQ(ranking::chave_canonica(ordered_json::parse(R"({"onda": 2, "nome": "Ana", "pontos": 1})")),
              ranking::chave_canonica(ordered_json::parse(R"({"pontos": 1, "onda": 2, "nome": "Ana"})")));
}

// ---------------------------------------------------------------- arquivos de lista

class ListaRanking : public AmbienteOnline {};

// Separates an empty list from a failed read. A missing file or valid JSON that is not an array
// gives an empty list, while an empty, broken or too deeply nested file gives an error. Callers
// need the difference so that they do not overwrite a copy they could not read.
TEST_F(ListaRanking, RegrasDeLeitura) {
    struct Caso {
        const char* nome;
        const char* conteudo;  // nulo: o arquivo não existe
        bool ok;
        // Number of elements expected; elements are not filtered by type, so the stray 7 in the
        // array case counts and gives 2.
        size_t itens;
    };
    const Caso casos[] = {
        {"ausente", nullptr, true, 0},
        {"objeto no topo", R"({"nome": "a"})", true, 0},
        {"número no topo", "42", true, 0},
        {"array", R"([{"nome": "a", "pontos": 1, "onda": 1}, 7])", true, 2},
        {"array vazio", "[]", true, 0},
        {"vazio", "", false, 0},
        {"inválido", "[{\"nome\": ", false, 0},
        {"aninhado demais", APROFUNDADO_DEMAIS.c_str(), false, 0},
    };
    for (const Caso& c : casos) {
        fs::path caminho = pasta.caminho / (std::string(c.nome) + ".json");
        // The null case writes nothing, so the loader meets a path that does not exist.
        if (c.conteudo) escrever(caminho, c.conteudo);
        Resultado<ordered_json> l = ranking::_carregar_lista_json(caminho);
        EXPECT_EQ(static_cast<bool>(l), c.ok) << c.nome;
        // A failed result holds no list to measure, so its size is taken as 0 instead of being
        // dereferenced.
        EXPECT_EQ(l ? l->size() : 0u, c.itens) << c.nome;
        // Whatever the file had at the top, a successful load hands back an array, so callers can
        // iterate or append without checking the type.
        EXPECT_TRUE(!l || l->is_array()) << c.nome;
        EXPECT_EQ(l.erro.empty(), c.ok) << c.nome;
    }
}

TEST_F(ListaRanking, GravaComRecuoDeQuatroSemEscaparESemQuebraFinal) {
    // Neither folder exists yet, so saving has to create the whole parent path first.
    fs::path caminho = pasta.caminho / "nova" / "pasta" / "lista.json";
    ordered_json lista = ordered_json::array({entrada("Zé", 1200, 3)});
    // The save reports failure as text, and an empty string means it worked. ASSERT stops here
    // because reading the file would mean nothing after a failed write.
    ASSERT_EQ(ranking::_salvar_lista_json(caminho, lista), "");
    EXPECT_EQ(apoio::ler(caminho), "[\n    {\n        \"nome\": \"Zé\",\n        \"pontos\": 1200,\n        \"onda\": 3\n    }\n]");
    ASSERT_EQ(ranking::_salvar_lista_json(caminho, ordered_json::array()), "");
    EXPECT_EQ(apoio::ler(caminho), "[]");
    // Troca atômica: nenhum temporário fica para trás.
    EXPECT_EQ(std::distance(fs::directory_iterator(caminho.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ListaRanking, OrdenaDeFormaEstavelEFicaComCinquenta) {
    ordered_json lista = ordered_json::array();
    // Fills the list to its limit with points 100 to 149, inserted from lowest to highest, so each
    // new entry has to move to the front.
    for (int i = 0; i < 50; ++i) ranking::inserir_no_ranking(lista, entrada("p" + std::to_string(i), 100 + i, 1));
    ASSERT_EQ(lista.size(), 50u);
    EXPECT_EQ(lista.front()["pontos"], 149);

    // Pontos iguais: a onda maior vem antes; empate nos dois: a mais antiga antes.
    ranking::inserir_no_ranking(lista, entrada("onda_baixa", 120, 1));
    // Inserted after onda_baixa on purpose: it must still come first among the 120s, which shows
    // that the wave decides before age does.
    ranking::inserir_no_ranking(lista, entrada("onda_alta", 120, 5));
    ASSERT_EQ(lista.size(), 50u);
    std::vector<std::string> nomes;
    for (const auto& e : lista) {
        if (e["pontos"] == 120) nomes.push_back(e["nome"]);
    }
    // p20 is the original entry with 100 + 20 points and wave 1. It ties with onda_baixa on both
    // values and stays ahead because it was there first.
    EXPECT_EQ(nomes, (std::vector<std::string>{"onda_alta", "p20", "onda_baixa"}));
    // As duas entradas a mais derrubaram as duas mais baixas.
    EXPECT_EQ(lista.back()["pontos"], 102);

    // A 51ª mais baixa que todas some.
    ranking::inserir_no_ranking(lista, entrada("ultimo", 1, 99));
    // Wave 99 does not save an entry with 1 point, since the wave is compared only between equal
    // points.
    EXPECT_EQ(lista.back()["pontos"], 102);

    // Membros ausentes contam como 0.
    ordered_json curta = ordered_json::array({ordered_json::parse(R"({"nome": "sem pontos"})")});
    // The entry without pontos counts as 0, so 1 point is enough to go ahead of it.
    ranking::inserir_no_ranking(curta, entrada("um", 1, 0));
    EXPECT_EQ(curta[0]["nome"], "um");

    // Algo que não dá para comparar como número é falha.
    ordered_json ruim = ordered_json::array({ordered_json::parse(R"({"nome": "x", "pontos": "muito"})")});
    // Text in pontos raises an exception instead of being read as 0, unlike a missing member.
    EXPECT_THROW(ranking::inserir_no_ranking(ruim, entrada("um", 1, 0)), std::runtime_error);
}

TEST_F(ListaRanking, CopiaInvalidaFicaIntactaEAOutraRecebe) {
    // An unreadable local copy must be left as it is, because replacing it with a one-entry list
    // would destroy whatever could still be recovered by hand.
    escrever(ARQUIVO_RANKING_LOCAL(), "{quebrado");
    ranking::_salvar_em_ranking_local(entrada("Ana", 10, 2));
    EXPECT_EQ(apoio::ler(ARQUIVO_RANKING_LOCAL()), "{quebrado");
    // The reserve copy did not exist, which reads as an empty list, so it now holds just the new
    // entry.
    EXPECT_EQ(ler_json(ARQUIVO_RANKING_LOCAL_RESERVA()), ordered_json::array({entrada("Ana", 10, 2)}));
    auto log = mensagens_log();
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The parser's
    // own message after the colon is left out of the comparison.
    EXPECT_EQ(log[0].rfind("Erro ao salvar ranking local em " + ARQUIVO_RANKING_LOCAL().string() + ": ", 0), 0u)
        << log[0];
}

// ---------------------------------------------------------------- log

TEST(LogRanking, LinhaComDataEHoraLocais) {
    // tm counts years from 1900 and months from 0, so 2 is March. With tm_isdst at -1, mktime
    // works out daylight saving itself. Both mktime and the formatted line use local time, so the
    // expected text holds in whatever time zone the test runs.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    EXPECT_EQ(ranking::formatar_linha_log(std::mktime(&t), "Tentativa 1 de envio de ranking"),
              "[2024-03-05 07:08:09] Tentativa 1 de envio de ranking\n");
}

TEST_F(ListaRanking, LinhasDeVariasThreadsNuncaSeMisturam) {
    const int threads = 6, linhas = 40;
    // A long line gives an unprotected write more room to be split by another thread.
    const std::string longa(3000, 'x');
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // captures are references, which is fine since the threads are joined before the test
        // ends.
        ts.emplace_back([&, t] {
            for (int i = 0; i < linhas; ++i) registrar_log("t" + std::to_string(t) + " " + longa);
        });
    }
    for (auto& t : ts) t.join();
    std::istringstream f(apoio::ler(ARQUIVO_LOG_RANKING()));
    // A line matches only if it has one timestamp, one thread tag and exactly 3000 x's, so two
    // mixed or cut lines would fail.
    std::regex forma(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] t\d x{3000})");
    std::string linha;
    int total = 0;
    while (std::getline(f, linha)) {
        ++total;
        EXPECT_TRUE(std::regex_match(linha, forma)) << linha.substr(0, 60);
    }
    // Matching lines alone would not reveal a lost one; 6 threads with 40 lines each must leave
    // 240.
    EXPECT_EQ(total, threads * linhas);
}

// ---------------------------------------------------------------- envio

class EnvioRanking : public AmbienteOnline {};

TEST_F(EnvioRanking, DesligadoNaoGravaNemEnvia) {
    // The switch is checked before anything else happens: no thread starts, and even the local
    // ranking, which needs no network, is not written.
    config.definir("enviar_ranking", false);
    enviar(100, 3);
    EXPECT_EQ(envios_em_andamento(), 0);
    EXPECT_FALSE(fs::exists(ARQUIVO_RANKING_LOCAL()));
    EXPECT_FALSE(fs::exists(ARQUIVO_RANKING_LOCAL_RESERVA()));
    EXPECT_FALSE(fs::exists(ARQUIVO_LOG_RANKING()));
}

TEST_F(EnvioRanking, SegundoFormatoVaiAoMesmoEnderecoAntesDoProximo) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{500, "erro interno"}; });
    // The empty address is skipped and the second /a.php is not tried again, so four listed
    // addresses become two. With two formats each, that makes the 4 requests expected below.
    urls_envio.emplace(std::vector<std::string>{srv.url("/a.php"), "", srv.url("/b.php"), srv.url("/a.php")});
    EXPECT_FALSE(ranking::_entregar_pontuacao(entrada("Zé Pato", 42, 3), 5));

    auto pedidos = srv.pedidos();
    ASSERT_EQ(pedidos.size(), 4u);
    const std::vector<std::string> caminhos{"/a.php", "/a.php", "/b.php", "/b.php"};
    for (size_t i = 0; i < pedidos.size(); ++i) {
        EXPECT_EQ(pedidos[i].metodo, "POST");
        EXPECT_EQ(pedidos[i].caminho, caminhos[i]);
        EXPECT_EQ(pedidos[i].cabecalhos["connection"], "close");
        EXPECT_EQ(pedidos[i].cabecalhos["user-agent"],
                  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0 Safari/537.36");
        EXPECT_EQ(pedidos[i].cabecalhos["content-type"], "application/x-www-form-urlencoded");
        using Campos = std::vector<std::pair<std::string, std::string>>;
        // Even positions carry the first format, a single ranking field with the entry as JSON
        // text. Odd ones carry the second, with the three values as separate fields in this order.
        if (i % 2 == 0) {
            EXPECT_EQ(campos(pedidos[i]), (Campos{{"ranking", R"({"nome": "Zé Pato", "pontos": 42, "onda": 3})"}}));
        } else {
            EXPECT_EQ(campos(pedidos[i]), (Campos{{"nome", "Zé Pato"}, {"pontos", "42"}, {"onda", "3"}}));
        }
    }
    auto log = mensagens_log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "POST " + srv.url("/a.php") + " | status=500 | resposta=erro interno");
}

TEST_F(EnvioRanking, SegundoFormatoConfirmadoParaAli) {
    ServidorFalso srv([](const PedidoHttp& p) {
        // Este servidor só entende os três campos; responde 204 sem corpo.
        bool campos_soltos = p.corpo.rfind("nome=", 0) == 0;
        return campos_soltos ? RespostaFalsa{204, ""} : RespostaFalsa{400, R"({"erro": "campo ausente"})"};
    });
    // Nothing listens on this port, so both formats fail to connect and leave an error line each,
    // and delivery goes on to the next address.
    const std::string fora = "http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/ranking.php";
    urls_envio.emplace(std::vector<std::string>{fora, srv.url("/ranking.php"), srv.url("/outro.php")});
    // The entry lacks pontos and onda, which the second format must send as 0.
    ordered_json sem_membros = ordered_json::parse(R"({"nome": "Ana"})");
    EXPECT_TRUE(ranking::_entregar_pontuacao(sem_membros, 5));

    auto pedidos = srv.pedidos();
    // The first format gets 400 and the second gets 204, whose empty body counts as success.
    // Delivery ends there, so /outro.php receives nothing.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(campos(pedidos[1]), (std::vector<std::pair<std::string, std::string>>{{"nome", "Ana"}, {"pontos", "0"}, {"onda", "0"}}));
    auto log = mensagens_log();
    // Two connection errors, then the 400 and the 204: one line for each try, whether or not a
    // server answered.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].rfind("Erro ao enviar para " + fora + ": ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("Erro ao enviar para " + fora + ": ", 0), 0u) << log[1];
    EXPECT_EQ(log[3], "POST " + srv.url("/ranking.php") + " | status=204 | resposta=");
}

TEST_F(EnvioRanking, RespostaNoLogTemOitentaCaracteres) {
    std::string corpo;
    // Each ç takes two bytes in UTF-8, so the body has 100 characters in 200 bytes. A cut at 80
    // bytes would keep only 40 of them, and a cut at an odd byte would leave broken text in the
    // log.
    for (int i = 0; i < 100; ++i) corpo += "ç";
    ServidorFalso srv([&](const PedidoHttp&) { return RespostaFalsa{200, corpo}; });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    EXPECT_FALSE(ranking::_entregar_pontuacao(entrada("a", 1, 1), 5));
    auto log = mensagens_log();
    ASSERT_FALSE(log.empty());
    std::string esperado;
    for (int i = 0; i < 80; ++i) esperado += "ç";
    EXPECT_EQ(log[0], "POST " + srv.url("/r") + " | status=200 | resposta=" + esperado);
}

TEST_F(EnvioRanking, TresTentativasFalhasGuardamNasDuasCopias) {
    urls_envio.emplace(std::vector<std::string>{"http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/r"});
    ordered_json e = entrada("Bia", 300, 4);
    // Called directly, without enviar, so all attempts run on this thread and the results can be
    // checked without waiting.
    ranking::_processar_envio(e);

    // Three pauses for three attempts: one follows each failure, the last included.
    EXPECT_EQ(pausas, (std::vector<uint32_t>{2000, 2000, 2000}));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE()), ordered_json::array({e}));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), ordered_json::array({e}));
    EXPECT_EQ(fala->textos(), std::vector<std::string>{"Servidor offline. Pontuação guardada."});
    EXPECT_TRUE(fala->falas[0].second);

    std::vector<std::string> resultados;
    for (const auto& m : mensagens_log()) {
        // Connection errors are left out because their wording comes from the network layer; what
        // remains is the fixed sequence of attempts and results.
        if (m.rfind("Erro ao enviar", 0) != 0) resultados.push_back(m);
    }
    EXPECT_EQ(resultados, (std::vector<std::string>{
                              "Tentativa 1 de envio de ranking",
                              "RESULTADO: Servidor respondeu sem confirmação de sucesso.",
                              "Tentativa 2 de envio de ranking",
                              "RESULTADO: Servidor respondeu sem confirmação de sucesso.",
                              "Tentativa 3 de envio de ranking",
                              "RESULTADO: Servidor respondeu sem confirmação de sucesso.",
                              "RESULTADO FINAL: Todas as tentativas falharam. Salvando em cache.",
                          }));
}

TEST_F(EnvioRanking, SucessoFalaEReenviaACache) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{200, R"({"status": "sucesso"})"}; });
    urls_envio.emplace(std::vector<std::string>{srv.url("/ranking.php")});
    ordered_json pendente = entrada("Antigo", 5, 1);
    // Only the first cache copy is created, so the resend has to work from one copy and leave
    // neither behind.
    escrever(ARQUIVO_CACHE(), "[" + pendente.dump() + "]");

    config.definir("player_name", "Caçadora");
    enviar(777, 9);
    // enviar returns before the delivery is done. Without this wait the checks below would race
    // with the sending thread.
    esperar_envios();

    // O ranking local foi gravado antes de enviar, nas duas cópias.
    EXPECT_EQ(ler_json(ARQUIVO_RANKING_LOCAL()), ordered_json::array({entrada("Caçadora", 777, 9)}));
    EXPECT_EQ(ler_json(ARQUIVO_RANKING_LOCAL_RESERVA()), ordered_json::array({entrada("Caçadora", 777, 9)}));
    auto pedidos = srv.pedidos();
    // The new score goes first, and only after its success is the pending entry resent, which is
    // why Antigo is second.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(campos(pedidos[0])[0].second, R"({"nome": "Caçadora", "pontos": 777, "onda": 9})");
    EXPECT_EQ(campos(pedidos[1])[0].second, R"({"nome": "Antigo", "pontos": 5, "onda": 1})");
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE_RESERVA()));
    // Two entries were delivered but one message is spoken: the resend of the cache adds none of
    // its own.
    EXPECT_EQ(fala->textos(), std::vector<std::string>{"Ranking sincronizado com sucesso!"});
    EXPECT_TRUE(pausas.empty());
    EXPECT_TRUE(contem(mensagens_log(), "RESULTADO: Sucesso na sincronização."));
}

// ---------------------------------------------------------------- reenvio da cache

class ReenvioCache : public AmbienteOnline {};

TEST_F(ReenvioCache, CacheVaziaNaoTocaEmNada) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{200, ""}; });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    // A copy that holds an empty list is neither removed nor rewritten, and the missing one is not
    // created.
    escrever(ARQUIVO_CACHE_RESERVA(), "[]");
    sincronizar_cache();
    EXPECT_TRUE(srv.pedidos().empty());
    EXPECT_EQ(apoio::ler(ARQUIVO_CACHE_RESERVA()), "[]");
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
}

TEST_F(ReenvioCache, MesmaEntradaNasDuasCopiasVaiUmaVezEAsCopiasSomem) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{200, "sucesso"}; });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    escrever(ARQUIVO_CACHE(), R"([{"nome": "Zé", "pontos": 10, "onda": 2}])");
    // Same entry with its members in another order. Comparing the raw text would treat it as a
    // second entry and send it twice.
    escrever(ARQUIVO_CACHE_RESERVA(), R"([{"onda": 2, "pontos": 10, "nome": "Zé"}])");
    sincronizar_cache();
    EXPECT_EQ(srv.pedidos().size(), 1u);
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE_RESERVA()));
    EXPECT_TRUE(pausas.empty());
    // Resending on its own is silent, even when it delivers everything.
    EXPECT_TRUE(fala->falas.empty());
}

TEST_F(ReenvioCache, EntregaParcialDeixaExatamenteAsPendentesNasDuasCopias) {
    // O servidor aceita só pontos pares (nos dois formatos).
    ServidorFalso srv([](const PedidoHttp& p) {
        // With the first format the points are inside the JSON of the only field; with the second
        // they are the second pair, after nome. Both must give the same verdict, or an entry
        // refused in one format could pass in the other.
        auto c = apoio::decodificar_formulario(p.corpo);
        long long pontos = c[0].first == "ranking" ? ordered_json::parse(c[0].second)["pontos"].get<long long>()
                                                   : std::stoll(c[1].second);
        return pontos % 2 == 0 ? RespostaFalsa{200, "sucesso"} : RespostaFalsa{200, "recusado"};
    });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    ordered_json a = entrada("a", 2, 1), b = entrada("b", 3, 1), c = entrada("c", 5, 1), d = entrada("d", 4, 1);
    // A segunda cópia não existe antes do reenvio.
    escrever(ARQUIVO_CACHE(), ordered_json::array({a, b, c, b, d}).dump());

    sincronizar_cache();

    // b was stored twice but comes back once, at its first position, and the delivered a and d are
    // gone. The reserve copy is created with the same list, so both copies agree again.
    const ordered_json pendentes = ordered_json::array({b, c});
    EXPECT_EQ(ler_json(ARQUIVO_CACHE()), pendentes);
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), pendentes);
    // a, b, c e d uma vez cada; b e c tentam os dois formatos.
    EXPECT_EQ(srv.pedidos().size(), 6u);
}

TEST_F(ReenvioCache, EntradaGuardadaDuranteOReenvioSobrevive) {
    ordered_json nova = entrada("chegou_agora", 9, 9);
    bool guardou = false;
    ServidorFalso srv([&](const PedidoHttp&) {
        // Outra thread de envio desiste e guarda a sua entrada enquanto o reenvio espera a rede.
        if (!guardou) {
            guardou = true;
            // Runs while the resend is waiting for this very reply, so the resend must not hold
            // the cache lock during network calls or the two would block each other.
            ranking::_salvar_no_cache(nova);
        }
        return RespostaFalsa{200, "sucesso"};
    });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    escrever(ARQUIVO_CACHE(), ordered_json::array({entrada("velha", 1, 1)}).dump());
    sincronizar_cache();
    // The resend must read the files again before updating them and remove just what it delivered.
    // Writing back the list it loaded at the start would erase this entry.
    EXPECT_EQ(ler_json(ARQUIVO_CACHE()), ordered_json::array({nova}));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), ordered_json::array({nova}));
}

TEST_F(ReenvioCache, CopiaIlegivelNaoImpedeAOutra) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{200, "sucesso"}; });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    escrever(ARQUIVO_CACHE(), "isto não é JSON");
    escrever(ARQUIVO_CACHE_RESERVA(), ordered_json::array({entrada("x", 1, 1)}).dump());
    sincronizar_cache();
    EXPECT_EQ(srv.pedidos().size(), 1u);
    // The unreadable copy keeps its content, while the readable one is sent and then removed.
    EXPECT_EQ(apoio::ler(ARQUIVO_CACHE()), "isto não é JSON");
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE_RESERVA()));
    auto log = mensagens_log();
    // The bad copy is reported twice: first when the entries are collected, and last when the
    // copies are updated.
    EXPECT_EQ(log.front().rfind("Erro ao ler cache em " + ARQUIVO_CACHE().string() + ": ", 0), 0u) << log.front();
    EXPECT_EQ(log.back().rfind("Erro ao atualizar cache em " + ARQUIVO_CACHE().string() + ": ", 0), 0u) << log.back();
}

TEST_F(ReenvioCache, EntradaQueNaoEObjetoFicaPendente) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{200, "sucesso"}; });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    escrever(ARQUIVO_CACHE(), R"([42, {"nome": "ok", "pontos": 1, "onda": 1}])");
    sincronizar_cache();
    // The number 42 is never sent, as it has no fields to put in a form. It is not dropped either,
    // so it stays pending in both copies.
    EXPECT_EQ(srv.pedidos().size(), 1u);
    EXPECT_EQ(ler_json(ARQUIVO_CACHE()), ordered_json::parse("[42]"));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), ordered_json::parse("[42]"));
}

// ---------------------------------------------------------------- concorrência

TEST_F(EnvioRanking, EnviosEReenviosSimultaneosNaoPerdemNada) {
    // Guards recebidos, which the server's handler fills and the test reads at the end.
    std::mutex m;
    std::set<long long> recebidos;
    std::atomic<int> contador{0};
    // Servidor instável: só um pedido em cada três é confirmado.
    ServidorFalso srv([&](const PedidoHttp& p) {
        // fetch_add returns the value before adding, so requests 0, 3, 6 and so on are confirmed
        // and the rest get 503.
        if (contador.fetch_add(1) % 3 != 0) return RespostaFalsa{503, "ocupado"};
        auto c = apoio::decodificar_formulario(p.corpo);
        long long pontos = c[0].first == "ranking" ? ordered_json::parse(c[0].second)["pontos"].get<long long>()
                                                   : std::stoll(c[1].second);
        std::lock_guard<std::mutex> trava(m);
        // Recorded before the reply leaves, so a score counts as received even if its confirmation
        // were lost. A set is used because the same score may arrive more than once.
        recebidos.insert(pontos);
        return RespostaFalsa{200, "sucesso"};
    });
    urls_envio.emplace(std::vector<std::string>{srv.url("/r")});
    ordered_json pendentes = ordered_json::array();
    // Points 1000 to 1004 identify the old entries and cannot be confused with the new ones, 0 to
    // 19.
    for (int i = 0; i < 5; ++i) pendentes.push_back(entrada("antigo", 1000 + i, 1));
    escrever(ARQUIVO_CACHE(), pendentes.dump());

    std::vector<std::thread> reenvios;
    // Three resends start on the same cache while 20 sends are launched, so reading, removing and
    // storing entries overlap.
    for (int i = 0; i < 3; ++i) reenvios.emplace_back([] { sincronizar_cache(); });
    for (int i = 0; i < 20; ++i) enviar(i, 1);
    for (auto& t : reenvios) t.join();
    // Resends and sends must all be finished before the files are read, otherwise an entry on its
    // way to the cache would look lost.
    esperar_envios();

    ordered_json cache = ordered_json::array();
    for (const fs::path& c : {ARQUIVO_CACHE(), ARQUIVO_CACHE_RESERVA()}) {
        // A copy is deleted once nothing is pending, so its absence is a valid outcome.
        if (!fs::exists(c)) continue;
        Resultado<ordered_json> l = ranking::_carregar_lista_json(c);
        ASSERT_TRUE(l) << l.erro;
        for (const auto& e : *l) cache.push_back(e);
    }
    std::set<long long> guardados;
    for (const auto& e : cache) guardados.insert(e["pontos"].get<long long>());
    std::lock_guard<std::mutex> trava(m);
    // The promise is that nothing is lost, not that it is delivered exactly once: a score may be
    // at the server, in the cache or in both.
    for (long long p = 0; p < 20; ++p) EXPECT_TRUE(recebidos.count(p) || guardados.count(p)) << p;
    for (long long p = 1000; p < 1005; ++p) EXPECT_TRUE(recebidos.count(p) || guardados.count(p)) << p;
    for (const fs::path& c : {ARQUIVO_RANKING_LOCAL(), ARQUIVO_RANKING_LOCAL_RESERVA()}) {
        Resultado<ordered_json> l = ranking::_carregar_lista_json(c);
        ASSERT_TRUE(l) << l.erro;
        // 20 is below the limit of 50, so none was cut. A smaller number would mean that one
        // thread overwrote another's insertion.
        EXPECT_EQ(l->size(), 20u);
    }
}

// ---------------------------------------------------------------- saída do jogo

namespace {

// Um servidor que manda o cabeçalho e pinga o corpo um byte por segundo: um
// envio preso nele até o prazo total da requisição (30 s).
RespostaFalsa resposta_que_nao_acaba() {
    // 600 bytes at one per second would take 600 s, far beyond the request's time limit. The body
    // is all spaces, which would count as success if it ever arrived whole.
    RespostaFalsa r{200, std::string(600, ' ')};
    r.gotejar_ms = 1000;
    return r;
}

// Espera, de verdade e no máximo 20 s, o primeiro pedido chegar ao servidor.
bool chegou_pedido(const std::atomic<int>& pedidos) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pedidos.load() == 0 && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reads the counter again, so a request that arrives just as the limit expires still counts.
    return pedidos.load() > 0;
}

}  // namespace

// Na saída, o envio preso na rede é cortado na hora: a thread acaba antes do
// prazo (que é menor que o da requisição), e o envio largado não vai ao log,
// à cache nem à fala. O ranking local já tinha a pontuação.
TEST_F(EnvioRanking, SaidaCortaOEnvioPresoNaRede) {
    // Declared before the server because its handler uses it: locals are destroyed in reverse
    // order, so the counter outlives the server.
    std::atomic<int> pedidos{0};
    ServidorFalso lento([&](const PedidoHttp&) {
        ++pedidos;
        return resposta_que_nao_acaba();
    });
    urls_envio.emplace(std::vector<std::string>{lento.url("/r")});
    enviar(50, 2);
    // The shutdown must find the send already on the network; without this wait it could stop the
    // thread before the request went out.
    ASSERT_TRUE(chegou_pedido(pedidos));

    // Returns how many threads were still running at the deadline. The 20 s allowed are less than
    // the request's 30 s, so 0 shows that the transfer was cut and did not simply time out.
    EXPECT_EQ(encerrar_envios(std::chrono::steady_clock::now() + std::chrono::seconds(20)), 0);
    EXPECT_EQ(envios_em_andamento(), 0);
    // The attempt line was written before the request. No error or result follows, since an
    // abandoned send must not be recorded as a failure.
    EXPECT_EQ(mensagens_log(), std::vector<std::string>{"Tentativa 1 de envio de ranking"});
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE_RESERVA()));
    EXPECT_TRUE(fala->falas.empty());
    EXPECT_TRUE(pausas.empty());
    // The local ranking is saved before the network is used, so leaving the game does not cost the
    // player this score.
    EXPECT_EQ(ler_json(ARQUIVO_RANKING_LOCAL()), ordered_json::array({entrada("Herói", 50, 2)}));
}

// O prazo da saída vence com o envio ainda na rede: a thread fica para trás
// e, ao voltar, não toca em mais nada do jogo. Os ganchos que ela usaria
// (endereços, fala, espera, console) são desfeitos antes disso: sob o TSan,
// um toque dela neles é uma corrida.
TEST_F(EnvioRanking, EnvioLargadoNaSaidaNaoTocaEmMaisNada) {
    std::atomic<int> pedidos{0};
    ServidorFalso lento([&](const PedidoHttp&) {
        ++pedidos;
        return resposta_que_nao_acaba();
    });
    urls_envio.emplace(std::vector<std::string>{lento.url("/r")});
    enviar(60, 3);
    ASSERT_TRUE(chegou_pedido(pedidos));

    // The deadline has already passed, so the call does not wait and reports the one thread still
    // running.
    EXPECT_EQ(encerrar_envios(std::chrono::steady_clock::now()), 1);
    urls_envio.reset();
    fala.reset();
    espera.reset();
    ouvinte_console.reset();
    // Waits for the leftover thread to finish, so that the checks below see all it could have done
    // and it does not outlive the test's own objects.
    EXPECT_TRUE(aguardar_envios(20000));

    EXPECT_EQ(mensagens_log(), std::vector<std::string>{"Tentativa 1 de envio de ranking"});
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE_RESERVA()));
    EXPECT_TRUE(pausas.empty());
}
