/*
 * Drives the Clube K D X login end to end against a local fake TLS server and checks what the user
 * hears, what reaches the config and the log, and what the server received. LoginKdx tests call
 * the login functions directly, after queueing server replies with responder. TelaLoginKdx tests
 * queue keyboard events first and then run the real screen loop over them. Both fixtures redirect
 * the login address to their own server, and a test that swaps the server has to renew that
 * redirect. One separate test checks how the system browser is launched.
 */
#include "core/plataforma.h"
#include "online/ambiente_online.h"
#include "online/http.h"
#include "online/apoio_clube.h"
#include "screens/kdx_login.h"
#include "screens/kdx_login_costura.h"
#include "online/servidor_falso.h"
#include "online/servidor_falso_tls.h"
#include "screens/apoio_telas.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

using apoio::AmbienteOnline;
using apoio::PedidoHttp;
using apoio::RespostaFalsa;
using apoio::ServidorFalsoTls;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// The space, @, &, ç and = each need encoding in a form body. An unescaped & or = would split the
// field, so the decoded request would no longer give this exact text.
const std::string SENHA = "S3nh@ Secreta&ç=1";
const std::string ERRO_CONEXAO = "Erro ao conectar com o Clube K D X. Verifique kdx_login.log.";

// Splits the whole log into lines. The newline that ends the last entry adds no empty element, so
// a test can compare the result with the exact list of expected entries.
std::vector<std::string> linhas_log() {
    std::vector<std::string> linhas;
    std::istringstream f(apoio::ler(ARQUIVO_LOG_KDX()));
    std::string linha;
    while (std::getline(f, linha)) linhas.push_back(linha);
    return linhas;
}

// Fixture for the login logic without a screen. The server's handler captures this and reads
// respostas, so the server has to be gone before the fixture's members are destroyed; TearDown
// sees to that.
class LoginKdx : public AmbienteOnline {
public:
    std::unique_ptr<ServidorFalsoTls> servidor;
    std::optional<costura::UrlLogin> url_login;
    std::vector<RespostaFalsa> respostas;  // uma por pedido; a última se repete

    void SetUp() override {
        AmbienteOnline::SetUp();
        servidor = std::make_unique<ServidorFalsoTls>([this](const PedidoHttp&) {
            // The test replaces respostas through responder while this handler may be answering a
            // request, so both sides take the same mutex.
            std::lock_guard<std::mutex> trava(mutex_registros);
            // front() needs at least one queued reply, so a test has to call responder before its
            // first request reaches this handler.
            RespostaFalsa r = respostas.front();
            // Keeps the last reply in the queue. With 500 and 200 queued, the first request gets
            // 500 and the later ones get 200; a single queued 401 answers all three attempts.
            if (respostas.size() > 1) respostas.erase(respostas.begin());
            return r;
        });
        // Skipping here leaves url_login empty and the test body does not run, but GoogleTest
        // still calls TearDown, which copes because resetting an empty optional does nothing.
        if (!servidor->pronto) GTEST_SKIP() << "sem a PKI de teste (BREJAVAL_CA_BUNDLE)";
        url_login.reset();
        url_login.emplace(servidor->url("/login/api_login.php"));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: first the redirect that points at the server, then the server
        // whose handler uses this fixture, then the base environment.
        url_login.reset();
        servidor.reset();
        AmbienteOnline::TearDown();
    }
    // Replaces the whole queue, so a reply left over from the previous case cannot answer the next
    // one.
    void responder(std::vector<RespostaFalsa> r) {
        std::lock_guard<std::mutex> trava(mutex_registros);
        respostas = std::move(r);
    }
};

}  // namespace

