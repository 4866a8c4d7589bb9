// O login do clube contra quem ataca de muitos endereços ao mesmo tempo: o
// orçamento de conferências da conta, a fila que um endereço não enche, os
// formulários de outros sites e o registro que dá para investigar.

#include "site/apoio_site.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace site_teste;
using nlohmann::json;

const std::string SENHA_ANA = "pato-Dourado 42 ção";
const std::string INCORRETOS = "E-mail ou senha incorretos.";
const std::string OCUPADO = "O servidor está ocupado. Tente novamente em instantes.";

class AtaqueLoginTeste : public ::testing::Test {
protected:
    std::unique_ptr<PastaTemporaria> pasta;
    ProcessoSite site;

    void SetUp() override {
        pasta = std::make_unique<PastaTemporaria>(std::string("ataque_login_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(pasta->caminho / "arquivos");
        gravar_arquivo(pasta->caminho / "arquivos" / "ver.txt", "1.2.3");
        for (int i = 0; i < 5; ++i) {
            const std::string email = i == 0 ? "ana@exemplo.com" : "jogador" + std::to_string(i) + "@exemplo.com";
            ResultadoComando r = executar({binario_contas(), "criar", "--banco", (pasta->caminho / "site.db").string(),
                                           "--email", email, "--nome", "Conta " + std::to_string(i)},
                                          (i == 0 ? SENHA_ANA : "senha-do-jogador-" + std::to_string(i)) + "\n");
            ASSERT_EQ(r.codigo, 0) << r.erros;
        }
        ASSERT_TRUE(iniciar_site(site,
                                 {"--porta", "0", "--banco", (pasta->caminho / "site.db").string(), "--arquivos",
                                  (pasta->caminho / "arquivos").string(), "--cert",
                                  (pasta_pki() / "servidor.pem").string(), "--chave",
                                  (pasta_pki() / "servidor.key").string()},
                                 pasta->caminho / "site.log"));
    }
    void TearDown() override {
        if (site.pid > 0) {
            EXPECT_EQ(parar_site(site, SIGTERM), 0);
        }
    }

    std::string url(const std::string& caminho) const {
        return "https://www.localhost:" + std::to_string(site.porta) + caminho;
    }
    RespostaRecebida post(const std::string& caminho, const std::string& corpo, const std::string& origem,
                          std::vector<std::string> cabecalhos = {}) {
        Pedido p{url(caminho), true, corpo, {}, site.porta};
        p.origem = origem;
        p.cabecalhos = std::move(cabecalhos);
        return requisitar(p);
    }
    // "sucesso" ou a mensagem da recusa.
    std::string login_de(const std::string& origem, const std::string& email, const std::string& senha,
                         std::vector<std::string> cabecalhos = {}) {
        RespostaRecebida r =
            post("/login/api_login.php", formulario({{"email", email}, {"senha", senha}}), origem, std::move(cabecalhos));
        json j = json::parse(r.corpo, nullptr, false);
        if (r.status != 200) return "status " + std::to_string(r.status) + ": " + j.value("mensagem", r.corpo);
        if (j.value("status", "") == "sucesso") return "sucesso";
        return j.value("mensagem", "(sem mensagem)");
    }
    std::string log() { return ler_arquivo(pasta->caminho / "site.log"); }
};

bool limitado(const std::string& resposta) { return resposta.rfind("Muitas tentativas de login.", 0) == 0; }

size_t descartar(char*, size_t tamanho, size_t n, void*) { return tamanho * n; }

// Uma conexão que manda o mesmo POST de novo e de novo (keep-alive: sem um
// handshake TLS por pedido, como quem ataca de verdade) até `parar`.
// Devolve quantos pedidos foram respondidos.
int inundar(int porta, const std::string& origem, const std::string& corpo, const std::atomic<bool>& parar) {
    CURL* c = curl_easy_init();
    if (!c) return 0;
    const std::string url = "https://www.localhost:" + std::to_string(porta) + "/login/api_login.php";
    const std::string ca = (pasta_pki() / "ca.pem").string();
    const std::string interface = "host!" + origem;
    curl_slist* resolver =
        curl_slist_append(nullptr, ("www.localhost:" + std::to_string(porta) + ":127.0.0.1").c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolver);
    curl_easy_setopt(c, CURLOPT_INTERFACE, interface.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descartar);
    int feitos = 0;
    while (!parar) {
        if (curl_easy_perform(c) == CURLE_OK) ++feitos;
    }
    curl_easy_cleanup(c);
    curl_slist_free_all(resolver);
    return feitos;
}

// 50 endereços com 5 palpites cada e depois 40 endereços novos: passadas as
// 5 falhas livres da conta, só o orçamento dela (10 por 15 minutos) chega a
// conferir senha. A dona, do endereço de onde já entrou, entra na hora.
TEST_F(AtaqueLoginTeste, MuitosEnderecosSoGastamOOrcamentoDaContaEADonaEntraDeCasa) {
    const std::string casa = "127.0.1.1";
    ASSERT_EQ(login_de(casa, "ana@exemplo.com", SENHA_ANA), "sucesso");

    int conferidas = 0, outras = 0;
    auto palpite = [&](const std::string& origem, int n) {
        const std::string r = login_de(origem, "ana@exemplo.com", "chute-" + std::to_string(n));
        if (r == INCORRETOS) {
            ++conferidas;
        } else if (!limitado(r)) {
            ++outras;
            ADD_FAILURE() << origem << ": " << r;
        }
    };
    for (int a = 0; a < 50; ++a) {
        for (int i = 0; i < 5; ++i) palpite("127.0.2." + std::to_string(a + 1), i);
    }
    const int conferidas_antes = conferidas;
    EXPECT_LE(conferidas_antes, 5 + 10);
    for (int a = 0; a < 40; ++a) palpite("127.0.3." + std::to_string(a + 1), a);
    EXPECT_LE(conferidas, 5 + 10) << "das 40 novas, " << conferidas - conferidas_antes << " conferidas";
    EXPECT_EQ(outras, 0);

    // De casa, na hora; de um lugar novo, a dona espera a janela do orçamento.
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(login_de(casa, "ana@exemplo.com", SENHA_ANA), "sucesso");
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    EXPECT_TRUE(limitado(login_de("127.0.4.1", "ana@exemplo.com", SENHA_ANA)));
    // As outras contas não pagam pelo ataque à Ana.
    EXPECT_EQ(login_de("127.0.4.2", "jogador1@exemplo.com", "senha-do-jogador-1"), "sucesso");
}

// Um endereço barrado e um que manda formulários inválidos, cada um com
// muitas conexões ao mesmo tempo, e quatro jogadores entrando nas suas
// contas: nenhum jogador ouve "ocupado".
TEST_F(AtaqueLoginTeste, EnxurradaDeUmEnderecoNaoEncheAFilaDosOutros) {
    const std::string barrado = "127.0.5.1";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(login_de(barrado, "ana@exemplo.com", "chute"), INCORRETOS);
    ASSERT_TRUE(limitado(login_de(barrado, "ana@exemplo.com", "chute")));

    // 32 conexões de cada atacante, em keep-alive, mais que a fila inteira.
    std::atomic<bool> parar{false};
    std::atomic<int> do_ataque{0};
    std::vector<std::thread> ataque;
    for (int i = 0; i < 32; ++i) {
        ataque.emplace_back([&] {
            do_ataque += inundar(site.porta, barrado, formulario({{"email", "ana@exemplo.com"}, {"senha", "chute"}}), parar);
        });
        ataque.emplace_back([&] { do_ataque += inundar(site.porta, "127.0.5.2", "email=sem-arroba&senha=x", parar); });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::atomic<int> entraram{0};
    std::vector<std::string> falhas(4);
    std::vector<std::thread> jogadores;
    for (int j = 1; j <= 4; ++j) {
        jogadores.emplace_back([&, j] {
            for (int n = 0; n < 4; ++n) {
                const std::string r = login_de("127.0.6." + std::to_string(j), "jogador" + std::to_string(j) + "@exemplo.com",
                                               "senha-do-jogador-" + std::to_string(j));
                if (r == "sucesso") {
                    ++entraram;
                } else {
                    falhas[static_cast<std::size_t>(j - 1)] += r + "\n";
                }
            }
        });
    }
    for (auto& t : jogadores) t.join();
    parar = true;
    for (auto& t : ataque) t.join();
    for (const auto& f : falhas) EXPECT_EQ(f, "");
    EXPECT_EQ(entraram, 16);
    EXPECT_GT(do_ataque, 200);

    EXPECT_EQ(log().find(" 127.0.6.1 POST /login/api_login.php 200 ocupado"), std::string::npos);
}

// Um formulário de outra página (Origin de outro site, ou Sec-Fetch-Site
// cross-site) é recusado com 403 e não conta como falha: a dona, do mesmo
// endereço, segue entrando. O jogo não manda esses cabeçalhos.
TEST_F(AtaqueLoginTeste, LoginDeOutroSiteRecusadoSemContarFalha) {
    const std::string vitima = "127.0.7.1";
    const std::string propria = "Origin: https://www.localhost:" + std::to_string(site.porta);
    struct Caso {
        const char* descricao;
        std::vector<std::string> cabecalhos;
        bool recusado;
    };
    const std::vector<Caso> casos = {
        {"Origin de outro site", {"Origin: https://evil.example"}, true},
        {"Origin null", {"Origin: null"}, true},
        {"Origin do site em HTTP", {"Origin: http://www.localhost:" + std::to_string(site.porta)}, true},
        {"outro site pelo navegador", {"Sec-Fetch-Site: cross-site"}, true},
        {"outro site, Origin forjado igual", {propria, "Sec-Fetch-Site: cross-site"}, true},
        {"o próprio site", {propria, "Sec-Fetch-Site: same-origin"}, false},
        {"o jogo, sem os cabeçalhos", {}, false},
    };
    for (const auto& caso : casos) {
        for (int i = 0; i < 5 && caso.recusado; ++i) {
            EXPECT_EQ(login_de(vitima, "ana@exemplo.com", "chute", caso.cabecalhos).rfind("status 403", 0), 0u)
                << caso.descricao;
        }
        // A página também.
        RespostaRecebida pagina =
            post("/login", formulario({{"email", "ana@exemplo.com"}, {"senha", SENHA_ANA}}), vitima, caso.cabecalhos);
        EXPECT_EQ(pagina.status, caso.recusado ? 403 : 200) << caso.descricao;
        EXPECT_EQ(pagina.corpo.find("Moedas KDX") != std::string::npos, !caso.recusado) << caso.descricao;
        EXPECT_EQ(login_de(vitima, "ana@exemplo.com", SENHA_ANA, caso.cabecalhos),
                  caso.recusado ? "status 403: Login recusado: o pedido veio de outro site." : "sucesso")
            << caso.descricao;
    }
    // Nada contou como falha: as cinco erradas de agora ainda são conferidas.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login_de(vitima, "ana@exemplo.com", "chute"), INCORRETOS) << i;
    EXPECT_NE(log().find(" 127.0.7.1 POST /login/api_login.php 403 outro-site\n"), std::string::npos) << log();
}

// Cada linha tem a hora UTC, o endereço e, no login, o desfecho; uma
// enxurrada de linhas iguais vira uma linha e a contagem.
TEST_F(AtaqueLoginTeste, RegistroComHoraEnderecoDesfechoERepetidasContadas) {
    EXPECT_EQ(login_de("127.0.8.1", "ana@exemplo.com", SENHA_ANA), "sucesso");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login_de("127.0.8.2", "ana@exemplo.com", "chute"), INCORRETOS);
    EXPECT_TRUE(limitado(login_de("127.0.8.2", "ana@exemplo.com", "chute")));
    EXPECT_EQ(login_de("127.0.8.3", "sem-arroba", "x"), "E-mail inválido.");
    constexpr int ENXURRADA = 150;
    for (int i = 0; i < ENXURRADA; ++i) {
        Pedido p{url("/brejaval/ver.txt"), false, "", {}, site.porta};
        p.origem = "127.0.8.9";
        ASSERT_EQ(requisitar(p).status, 200) << i;
    }
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    const std::string texto = log();
    const std::string hora = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )";
    for (const char* esperada : {"127\\.0\\.8\\.1 POST /login/api_login\\.php 200 entrou",
                                 "127\\.0\\.8\\.2 POST /login/api_login\\.php 200 recusado",
                                 "127\\.0\\.8\\.2 POST /login/api_login\\.php 200 limitado",
                                 "127\\.0\\.8\\.3 POST /login/api_login\\.php 200 inválido"}) {
        EXPECT_TRUE(std::regex_search(texto, std::regex("(^|\n)" + hora + esperada + "\n"))) << esperada << "\n" << texto;
    }
    // As 150 iguais: a primeira de cada período e "… N vezes" somam 150, em poucas linhas.
    std::istringstream linhas(texto);
    std::string linha;
    int escritas = 0, contadas = 0;
    const std::regex repetida(hora + R"(127\.0\.8\.9 GET /brejaval/ver\.txt 200 … (\d+) vez(es)?)");
    const std::regex primeira(hora + R"(127\.0\.8\.9 GET /brejaval/ver\.txt 200)");
    while (std::getline(linhas, linha)) {
        std::smatch m;
        if (std::regex_match(linha, m, repetida)) {
            ++escritas;
            contadas += std::stoi(m[1]);
        } else if (std::regex_match(linha, primeira)) {
            ++escritas;
            ++contadas;
        }
    }
    EXPECT_EQ(contadas, ENXURRADA) << texto;
    EXPECT_LE(escritas, 8) << texto;
}

}  // namespace
