// O site do jogo de verdade, em HTTPS no loopback com a PKI de teste.

#include "site/apoio_site.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace site_teste;
using nlohmann::json;

// Fixture that gives a test its own server process over HTTPS, with its database and served folder
// inside a temporary folder named after the test. SetUp starts the server through subir and
// TearDown stops it. In between, get, post and the helpers built on them send requests to the port
// held in site. Because the database path stays fixed within a test, stopping the server and
// calling subir(site) again reopens the same scores, and several tests rely on that.
class SiteTeste : public ::testing::Test {
protected:
    // Null until SetUp fills it, and arquivos() and subir() dereference it, so neither can be used
    // from a constructor. Members are destroyed in reverse order, so site goes before the folder.
    std::unique_ptr<PastaTemporaria> pasta;
    ProcessoSite site;

    void SetUp() override {
        pasta = std::make_unique<PastaTemporaria>(std::string("site_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder has to exist before subir hands it to the server as --arquivos.
        fs::create_directories(arquivos());
        ASSERT_TRUE(subir(site)) << ler_arquivo(site.arquivo_log);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed fatally, and some tests stop the server
        // themselves, so the stop depends on a positive pid. A server still running at this point
        // must also end with code 0, which makes a clean exit part of the test.
        if (site.pid > 0) {
            EXPECT_EQ(parar_site(site, SIGTERM), 0);
        }
    }

    fs::path arquivos() const { return pasta->caminho / "arquivos"; }

    // Starts a server on this test's database and folder. cert is a base name that picks both the
    // .pem and the .key, so "intruso" swaps the pair together. Port 0 leaves the choice of port to
    // the system, and the requests then read the real one from s.porta.
    bool subir(ProcessoSite& s, const std::string& cert = "servidor", const std::vector<std::string>& extras = {}) {
        std::vector<std::string> args = {"--porta", "0", "--banco", (pasta->caminho / "ranking.db").string(),
                                         "--arquivos", arquivos().string(), "--cert",
                                         (pasta_pki() / (cert + ".pem")).string(), "--chave",
                                         (pasta_pki() / (cert + ".key")).string()};
        args.insert(args.end(), extras.begin(), extras.end());
        // The counter keeps log names apart when a test restarts with the same certificate:
        // log_servidor_1.txt first, then log_servidor_2.txt. A test that reads site.arquivo_log
        // therefore looks at the log of the latest start.
        return iniciar_site(s, args, pasta->caminho / ("log_" + cert + "_" + std::to_string(++inicios) + ".txt"));
    }
    int inicios = 0;

    // Reads site.porta at the moment of the call, so it stays right after a restart that changed
    // the port. It knows only the fixture's own server; a second one needs its address built by
    // hand.
    std::string url(const std::string& caminho) const {
        return "https://www.localhost:" + std::to_string(site.porta) + caminho;
    }
    // The fields of Pedido go in order: address, whether it is a POST, body, CA file and port. The
    // empty CA path leaves requisitar with the test CA.
    RespostaRecebida get(const std::string& caminho) { return requisitar({url(caminho), false, "", {}, site.porta}); }
    RespostaRecebida post(const std::string& corpo, const std::string& origem = {}) {
        Pedido p{url("/brejaval/ranking.php"), true, corpo, {}, site.porta};
        // An empty origin leaves the default address, so posts without one all count against the
        // same sender and its limit of five kept scores.
        p.origem = origem;
        return requisitar(p);
    }
    // Cada endereço manda poucas de uma vez: origem escolhe de onde sai.
    RespostaRecebida post_campos(const std::string& nome, const std::string& pontos, const std::string& onda,
                         const std::string& origem = {}) {
        // Points and wave travel as text so that a test can also send what is not a number, such
        // as "12a" or nothing.
        return post(formulario({{"nome", nome}, {"pontos", pontos}, {"onda", onda}}), origem);
    }
    // Takes no origin, so these entries share the default address with the other posts that give
    // none.
    RespostaRecebida post_json(const json& entrada) { return post(formulario({{"ranking", entrada.dump()}})); }

    json lista() {
        RespostaRecebida r = get("/brejaval/ranking.json?v=123");
        EXPECT_EQ(r.status, 200);
        // With exceptions turned off, a body that is not JSON becomes a discarded value, and the
        // caller's comparison reports the failure instead of a throw ending the test.
        return json::parse(r.corpo, nullptr, false);
    }
};

// Serves both as a payload for post_json and as the expected item in a list. The inner pairs each
// start with a string, which is what makes the braces build an object and not an array.
json entrada(const std::string& nome, long pontos, long onda) {
    return {{"nome", nome}, {"pontos", pontos}, {"onda", onda}};
}

TEST_F(SiteTeste, GravaNasDuasFormasEOrdenaPorPontosOndaEChegada) {
    // O corpo do campo ranking é o do jogo: ", " e ": " entre os membros.
    RespostaRecebida r = post(formulario({{"ranking", R"({"nome": "Ana", "pontos": 100, "onda": 2})"}}));
    EXPECT_EQ(r.codigo_curl, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json::parse(r.corpo, nullptr, false), json({{"status", "sucesso"}})) << r.corpo;
    EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8");

    EXPECT_EQ(post_campos("Bia", "100", "3").status, 200);
    EXPECT_EQ(post_json(entrada("Caio", 100, 2)).status, 200);
    EXPECT_EQ(post_campos("Duda", "50", "9").status, 200);
    EXPECT_EQ(post_campos("Édson Caçador", "300", "1").status, 200);

    // Édson leads on points. Bia, Ana and Caio tie at 100, so Bia's wave 3 goes first, and Ana
    // precedes Caio at wave 2 because she was sent earlier. Duda's wave 9 does not make up for
    // having 50 points. The five come from one address, exactly as many as it may keep.
    const json esperado = {entrada("Édson Caçador", 300, 1), entrada("Bia", 100, 3), entrada("Ana", 100, 2),
                           entrada("Caio", 100, 2), entrada("Duda", 50, 9)};
    EXPECT_EQ(lista(), esperado);
    // Os membros vêm na ordem nome, pontos, onda, e os acentos como estão.
    RespostaRecebida bruta = get("/brejaval/ranking.json?v=1");
    // Compared as raw text because parsed objects are equal whatever the order of their members,
    // so lista() could not notice a change of order.
    const std::string inicio = R"([{"nome":"Édson Caçador","pontos":300,"onda":1})";
    EXPECT_EQ(bruta.corpo.substr(0, inicio.size()), inicio);

    // O banco sobrevive a um reinício do servidor.
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    ASSERT_TRUE(subir(site));
    EXPECT_EQ(lista(), esperado);
}

TEST_F(SiteTeste, ListaEmTodasAsFormasQueOJogoPedeComNoMaximo50) {
    for (int i = 0; i < 55; ++i) {
        // Cinco de cada endereço: das guardadas, um endereço tem só as suas 5 melhores.
        const std::string origem = "127.0.1." + std::to_string(1 + i / 5);
        ASSERT_EQ(post_campos("J" + std::to_string(i), std::to_string(i * 10), "1", origem).status, 200);
    }
    const char* formas[] = {
        "/brejaval/ranking.json?v=17",          "/brejaval/ranking.php?formato=json&v=99999",
        "/brejaval/ranking.php?acao=listar&v=1", "/brejaval/ranking.php?v=5",
        "/brejaval/ranking.php",
    };
    // Starts as null, takes the first answer in the loop, and from then on the other addresses
    // must return the same list.
    json referencia;
    for (const char* forma : formas) {
        RespostaRecebida r = get(forma);
        EXPECT_EQ(r.status, 200) << forma;
        EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8") << forma;
        EXPECT_EQ(r.cabecalhos["cache-control"], "no-store") << forma;
        json j = json::parse(r.corpo, nullptr, false);
        // Fatal on purpose: front() and back() below need an array with something in it.
        ASSERT_TRUE(j.is_array()) << forma << ": " << r.corpo;
        EXPECT_EQ(j.size(), 50u) << forma;
        EXPECT_EQ(j.front(), entrada("J54", 540, 1)) << forma;
        // The 50th place is 540 - 49 * 10 = 50 points, which is J5; J0 to J4 are stored but stay
        // out of the answer.
        EXPECT_EQ(j.back(), entrada("J5", 50, 1)) << forma;
        if (referencia.is_null()) referencia = j;
        EXPECT_EQ(j, referencia) << forma;
    }
}

TEST_F(SiteTeste, GuardaSoAsMelhoresEPodaAsDeBaixo) {
    // The number of scores to keep is given on the command line, so the server started by SetUp
    // has to make way for another.
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    ASSERT_TRUE(subir(site, "servidor", {"--pontuacoes-guardadas", "20"}));
    // 20 guardadas e a poda a cada 2 a mais: 22 ainda ficam, a 23ª poda três.
    json todas = json::array();
    for (int i = 0; i < 23; ++i) {
        // Pontos embaralhados: a poda segue a ordem da lista, não a de chegada.
        const long pontos = (i * 7) % 23 * 10;
        ASSERT_EQ(post_campos("P" + std::to_string(i), std::to_string(pontos), "1", "127.0.2." + std::to_string(1 + i)).status,
                  200)
            << i;
        todas.push_back(entrada("P" + std::to_string(i), pontos, 1));
        // i == 21 is the 22nd post, the last moment at which the two extra scores are still
        // tolerated.
        if (i == 21) {
            EXPECT_EQ(lista().size(), 22u);
        }
    }
    std::stable_sort(todas.begin(), todas.end(), [](const json& a, const json& b) { return a["pontos"] > b["pontos"]; });
    // The three that fall are P0, P10 and P20, with 0, 10 and 20 points. The last to arrive, P22,
    // has 160 and stays, so pruning by arrival would give another list.
    json melhores20(todas.begin(), todas.begin() + 20);
    EXPECT_EQ(lista(), melhores20);

    // Aberto para guardar menos, o banco é podado já na abertura.
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    ASSERT_TRUE(subir(site, "servidor", {"--pontuacoes-guardadas", "5"}));
    // The scores left are 220, 210, 200, 190 and 180. Nothing was posted since the restart, so the
    // cut can come only from opening the database.
    EXPECT_EQ(lista(), json(todas.begin(), todas.begin() + 5));
    // Sem a opção, guarda 1000: o que ficou volta inteiro.
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    ASSERT_TRUE(subir(site));
    // A larger limit does not bring back what was pruned: those rows have left the database and
    // are not merely hidden from the list.
    EXPECT_EQ(lista(), json(todas.begin(), todas.begin() + 5));
}

TEST_F(SiteTeste, ListaVaziaEUmArrayVazio) {
    // json::array() is written out because an empty json is null, and null is not equal to an
    // empty array.
    EXPECT_EQ(lista(), json::array());
}

// corpo is the form body exactly as it is sent, already encoded; descricao serves to identify the
// row when a check fails.
struct CasoEntrada {
    const char* descricao;
    std::string corpo;
    long status;
};

TEST_F(SiteTeste, ValidaCadaEntradaERecusaComJson400) {
    std::string nome40, nome41;
    // "á" takes two bytes in UTF-8, so nome40 has 80 bytes and nome41 has 81. Accepting the first
    // and refusing the second shows that the limit counts characters, not bytes.
    for (int i = 0; i < 40; ++i) nome40 += "á";
    nome41 = nome40 + "a";
    // Used where the value can pass through the form encoder. Rows that need exact bytes, such as
    // %C3%28 or %00, write the body by hand.
    auto campos = [](const std::string& nome, const std::string& pontos, const std::string& onda) {
        return formulario({{"nome", nome}, {"pontos", pontos}, {"onda", onda}});
    };
    auto ranking = [](const std::string& texto) { return formulario({{"ranking", texto}}); };
    // Limits are tested in pairs: 1000000000 points pass and 1000000001 do not, wave 1000000
    // passes and 1000001 does not. 18446744073709551615 is the largest unsigned 64-bit value and
    // would turn into -1 if cast to signed; the 30-digit number does not fit in 64 bits at all. In
    // the row with both forms, the loose fields are invalid on their own, so a 200 proves that
    // ranking was the one read.
    const std::vector<CasoEntrada> casos = {
        // Aceitas, nos limites.
        {"nome de 40 caracteres acentuados", campos(nome40, "1", "1"), 200},
        {"pontos e onda máximos", campos("Max", "1000000000", "1000000"), 200},
        {"zeros", campos("Zero", "0", "0"), 200},
        {"emoji de 4 bytes", campos("Pato \xF0\x9F\xA6\x86", "7", "1"), 200},
        {"letras hebraicas (direção própria, sem controles)", campos("\u05E9\u05DC\u05D5\u05DD", "2", "1"), 200},
        {"json com membro a mais", ranking(R"({"nome": "Extra", "pontos": 3, "onda": 1, "x": true})"), 200},
        {"campos e ranking juntos: vale o ranking", "nome=&pontos=x&onda=y&" + ranking(R"({"nome":"R","pontos":1,"onda":1})"), 200},
        // Recusadas.
        {"corpo vazio", "", 400},
        {"falta onda nos campos", formulario({{"nome", "A"}, {"pontos", "1"}}), 400},
        {"ranking que não é json", ranking("abc"), 400},
        {"ranking array", ranking("[1, 2, 3]"), 400},
        {"ranking texto json", ranking(R"("Ana")"), 400},
        {"ranking sem onda", ranking(R"({"nome": "A", "pontos": 1})"), 400},
        {"ranking com nome número", ranking(R"({"nome": 5, "pontos": 1, "onda": 1})"), 400},
        {"ranking com pontos fracionários", ranking(R"({"nome": "A", "pontos": 12.5, "onda": 1})"), 400},
        {"ranking com pontos em texto", ranking(R"({"nome": "A", "pontos": "12", "onda": 1})"), 400},
        {"ranking com onda nula", ranking(R"({"nome": "A", "pontos": 1, "onda": null})"), 400},
        {"ranking com pontos negativos", ranking(R"({"nome": "A", "pontos": -1, "onda": 1})"), 400},
        {"ranking com pontos enormes", ranking(R"({"nome": "A", "pontos": 18446744073709551615, "onda": 1})"), 400},
        {"nome vazio", campos("", "1", "1"), 400},
        {"nome de 41 caracteres", campos(nome41, "1", "1"), 400},
        {"nome com utf-8 quebrado", "nome=%C3%28&pontos=1&onda=1", 400},
        {"nome com forma longa", "nome=%C0%AF&pontos=1&onda=1", 400},
        {"nome com substituto", "nome=%ED%A0%80&pontos=1&onda=1", 400},
        {"nome cortado no meio do caractere", "nome=a%C3&pontos=1&onda=1", 400},
        {"nome com quebra de linha", campos("A\nB", "1", "1"), 400},
        {"nome com tabulação", campos("A\tB", "1", "1"), 400},
        {"nome com DEL", campos("A\x7F", "1", "1"), 400},
        {"nome com controle C1", campos("A\xC2\x85", "1", "1"), 400},
        {"nome com NUL", "nome=A%00B&pontos=1&onda=1", 400},
        // Invisíveis de formato: viram a linha do ranking ou imitam outro nome.
        {"nome com sobreposição da direita para a esquerda (U+202E)", campos("Ana\u202Eolleh", "1", "1"), 400},
        {"nome com encaixe da esquerda para a direita (U+202A)", campos("\u202AAna", "1", "1"), 400},
        {"nome com isolamento de direção (U+2067)", campos("Ana\u2067x\u2069", "1", "1"), 400},
        {"nome com marca de direção (U+200F)", campos("Ana\u200F", "1", "1"), 400},
        {"nome com espaço de largura zero (U+200B)", campos("An\u200Ba", "1", "1"), 400},
        {"nome com junção de largura zero (U+200D)", campos("A\u200Dna", "1", "1"), 400},
        {"nome com junção de palavras (U+2060)", campos("A\u2060na", "1", "1"), 400},
        {"nome com BOM (U+FEFF)", campos("\uFEFFAna", "1", "1"), 400},
        {"nome com separador de linha (U+2028)", campos("Ana\u2028Bia", "1", "1"), 400},
        {"nome com separador de parágrafo (U+2029)", campos("Ana\u2029Bia", "1", "1"), 400},
        {"nome com hífen invisível (U+00AD)", campos("A\u00ADna", "1", "1"), 400},
        {"json com sobreposição de direção", ranking(R"({"nome": "Ana\u202E", "pontos": 1, "onda": 1})"), 400},
        {"pontos fracionários", campos("A", "12.5", "1"), 400},
        {"pontos com letras", campos("A", "12a", "1"), 400},
        {"pontos vazios", campos("A", "", "1"), 400},
        {"pontos com espaço", campos("A", " 12", "1"), 400},
        {"pontos em notação científica", campos("A", "1e3", "1"), 400},
        {"pontos negativos", campos("A", "-1", "1"), 400},
        {"pontos acima do máximo", campos("A", "1000000001", "1"), 400},
        {"pontos com 30 dígitos", campos("A", "123456789012345678901234567890", "1"), 400},
        {"onda acima do máximo", campos("A", "1", "1000001"), 400},
        {"onda negativa", campos("A", "1", "-5"), 400},
    };
    size_t aceitas = 0;
    int origem = 0;
    for (const auto& caso : casos) {
        // Cada caso de um endereço: o ranking guarda só 5 de cada um.
        RespostaRecebida r = post(caso.corpo, "127.0.3." + std::to_string(++origem));
        EXPECT_EQ(r.status, caso.status) << caso.descricao << ": " << r.corpo;
        json j = json::parse(r.corpo, nullptr, false);
        // Must stop the test here, since indexing by key a json that is neither object nor null
        // throws.
        ASSERT_TRUE(j.is_object()) << caso.descricao << ": " << r.corpo;
        if (caso.status == 200) {
            ++aceitas;
            EXPECT_EQ(j["status"], "sucesso") << caso.descricao;
        } else {
            EXPECT_EQ(j["status"], "erro") << caso.descricao;
            EXPECT_TRUE(j["mensagem"].is_string() && !j["mensagem"].get<std::string>().empty()) << caso.descricao;
            // O jogo julga "sucesso" em qualquer parte do corpo: a recusa não pode conter a palavra.
            EXPECT_EQ(r.corpo.find("sucesso"), std::string::npos) << caso.descricao;
        }
    }
    json j = lista();
    // Equality shows that no refused entry was stored. It works while the accepted rows, now
    // seven, stay below the 50 that a list can show.
    EXPECT_EQ(j.size(), aceitas);
    EXPECT_EQ(j[0], entrada("Max", 1000000000, 1000000));
    bool tem40 = false;
    // Searched by name because its place is not the point: it ties with "R" at 1 point and wave 1.
    // Comparing the whole string also shows that the name was not cut.
    for (const auto& e : j) tem40 = tem40 || e["nome"] == nome40;
    EXPECT_TRUE(tem40);
}

TEST_F(SiteTeste, NomesComCaraDeSqlFicamComoVieram) {
    const std::vector<std::string> nomes = {
        "Robert'); DROP TABLE pontuacoes;--",
        "' OR '1'='1",
        "\"; DELETE FROM pontuacoes; --",
        "%' UNION SELECT 1,2,3 --",
    };
    // The scores fall from 400 to 100 in the order of the vector, so position i in the list must
    // hold nomes[i]. The JSON entry has 1 point and comes last.
    long pontos = 400;
    for (const auto& nome : nomes) {
        EXPECT_EQ(post_campos(nome, std::to_string(pontos), "1").status, 200) << nome;
        pontos -= 100;
    }
    EXPECT_EQ(post_json(entrada("x'); DROP TABLE pontuacoes;--", 1, 1)).status, 200);
    json j = lista();
    // All five rows must still be there, since a name executed as SQL could have removed some. It
    // is fatal because the indexes below depend on the size.
    ASSERT_EQ(j.size(), nomes.size() + 1);
    for (size_t i = 0; i < nomes.size(); ++i) EXPECT_EQ(j[i]["nome"], nomes[i]);
    EXPECT_EQ(j[nomes.size()]["nome"], "x'); DROP TABLE pontuacoes;--");
}

TEST_F(SiteTeste, ServeSoOsTresArquivosDoJogo) {
    struct Arquivo {
        const char* nome;
        std::string conteudo;
        const char* tipo;
    };
    // The length is explicit because the literal holds zero bytes; without it the string would end
    // after four.
    std::string zip_falso("PK\x03\x04\0\0\xFF\x01", 8);
    // Multiplying by 7 and keeping the low byte goes through all 256 values, so zeros and line
    // breaks must also survive the transfer. The file ends up with 20008 bytes.
    for (int i = 0; i < 20000; ++i) zip_falso += static_cast<char>(i * 7);
    const Arquivo arquivos_jogo[] = {
        {"ver.txt", "1.2.3", "text/plain; charset=utf-8"},
        {"brejaval.zip", zip_falso, "application/zip"},
        {"brejaval.zip.sig", std::string(64, '\x5A'), "application/octet-stream"},
    };
    for (const auto& a : arquivos_jogo) {
        // Asked before the files exist: a missing file is a 404. They are then written with the
        // server running and must be served without a restart.
        EXPECT_EQ(get(std::string("/brejaval/") + a.nome).status, 404) << a.nome;
    }
    for (const auto& a : arquivos_jogo) gravar_arquivo(arquivos() / a.nome, a.conteudo);
    for (const auto& a : arquivos_jogo) {
        RespostaRecebida r = get(std::string("/brejaval/") + a.nome);
        EXPECT_EQ(r.status, 200) << a.nome;
        EXPECT_EQ(r.corpo, a.conteudo) << a.nome;
        EXPECT_EQ(r.cabecalhos["content-type"], a.tipo) << a.nome;
        EXPECT_EQ(r.cabecalhos["content-length"], std::to_string(a.conteudo.size())) << a.nome;
    }

    // Segredos ao lado e acima da pasta servida: nenhum caminho chega neles.
    gravar_arquivo(arquivos() / "segredo.txt", "dentro");
    gravar_arquivo(pasta->caminho / "segredo.txt", "fora");
    fs::create_directories(arquivos() / "sub");
    // Has an allowed name but sits in a subfolder, so matching on the last part of the path would
    // serve it by mistake.
    gravar_arquivo(arquivos() / "sub" / "ver.txt", "9.9.9");
    const char* proibidos[] = {
        "/brejaval/segredo.txt",
        "/brejaval/../segredo.txt",
        "/brejaval/../brejaval/ver.txt",
        "/brejaval/%2e%2e/segredo.txt",
        "/brejaval/..%2fsegredo.txt",
        "/brejaval/ver.txt/../segredo.txt",
        "/brejaval/ver.txt%00.png",
        "/brejaval//ver.txt",
        "/brejaval/./ver.txt",
        "/brejaval/sub/ver.txt",
        "/brejaval/VER.TXT",
        "/brejaval/ranking.db",
        "/segredo.txt",
        "/ver.txt",
        "/",
        "/brejaval/",
        "/brejaval",
        "/brejaval/login/api_login.php",
    };
    // The paths must leave the client as written. By default curl resolves dot segments itself,
    // and /brejaval/../brejaval/ver.txt would arrive as the valid address of a served file. The
    // 404 for that row also shows that the server does not normalise paths.
    for (const char* caminho : proibidos) {
        RespostaRecebida r = get(caminho);
        EXPECT_EQ(r.status, 404) << caminho;
        EXPECT_EQ(r.corpo.find("dentro"), std::string::npos) << caminho;
        EXPECT_EQ(r.corpo.find("fora"), std::string::npos) << caminho;
    }
    // POST só no ranking.
    EXPECT_EQ(requisitar({url("/brejaval/ver.txt"), true, "a=b", {}, site.porta}).status, 404);
    // This address answers a GET with the list, yet a score can be posted only to ranking.php.
    EXPECT_EQ(requisitar({url("/brejaval/ranking.json"), true, "a=b", {}, site.porta}).status, 404);
}

TEST_F(SiteTeste, CertificadoSemConfiancaERecusado) {
    // Um cliente que só confia na CA intrusa recusa o site verdadeiro.
    RespostaRecebida r = requisitar({url("/brejaval/ranking.json?v=1"), false, "", pasta_pki() / "intruso_ca.pem", site.porta});
    EXPECT_EQ(r.codigo_curl, CURLE_PEER_FAILED_VERIFICATION);
    // The connection ends during the TLS handshake, before any HTTP answer, so there is no status
    // to read.
    EXPECT_EQ(r.status, 0);

    // E um site com o certificado da intrusa é recusado por quem confia na CA de teste.
    ProcessoSite intruso;
    // Runs beside the fixture's server, on the same database and folder; port 0 keeps the two from
    // competing for an address.
    ASSERT_TRUE(subir(intruso, "intruso"));
    RespostaRecebida ri = requisitar({"https://www.localhost:" + std::to_string(intruso.porta) + "/brejaval/ranking.json?v=1",
                              false, "", {}, intruso.porta});
    EXPECT_EQ(ri.codigo_curl, CURLE_PEER_FAILED_VERIFICATION);
    // TearDown knows only site, so this second process has to be stopped here.
    EXPECT_EQ(parar_site(intruso, SIGTERM), 0);
}

TEST_F(SiteTeste, RegistraCadaRequisicaoSemCorpo) {
    ASSERT_EQ(post_campos("NomeQueNaoVaiAoLog", "1", "1").status, 200);
    ASSERT_EQ(post(formulario({{"ranking", R"({"nome": "OutroNomeOculto", "pontos": 1, "onda": 1})"}})).status, 200);
    ASSERT_EQ(post_campos("", "1", "1").status, 400);
    ASSERT_EQ(get("/brejaval/ranking.json?v=42").status, 200);
    ASSERT_EQ(get("/brejaval/nada%0Aforjado%20200").status, 404);
    // The log is read after the process has ended, so that lines still waiting to be written are
    // not missed.
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    std::string log = ler_arquivo(site.arquivo_log);
    // The line break in the searched text pins the status to the end of the line, with nothing
    // recorded after it.
    EXPECT_NE(log.find("POST /brejaval/ranking.php 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /brejaval/ranking.php 400\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /brejaval/ranking.json 200\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("NomeQueNaoVaiAoLog"), std::string::npos) << log;
    EXPECT_EQ(log.find("OutroNomeOculto"), std::string::npos) << log;
    EXPECT_EQ(log.find("v=42"), std::string::npos) << log;
    // Um caminho com quebra de linha não forja uma linha nova no log.
    EXPECT_EQ(log.find("\nforjado"), std::string::npos) << log;
    // %0A is recorded as "?" and %20 as a space, so the 200 here belongs to the path and the real
    // status is the 404 that closes the line.
    EXPECT_NE(log.find("GET /brejaval/nada?forjado 200 404\n"), std::string::npos) << log;
}

struct CasoParada {
    int sinal;
    bool http;
};

TEST(SiteProcesso, ParaLimpoComSigtermESigint) {
    // Crosses both signals with both protocols, because the server must leave cleanly in any of
    // the four combinations.
    const CasoParada casos[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}, {SIGINT, true}};
    // The four runs share one database, so each start after the first opens a file left behind by
    // a server stopped by signal.
    PastaTemporaria pasta("site_parada");
    int n = 0;
    for (const auto& caso : casos) {
        std::vector<std::string> args = {"--porta", "0", "--banco", (pasta.caminho / "r.db").string(), "--arquivos",
                                         pasta.caminho.string()};
        if (caso.http) {
            args.push_back("--http");
        } else {
            args.insert(args.end(), {"--cert", (pasta_pki() / "servidor.pem").string(), "--chave",
                                     (pasta_pki() / "servidor.key").string()});
        }
        ProcessoSite site;
        ASSERT_TRUE(iniciar_site(site, args, pasta.caminho / ("log" + std::to_string(++n))));
        std::string esquema = caso.http ? "http" : "https";
        // The announced address must carry the port actually obtained, not the 0 that was asked
        // for.
        EXPECT_EQ(site.linha, "Servidor ouvindo em " + esquema + "://127.0.0.1:" + std::to_string(site.porta) + "/");
        RespostaRecebida r = requisitar({esquema + "://127.0.0.1:" + std::to_string(site.porta) + "/brejaval/ranking.php",
                                 false, "", {}, 0});
        EXPECT_EQ(r.status, 200) << esquema;
        // Code 0 means that the process handled the signal and finished by itself, instead of
        // being killed by it.
        EXPECT_EQ(parar_site(site, caso.sinal), 0) << esquema << " sinal " << caso.sinal;
    }
}

TEST(SiteProcesso, OpcoesInvalidasNaoSobem) {
    PastaTemporaria pasta("site_opcoes");
    const std::string db = (pasta.caminho / "r.db").string();
    const std::string dir = pasta.caminho.string();
    const std::string cert = (pasta_pki() / "servidor.pem").string();
    const std::string chave = (pasta_pki() / "servidor.key").string();
    struct Caso {
        const char* descricao;
        std::vector<std::string> args;
        int codigo;
    };
    // Code 2 is for a command line that is wrong in itself; code 1 is for a well-formed line whose
    // certificate, key or database cannot be used. Apart from the fault under test the rows are
    // complete, so that no other error can explain the code. Where a value is missing, the option
    // comes last, with nothing after it to be taken as the value.
    const std::vector<Caso> casos = {
        {"https sem certificado", {"--porta", "0", "--banco", db, "--arquivos", dir}, 2},
        {"http com certificado", {"--porta", "0", "--banco", db, "--arquivos", dir, "--http", "--cert", cert, "--chave", chave}, 2},
        {"porta fora do intervalo", {"--porta", "70000", "--banco", db, "--arquivos", dir, "--http"}, 2},
        {"porta com letras", {"--porta", "80a", "--banco", db, "--arquivos", dir, "--http"}, 2},
        {"sem banco", {"--porta", "0", "--arquivos", dir, "--http"}, 2},
        {"opção desconhecida", {"--porta", "0", "--banco", db, "--arquivos", dir, "--http", "--senha", "x"}, 2},
        {"valor faltando", {"--porta", "0", "--banco", db, "--arquivos", dir, "--http", "--endereco"}, 2},
        {"tabela de limites sem registro", {"--porta", "0", "--banco", db, "--arquivos", dir, "--http", "--registros-limite", "0"}, 2},
        {"rajada que não é número", {"--porta", "0", "--banco", db, "--arquivos", dir, "--http", "--rajada-pontuacoes", "3x"}, 2},
        {"guardadas sem valor", {"--porta", "0", "--banco", db, "--arquivos", dir, "--http", "--pontuacoes-guardadas"}, 2},
        {"certificado inexistente", {"--porta", "0", "--banco", db, "--arquivos", dir, "--cert", dir + "/nao.pem", "--chave", chave}, 1},
        {"chave que não é a do certificado", {"--porta", "0", "--banco", db, "--arquivos", dir, "--cert", cert, "--chave", (pasta_pki() / "intruso.key").string()}, 1},
        {"banco numa pasta que não existe", {"--porta", "0", "--banco", dir + "/nao/existe/r.db", "--arquivos", dir, "--http"}, 1},
    };
    for (const auto& caso : casos) {
        std::vector<std::string> args{binario_site()};
        args.insert(args.end(), caso.args.begin(), caso.args.end());
        ResultadoComando r = executar(args);
        EXPECT_EQ(r.codigo, caso.codigo) << caso.descricao << ": " << r.erros;
        // A refused start leaves standard output empty and gives its reason on stderr.
        EXPECT_EQ(r.saida, "") << caso.descricao;
        EXPECT_FALSE(r.erros.empty()) << caso.descricao;
    }
}

// Os três comandos do site leem a linha do mesmo jeito: --help mostra o uso e
// sai com 0; uma opção desconhecida dá o erro e o uso no stderr e sai com 2.
TEST(SiteProcesso, AjudaEOpcaoDesconhecidaNosTresComandos) {
    struct Caso {
        std::string binario;
        std::vector<std::string> args;
        int codigo;
        std::string saida_comeca;  // vazio: nada na saída padrão
        std::string erro_contem;   // vazio: nada no stderr
    };
    const std::string uso_site = "Uso: brejaval_site --porta N";
    // --help wins even over an incomplete line: the second row has no --banco and still exits with
    // 0. Likewise --senha is reported as unknown although the database and certificate are missing
    // too.
    const std::vector<Caso> casos = {
        {binario_site(), {"--help"}, 0, uso_site, ""},
        {binario_site(), {"--porta", "0", "--http", "--help"}, 0, uso_site, ""},
        {binario_site(), {"--porta", "0", "--senha", "x"}, 2, "", "Opção desconhecida: --senha\n" + uso_site},
        {binario_contas(), {"--help"}, 0, "Uso:\n  brejaval_contas criar", ""},
        {binario_contas(), {"creditar", "--help"}, 0, "Uso:\n  brejaval_contas criar", ""},
        {binario_contas(), {"creditar", "--email", "a@b.c", "--nome", "A"}, 2, "", "Opção desconhecida: --nome\nUso:"},
        {binario_publicar(), {"--help"}, 0, "Uso:\n  brejaval_publicar gerar-chaves", ""},
        {binario_publicar(), {"publicar", "--help"}, 0, "Uso:\n  brejaval_publicar gerar-chaves", ""},
        {binario_publicar(), {"gerar-chaves", "--chave", "k"}, 2, "", "Opção desconhecida: --chave\nUso:"},
    };
    for (const auto& caso : casos) {
        std::vector<std::string> args{caso.binario};
        args.insert(args.end(), caso.args.begin(), caso.args.end());
        // Labels failures with the command and its first argument, so args cannot be empty in any
        // row.
        const std::string descricao = fs::path(caso.binario).filename().string() + " " + caso.args.front();
        ResultadoComando r = executar(args);
        EXPECT_EQ(r.codigo, caso.codigo) << descricao << ": " << r.erros;
        if (caso.saida_comeca.empty()) {
            EXPECT_EQ(r.saida, "") << descricao;
        } else {
            // rfind limited to position 0 is a prefix test: it gives 0 if the output starts with
            // the text and npos otherwise, without fixing the rest of the help.
            EXPECT_EQ(r.saida.rfind(caso.saida_comeca, 0), 0u) << descricao << ": " << r.saida;
        }
        if (caso.erro_contem.empty()) {
            EXPECT_EQ(r.erros, "") << descricao;
        } else {
            EXPECT_NE(r.erros.find(caso.erro_contem), std::string::npos) << descricao << ": " << r.erros;
        }
    }
}

}  // namespace