// Pins down the retry rule of _login_api: a 200 with any valid JSON ends the attempts, and another
// status is retried up to three times. The array case returns success here because the check for a
// JSON object comes later, in concluir_login. The expected pauses equal the failed attempts: 500
// then 200 makes two requests and one pause, while three 401 replies make three pauses.
TEST_F(LoginKdx, ApiTentaTresVezesSoEmFalhaComAsLinhasDoLog) {
    struct Caso {
        const char* nome;
        std::vector<RespostaFalsa> respostas;
        bool ok;
        size_t pedidos;
        std::vector<std::string> log;
    };
    const std::string url = servidor->url("/login/api_login.php");
    const std::vector<Caso> casos = {
        {"sucesso na primeira",
         {RespostaFalsa(200, R"({"status": "sucesso", "nome": "Ana"})")},
         true,
         1,
         {"Tentativa 1 de login para ana@brejo.com", "Status HTTP: 200 | Resposta: 36 bytes"}},
        {"array encerra as tentativas",
         {RespostaFalsa(200, "[1, 2]")},
         true,
         1,
         {"Tentativa 1 de login para ana@brejo.com", "Status HTTP: 200 | Resposta: 6 bytes"}},
        {"500 e depois JSON",
         {RespostaFalsa(500, "pane"), RespostaFalsa(200, R"({"status": "erro"})")},
         true,
         2,
         {"Tentativa 1 de login para ana@brejo.com", "Status HTTP: 500 | Resposta: 4 bytes",
          "Falha na tentativa 1: status HTTP 500", "Tentativa 2 de login para ana@brejo.com",
          "Status HTTP: 200 | Resposta: 18 bytes"}},
        {"401 com JSON três vezes",
         {RespostaFalsa(401, R"({"status": "erro", "mensagem": "Senha errada"})")},
         false,
         3,
         {"Tentativa 1 de login para ana@brejo.com",
          "Status HTTP: 401 | Resposta: 46 bytes",
          "Falha na tentativa 1: status HTTP 401", "Tentativa 2 de login para ana@brejo.com",
          "Status HTTP: 401 | Resposta: 46 bytes",
          "Falha na tentativa 2: status HTTP 401", "Tentativa 3 de login para ana@brejo.com",
          "Status HTTP: 401 | Resposta: 46 bytes",
          "Falha na tentativa 3: status HTTP 401"}},
    };
    // The server's request list grows across the cases, so each case looks only at what lies past
    // this index. The cases make 1, 1, 2 and 3 requests, so the last one starts at index 4.
    size_t ja_feitos = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The log is compared in full below, so entries from the previous case have to go first;
        // pausas is cleared for the same reason.
        fs::remove(ARQUIVO_LOG_KDX());
        pausas.clear();
        responder(c.respostas);
        Resultado<kdx::ordered_json> r = kdx::_login_api("ana@brejo.com", SENHA);
        EXPECT_EQ(static_cast<bool>(r), c.ok) << r.erro;
        EXPECT_EQ(linhas_log(), c.log);
        auto pedidos = servidor->pedidos();
        // A fatal check, because a wrong count would make the per-request checks below cover the
        // wrong range.
        ASSERT_EQ(pedidos.size() - ja_feitos, c.pedidos);
        // Uma pausa de 1,5 s depois de cada falha, também depois da terceira.
        EXPECT_EQ(pausas, std::vector<uint32_t>(c.pedidos - (c.ok ? 1 : 0), 1500));
        for (size_t i = ja_feitos; i < pedidos.size(); ++i) {
            const PedidoHttp& p = pedidos[i];
            EXPECT_EQ(p.metodo, "POST");
            EXPECT_EQ(p.caminho, "/login/api_login.php");
            // Compares the decoded pairs in order, which proves that the e-mail comes first and
            // that the & and = inside the password did not break the form.
            EXPECT_EQ(apoio::decodificar_formulario(p.corpo),
                      (std::vector<std::pair<std::string, std::string>>{{"email", "ana@brejo.com"}, {"senha", SENHA}}));
            EXPECT_EQ(p.cabecalhos.at("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Brejaval/1.0");
            EXPECT_EQ(p.cabecalhos.at("content-type"), "application/x-www-form-urlencoded");
            EXPECT_EQ(p.cabecalhos.at("connection"), "close");
        }
        ja_feitos = pedidos.size();
    }
}

// Shows when the password is replaced by *** in a spoken message. A letter touching it blocks the
// match, so "nha" stays inside "Senha" and "ção" inside "ação", while a space, comma or full stop
// allows it. A password that itself begins and ends in a symbol, such as "@1@", is hidden even
// between letters. The form-encoded spelling counts too: "a b" is found as "a+b".
TEST_F(LoginKdx, SenhaSomeSoComoPalavraInteiraNaMensagemFalada) {
    struct Caso {
        std::string senha;
        std::string mensagem;
        std::string falado;
    };
    const std::vector<Caso> casos = {
        {"e", "Senha incorreta para e", "Senha incorreta para ***"},
        {"nha", "Senha incorreta", "Senha incorreta"},
        {"abc", "abcdef não é abc.", "abcdef não é ***."},
        {"ção", "A ação não é ção", "A ação não é ***"},
        {"abc", "abc abc,abc", "*** ***,***"},
        {"@1@", "x@1@y", "x***y"},
        {"a b", "senha=a+b recusada", "senha=*** recusada"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.senha + " em " + c.mensagem);
        fala->falas.clear();
        // Status 200 with "erro" makes concluir_login speak the server's message after one
        // attempt. An error status would give the fixed connection message instead, and there
        // would be nothing to mask.
        responder({RespostaFalsa(200, ordered_json({{"status", "erro"}, {"mensagem", c.mensagem}}).dump())});
        kdx::concluir_login("ana@brejo.com", c.senha);
        // Looks at the last speech because the connecting notice is spoken before it.
        EXPECT_EQ(fala->textos().back(), c.falado);
    }
}

// Fixes what each kind of reply stores and says. The saved e-mail is the typed one, not the
// "outro@x" the server sent, and values keep their JSON type: the id 7 stays a number and the
// balance "12" stays a string. The status must match "sucesso" exactly, case included. A refusal
// sent with 200 speaks its own message, while a 401 ends in the connection error even though its
// body has one.
TEST_F(LoginKdx, RespostaDoLoginGuardadaComoVeioOuExplicada) {
    struct Caso {
        const char* nome;
        RespostaFalsa resposta;
        std::string fala;
        ordered_json sessao;  // nulo: nada guardado
        std::string jogador;
        // An empty text means the last log line is not checked for that case.
        std::string ultima_linha_log;
    };
    const std::vector<Caso> casos = {
        {"sucesso completo",
         RespostaFalsa(200, R"({"status": "sucesso", "id": "a-17", "nome": "Ana Brejo", "email": "outro@x",
                                "moedas_kdx": 40, "moedas_vrt": "12"})"),
         "Login concluído com sucesso. Bem-vindo Ana Brejo. Você tem 40 moedas K D X e 12 moedas V R T.",
         ordered_json({{"kdx_logado", true}, {"kdx_id", "a-17"}, {"kdx_nome", "Ana Brejo"},
                       {"kdx_email", "ana@brejo.com"}, {"kdx_moedas", 40}, {"kdx_vrt_coins", "12"}}),
         "Ana Brejo",
         ""},
        {"sucesso sem nome nem saldos",
         RespostaFalsa(200, R"({"status": "sucesso", "id": 7})"),
         "Login concluído com sucesso. Bem-vindo jogador. Você tem 0 moedas K D X e 0 moedas V R T.",
         ordered_json({{"kdx_logado", true}, {"kdx_id", 7}, {"kdx_nome", ""}, {"kdx_email", "ana@brejo.com"},
                       {"kdx_moedas", 0}, {"kdx_vrt_coins", 0}}),
         "Herói",
         ""},
        {"Sucesso com maiúscula não é sucesso",
         RespostaFalsa(200, R"({"status": "Sucesso", "mensagem": "Conta bloqueada."})"),
         "Conta bloqueada.", nullptr, "Herói", ""},
        {"recusa sem mensagem",
         RespostaFalsa(200, R"({"status": "erro"})"),
         "Não foi possível entrar.", nullptr, "Herói", ""},
        {"recusa com mensagem vazia",
         RespostaFalsa(200, R"({"status": "erro", "mensagem": " "})"),
         "Não foi possível entrar.", nullptr, "Herói", ""},
        {"401 com JSON não fala a mensagem",
         RespostaFalsa(401, R"({"status": "erro", "mensagem": "Senha errada"})"),
         ERRO_CONEXAO, nullptr, "Herói", "Erro final de login: status HTTP 401"},
        {"array",
         RespostaFalsa(200, R"([{"status": "sucesso"}])"),
         ERRO_CONEXAO, nullptr, "Herói", "Erro final de login: a resposta não é um objeto JSON"},
        {"corpo que não é JSON",
         RespostaFalsa(200, "<html>manutenção</html>"),
         ERRO_CONEXAO, nullptr, "Herói", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears the settings in memory and then the file, since a session stored by an earlier
        // case would make a refused login look as if it had saved something.
        restaurar_padroes();
        fs::remove(ARQUIVO_CONFIG());
        fs::remove(ARQUIVO_LOG_KDX());
        fala->falas.clear();
        responder({c.resposta});
        // The blanks and the tab around the address must be trimmed: both the saved kdx_email and
        // the first log line are expected without them.
        kdx::concluir_login("  ana@brejo.com \t", SENHA);
        EXPECT_EQ(fala->textos(), (std::vector<std::string>{"Conectando ao Clube K D X.", c.fala}));
        EXPECT_EQ(config.ler_texto("player_name", ""), c.jogador);
        // A null session stands for a refused or failed login. None of the session keys may exist,
        // and the config file must not have been created at all.
        if (c.sessao.is_null()) {
            for (const auto& chave : kdx::CHAVES_SESSAO_KDX) EXPECT_FALSE(config.tem(chave)) << chave;
            EXPECT_FALSE(fs::exists(ARQUIVO_CONFIG()));
        } else {
            // Reads the file back from disk, so a value set in memory but not written would be
            // caught.
            ordered_json gravado = ler_json(ARQUIVO_CONFIG());
            for (const auto& [chave, valor] : c.sessao.items()) {
                EXPECT_EQ(config.ler(chave), valor) << chave;
                EXPECT_EQ(gravado[chave], valor) << chave;
            }
            EXPECT_EQ(gravado["player_name"], c.jogador);
        }
        auto log = linhas_log();
        if (!c.ultima_linha_log.empty()) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), c.ultima_linha_log);
        }
        // Holds for each case, including the successful ones, because the attempt is logged before
        // its result is known.
        EXPECT_EQ(log.front(), "Tentativa 1 de login para ana@brejo.com");
    }
}

// Runs an echoing refusal, a plain HTTP address and a real login with logout in the same
// environment, so the search at the end covers the files, console and speech left by all three.
TEST_F(LoginKdx, SenhaNuncaVaiParaHttpNemParaArquivoConsoleOuFala) {
    // Um servidor que devolve o formulário recebido na resposta e na mensagem.
    servidor = std::make_unique<ServidorFalsoTls>([](const PedidoHttp& p) {
        // Index 1 is the password, since the form carries the e-mail first. The reply repeats it
        // decoded in the message and encoded in "eco", so both spellings come back to the client.
        auto campos = apoio::decodificar_formulario(p.corpo);
        ordered_json r = {{"status", "erro"}, {"mensagem", "Recebi " + campos.at(1).second}, {"eco", p.corpo}};
        return RespostaFalsa(200, r.dump());
    });
    ASSERT_TRUE(servidor->pronto);
    // The redirect was built with the address of the server just replaced, so it has to be made
    // again for the new one.
    url_login.reset();
    url_login.emplace(servidor->url("/login/api_login.php"));
    kdx::concluir_login("ana@brejo.com", SENHA);
    // A refusal with status 200 is a final answer, so there is one request and no retry.
    ASSERT_EQ(servidor->pedidos().size(), 1u);
    EXPECT_EQ(fala->textos().back(), "Recebi ***");

    // Endereço http:// nunca recebe o pedido.
    apoio::ServidorFalso claro([](const PedidoHttp&) { return RespostaFalsa(200, R"({"status": "sucesso"})"); });
    url_login.reset();
    url_login.emplace(claro.url("/login/api_login.php"));
    kdx::concluir_login("ana@brejo.com", SENHA);
    // This server would answer with success, so a request that slipped through would also show up
    // as kdx_logado in the config.
    EXPECT_TRUE(claro.pedidos().empty());
    EXPECT_EQ(fala->textos().back(), ERRO_CONEXAO);
    EXPECT_FALSE(config.tem("kdx_logado"));

    // Um login de verdade, depois a saída da conta.
    servidor = std::make_unique<ServidorFalsoTls>(
        [](const PedidoHttp&) { return RespostaFalsa(200, R"({"status": "sucesso", "nome": "Ana", "moedas_vrt": 3})"); });
    url_login.reset();
    url_login.emplace(servidor->url("/login/api_login.php"));
    kdx::concluir_login("ana@brejo.com", SENHA);
    EXPECT_TRUE(config.ler_bool("kdx_logado", false));
    kdx::_logout_kdx();

    auto log = apoio::ler(ARQUIVO_LOG_KDX());
    // The refusal of a plain address goes through the same retry path as a network failure, hence
    // the entry for attempt 3.
    EXPECT_NE(log.find("Falha na tentativa 3: o login só é enviado por HTTPS: http://"), std::string::npos) << log;
    EXPECT_EQ(log.find("Recebi"), std::string::npos) << log;
    // Searches for the full password and also for its first characters, raw and percent-encoded,
    // so a truncated or encoded copy is caught as well.
    for (const std::string& forma : {SENHA, std::string("S3nh%40"), std::string("S3nh@")}) {
        EXPECT_EQ(apoio::arquivos_com(pasta.caminho, forma), std::vector<fs::path>{}) << forma;
        for (const auto& l : console_linhas) EXPECT_EQ(l.find(forma), std::string::npos) << l;
        for (const auto& f : fala->textos()) EXPECT_EQ(f.find(forma), std::string::npos) << f;
    }
}

namespace {

// Cada caractere como \uXXXX (UTF-16, com pares substitutos), como um
// servidor pode escrever qualquer texto em JSON.
std::string json_todo_escapado(const std::string& texto) {
    std::u16string u;
    for (std::size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. For á, C3 A1 gives 3, then (3 << 6) | 0x21 = 0xE1.
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(texto[i + static_cast<std::size_t>(k)]) & 0x3F);
        if (cp >= 0x10000) {
            // Code points past 0xFFFF need a surrogate pair. For the duck, U+1F986 minus 0x10000
            // is 0xF986; its upper part 0x3E gives D83E and its low ten bits 0x186 give DD86.
            u.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            u.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            u.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(n);
    }
    std::string saida;
    for (char16_t c : u) {
        // Six characters plus the terminator take seven bytes, so a unit of up to FFFF fits.
        char bloco[8];
        std::snprintf(bloco, sizeof bloco, "\\u%04x", static_cast<unsigned>(c));
        saida += bloco;
    }
    return saida;
}

}  // namespace

// Um servidor que ecoa a senha dentro do JSON da resposta, escapada de
// várias formas, com status de sucesso, de recusa e num JSON quebrado: o
// log guarda o status e o tamanho do corpo, e a senha não aparece nele de
// forma nenhuma.
TEST_F(LoginKdx, LogNuncaGuardaASenhaEcoadaEmJson) {
    // The quote, backslash, slash, accents, space and emoji are written differently by the various
    // encoders, so each spelling below is a distinct text to search for.
    const std::string senha = "Zq7\"W\\á/ç 🦆";
    const std::string padrao = ordered_json(senha).dump();                   // "Zq7\"W\\á/ç 🦆"
    const std::string ascii = ordered_json(senha).dump(-1, ' ', true);       // \u00e1, \ud83e\udd86
    const std::string todo_escapado = json_todo_escapado(senha);             // \u005a\u0071...
    // Drops the surrounding quotes so that the search also finds the password embedded in a longer
    // string.
    auto sem_aspas = [](const std::string& t) { return t.substr(1, t.size() - 2); };
    // The form encoder returns "s=" followed by the value; substr(2) leaves just the encoded
    // password.
    const std::string formas[] = {senha, sem_aspas(padrao), sem_aspas(ascii), todo_escapado,
                                  codificar_formulario({{"s", senha}}).substr(2)};
    struct Caso {
        const char* nome;
        int status;
        std::string corpo;
    };
    // The 401 and the broken JSON are failures that get retried, while the refusal and the success
    // end at once, so the echo passes through both paths. The broken body lacks the closing quote
    // and brace.
    const Caso casos[] = {
        {"recusa com eco escapado", 200, R"({"status": "erro", "mensagem": "não", "eco": )" + ascii + "}"},
        {"401 com eco todo escapado", 401, R"({"status": "erro", "eco": ")" + todo_escapado + "\"}"},
        {"JSON quebrado no meio do eco", 200, R"({"status": "erro", "eco": )" + ascii.substr(0, ascii.size() - 1)},
        {"sucesso com eco", 200, R"({"status": "sucesso", "nome": "Ana", "eco": )" + padrao + "}"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove(ARQUIVO_LOG_KDX());
        responder({RespostaFalsa(c.status, c.corpo)});
        kdx::concluir_login("ana@brejo.com", senha);
        const std::string log = apoio::ler(ARQUIVO_LOG_KDX());
        // The size is that of the raw body in bytes, and the newline in the searched text proves
        // that nothing of the body follows it on that line.
        EXPECT_NE(log.find("Status HTTP: " + std::to_string(c.status) + " | Resposta: " +
                           std::to_string(c.corpo.size()) + " bytes\n"),
                  std::string::npos)
            << log;
        for (const std::string& forma : formas) EXPECT_EQ(log.find(forma), std::string::npos) << forma << "\n" << log;
        // Nem um pedaço: o começo da senha, cru ou todo escapado.
        EXPECT_EQ(log.find("Zq7"), std::string::npos) << log;
        // Twelve characters are two complete escapes, here the ones for Z and q.
        EXPECT_EQ(log.find(todo_escapado.substr(0, 12)), std::string::npos) << log;
    }
    // Looks through the whole test folder after the last case, which logged in successfully and
    // stored a session, so the saved config is searched too.
    EXPECT_EQ(apoio::arquivos_com(pasta.caminho, "Zq7"), std::vector<fs::path>{});
}

// Logging out removes the session keys both in memory and on disk, and leaves the player's name
// and the shop items alone. The second call finds kdx_logado gone and just says that no account is
// connected.
TEST_F(LoginKdx, SairDaContaTiraAsSeisChavesEMantemNomeEItens) {
    config.definir("player_name", "Ana");
    for (const auto& chave : kdx::CHAVES_SESSAO_KDX) config.definir(chave, chave == "kdx_logado" ? ordered_json(true) : ordered_json(1));
    config.definir("loja_patos_itens", ordered_json::array({"pena_bronze"}));
    config.definir("skin_pato_equipada", "pena_bronze");
    kdx::_logout_kdx();
    kdx::_logout_kdx();
    EXPECT_EQ(fala->textos(), (std::vector<std::string>{"Conta desconectada do Clube K D X.", "Nenhuma conta conectada."}));
    ordered_json gravado = ler_json(ARQUIVO_CONFIG());
    for (const auto& chave : kdx::CHAVES_SESSAO_KDX) {
        EXPECT_FALSE(config.tem(chave)) << chave;
        EXPECT_FALSE(gravado.contains(chave)) << chave;
    }
    EXPECT_EQ(gravado["player_name"], "Ana");
    EXPECT_EQ(gravado["skin_pato_equipada"], "pena_bronze");
    EXPECT_EQ(gravado["loja_patos_itens"], ordered_json::array({"pena_bronze"}));
}

// Follows the status through three states: no account, an account without details, and a complete
// one. A missing name becomes "desconhecido" and missing balances become 0, while 2.5 is spoken
// without rounding. The drawn line shows the name but not the balances.
TEST_F(LoginKdx, StatusDaContaFaladoEDesenhado) {
    kdx::_falar_status_login();
    EXPECT_EQ(kdx::linha_status_kdx(), "Nenhuma conta conectada");
    config.definir("kdx_logado", true);
    kdx::_falar_status_login();
    EXPECT_EQ(kdx::linha_status_kdx(), "Conectado: desconhecido");
    config.definir("kdx_nome", "Ana");
    config.definir("kdx_moedas", 40);
    config.definir("kdx_vrt_coins", 2.5);
    kdx::_falar_status_login();
    EXPECT_EQ(kdx::linha_status_kdx(), "Conectado: Ana");
    EXPECT_EQ(fala->textos(), (std::vector<std::string>{
                                  "Nenhuma conta do Clube K D X conectada.",
                                  "Logado no Clube K D X como desconhecido. Moedas K D X 0. Moedas V R T 0.",
                                  "Logado no Clube K D X como Ana. Moedas K D X 40. Moedas V R T 2.5.",
                              }));
}

// O navegador é chamado sem shell: o endereço chega inteiro como um só argumento.
using NavegadorPadrao = AmbienteOnline;
TEST_F(NavegadorPadrao, RecebeOEnderecoSemShell) {
    const fs::path bin = pasta.caminho / "bin";
    const fs::path saida = pasta.caminho / "argumentos.txt";
    // The fake program writes its argument count and arguments to a temporary file and renames it
    // at the end, so the wait below cannot see a half-written result. It calls /bin/mv by full
    // path because PATH holds just the test's bin folder.
    escrever(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + saida.string() + ".tmp'\n/bin/mv '" +
                                   saida.string() + ".tmp' '" + saida.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    const std::string caminho_antigo = getenv("PATH") ? getenv("PATH") : "";
    // With this folder alone in PATH, the system's real xdg-open cannot be picked up.
    setenv("PATH", bin.c_str(), 1);
    // Each special piece would change under a shell: & and ; split the command, $(...) and the
    // backticks run programs, and the quotes disappear.
    const std::string url = "https://www.localhost/login?a=1&b=$(touch x);echo `id` 'q'";
    const std::string erro = abrir_navegador(url);
    // Sem xdg-open no PATH a falha volta como mensagem, sem lançar.
    setenv("PATH", (pasta.caminho / "vazia").c_str(), 1);
    const std::string erro_sem_programa = abrir_navegador(url);
    // Restored before the first assertion, because ASSERT_EQ leaves the test at once and would
    // otherwise keep the changed PATH for later tests.
    setenv("PATH", caminho_antigo.c_str(), 1);
    ASSERT_EQ(erro, "");
    EXPECT_EQ(erro_sem_programa.rfind("xdg-open: ", 0), 0u) << erro_sem_programa;
    // abrir_navegador can return before the launched program has finished, so the test waits for
    // the output file, for up to 20 seconds.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(saida) && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    // The leading 1 is the argument count, which shows that the address was not split.
    EXPECT_EQ(apoio::ler(saida), "1\n" + url + "\n");
    // This file would exist if a shell had run the $(touch x) part of the address.
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

// ---------------------------------------------------------------- a tela

namespace {

using apoio::fechar;
using apoio::tecla;
using apoio::texto;
using Falas = std::vector<std::pair<std::string, bool>>;

// Fixture for the real login screen with scripted input. Its server accepts any credentials, and
// the browser call is intercepted so that a test run opens nothing.
class TelaLoginKdx : public apoio::TelaTeste {
protected:
    std::unique_ptr<ServidorFalsoTls> servidor;
    std::optional<costura::UrlLogin> url_login;
    std::optional<costura::Navegador> navegador;
    std::vector<std::string> abertos;

    void SetUp() override {
        apoio::TelaTeste::SetUp();
        servidor = std::make_unique<ServidorFalsoTls>([](const PedidoHttp&) {
            return RespostaFalsa(200, R"({"status": "sucesso", "nome": "Ana", "moedas_kdx": 4, "moedas_vrt": 9})");
        });
        if (!servidor->pronto) GTEST_SKIP() << "sem a PKI de teste (BREJAVAL_CA_BUNDLE)";
        url_login.reset();
        url_login.emplace(servidor->url("/login/api_login.php"));
        // Records the address instead of launching a browser. With false returned, the screen
        // still announces the page as opened, and the browser test below relies on that.
        navegador.emplace([this](const std::string& url) {
            abertos.push_back(url);
            return false;
        });
    }
    void TearDown() override {
        url_login.reset();
        navegador.reset();
        servidor.reset();
        apoio::TelaTeste::TearDown();
    }
    // Call it after the events have been queued. It stays inside the screen until those events
    // close it.
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        abrir_login_kdx(tela, relogio);
    }
};

}  // namespace

// Walks through three tries: e-mail cancelled with Esc, password confirmed empty, then a full
// login. Return on the menu opens a prompt, and the next group of events is typed into it. Typed
// e-mail characters are spoken back, but each password character is just "caractere", once for é
// too although it takes two bytes.
TEST_F(TelaLoginKdx, EntradaVaziaCancelaSemEnviarELoginCompletoEntra) {
    config.definir("kdx_email", "velho@brejo.com");
    roteiro
        // E-mail cancelado com Esc.
        .quadro({tecla(SDLK_RETURN)})
        .quadro({texto("x"), tecla(SDLK_ESCAPE)})
        // E-mail digitado, senha confirmada vazia.
        .quadro({tecla(SDLK_RETURN)})
        .quadro({texto("a"), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_RETURN)})
        // Agora tudo: o e-mail salvo só é falado, o campo começa vazio.
        .quadro({tecla(SDLK_RETURN)})
        .quadro({texto("a"), texto("@"), texto("b"), tecla(SDLK_RETURN)})
        .quadro({texto("s"), texto("é"), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_ESCAPE)});
    rodar();
    const std::string pedido_email = "Digite seu e-mail K D X. Atual: velho@brejo.com";
    const std::string pedido_senha = "Digite sua senha do Clube K D X:";
    EXPECT_EQ(fala.textos(),
              (std::vector<std::string>{
                  "Login Clube K D X. Use as setas para navegar.",
                  "Entrar com email e senha",
                  pedido_email,
                  "x",
                  "Login cancelado.",
                  pedido_email,
                  "a",
                  pedido_senha,
                  "Login cancelado.",
                  pedido_email,
                  "a",
                  "@",
                  "b",
                  pedido_senha,
                  "caractere",
                  "caractere",
                  "Conectando ao Clube K D X.",
                  "Login concluído com sucesso. Bem-vindo Ana. Você tem 4 moedas K D X e 9 moedas V R T.",
                  "Ouvir status da conta",
                  "Logado no Clube K D X como Ana. Moedas K D X 4. Moedas V R T 9.",
                  "Voltando ao menu principal.",
              }));
    auto pedidos = servidor->pedidos();
    // The two cancelled tries must not have sent anything, so the single request belongs to the
    // complete login.
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(apoio::decodificar_formulario(pedidos[0].corpo),
              (std::vector<std::pair<std::string, std::string>>{{"email", "a@b"}, {"senha", "sé"}}));
    // A successful login replaces the saved address with the typed one and takes the player's name
    // from the server's reply.
    EXPECT_EQ(config.ler_texto("kdx_email", ""), "a@b");
    EXPECT_EQ(config.ler_texto("player_name", ""), "Ana");
}

// Two steps down reach the browser item, one more reaches the logout and the last reaches
// "Voltar". The second Return on the logout finds no account left. Leaving through "Voltar" says
// nothing more, unlike Esc, which speaks a farewell. The boolean beside each text is compared as
// well; it is false for the item read right after the title.
TEST_F(TelaLoginKdx, NavegadorSairDaContaEVoltarSemPalavra) {
    config.definir("kdx_logado", true);
    roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
    rodar();
    EXPECT_EQ(fala.falas, (Falas{
                              {"Login Clube K D X. Use as setas para navegar.", true},
                              {"Entrar com email e senha", false},
                              {"Ouvir status da conta", true},
                              {"Abrir login no navegador", true},
                              {"Página de login aberta no navegador padrão.", true},
                              {"Sair da conta", true},
                              {"Conta desconectada do Clube K D X.", true},
                              {"Nenhuma conta conectada.", true},
                              {"Voltar", true},
                          }));
    // The browser gets the site's login page, not the redirected API address, and this path sends
    // no login request from the game.
    EXPECT_EQ(abertos, std::vector<std::string>{URL_LOGIN_KDX});
    EXPECT_TRUE(servidor->pedidos().empty());
}
