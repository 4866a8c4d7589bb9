// Contas e login do clube no site de verdade, em HTTPS no loopback.

#include "site/apoio_site.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace site_teste;
using nlohmann::json;

const std::string SENHA_ANA = "pato-Dourado 42 ção";
const std::string SENHA_BIA = "outra-senha-da-bia";
const std::string INCORRETOS = "E-mail ou senha incorretos.";

class LoginTeste : public ::testing::Test {
protected:
    std::unique_ptr<PastaTemporaria> pasta;
    ProcessoSite site;

    void SetUp() override {
        pasta = std::make_unique<PastaTemporaria>(std::string("login_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(pasta->caminho / "arquivos");
        ResultadoComando r = contas({"criar", "--email", "Ana@Exemplo.com", "--nome", "Ana <Caçadora> & \"Cia\"",
                                     "--kdx", "120", "--vrt", "35"},
                                    SENHA_ANA + "\n");
        ASSERT_EQ(r.codigo, 0) << r.erros;
        saidas_comandos += r.saida + r.erros;
        r = contas({"criar", "--email", "bia@exemplo.com", "--nome", "Bia"}, SENHA_BIA + "\n");
        ASSERT_EQ(r.codigo, 0) << r.erros;
        saidas_comandos += r.saida + r.erros;
        ASSERT_TRUE(subir()) << ler_arquivo(pasta->caminho / "site.log");
    }
    bool subir(const std::vector<std::string>& extras = {}) {
        std::vector<std::string> args = {"--porta", "0", "--banco", banco().string(), "--arquivos",
                                         (pasta->caminho / "arquivos").string(), "--cert",
                                         (pasta_pki() / "servidor.pem").string(), "--chave",
                                         (pasta_pki() / "servidor.key").string()};
        args.insert(args.end(), extras.begin(), extras.end());
        return iniciar_site(site, args, pasta->caminho / "site.log");
    }
    void TearDown() override {
        if (site.pid > 0) {
            EXPECT_EQ(parar_site(site, SIGTERM), 0);
        }
    }

    fs::path banco() const { return pasta->caminho / "site.db"; }
    std::string saidas_comandos;

    ResultadoComando contas(std::vector<std::string> args, const std::string& entrada = {}) {
        args.insert(args.begin() + 1, {"--banco", banco().string()});
        args.insert(args.begin(), binario_contas());
        return executar(args, entrada);
    }

    std::string url(const std::string& caminho) const {
        return "https://www.localhost:" + std::to_string(site.porta) + caminho;
    }
    RespostaRecebida post(const std::string& caminho, const std::string& corpo, const std::string& origem = {}) {
        Pedido p{url(caminho), true, corpo, {}, site.porta};
        p.origem = origem;
        return requisitar(p);
    }
    // A resposta da API, já lida como JSON (null quando não é JSON).
    json api(const std::string& corpo, long status = 200, const std::string& origem = {}) {
        RespostaRecebida r = post("/login/api_login.php", corpo, origem);
        EXPECT_EQ(r.status, status) << corpo;
        EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8");
        return json::parse(r.corpo, nullptr, false);
    }
    json login(const std::string& email, const std::string& senha) {
        return api(formulario({{"email", email}, {"senha", senha}}));
    }
    // O mesmo login, saindo do endereço de loopback dado.
    std::string login_de(const std::string& origem, const std::string& email, const std::string& senha) {
        json j = api(formulario({{"email", email}, {"senha", senha}}), 200, origem);
        if (j.value("status", "") == "sucesso") return "sucesso";
        return j.value("mensagem", "(sem mensagem)");
    }
};

std::string limite_de(int minutos) {
    return "Muitas tentativas de login. Aguarde " + std::to_string(minutos) + (minutos == 1 ? " minuto" : " minutos") +
           " e tente novamente.";
}

TEST_F(LoginTeste, EntraComOsDadosDaContaESaldosCreditados) {
    // O e-mail não distingue maiúsculas, e espaços nas pontas caem.
    json j = login("  ana@exemplo.COM ", SENHA_ANA);
    EXPECT_EQ(j, json({{"status", "sucesso"},
                       {"id", 1},
                       {"nome", "Ana <Caçadora> & \"Cia\""},
                       {"moedas_kdx", 120},
                       {"moedas_vrt", 35}}))
        << j.dump();
    // Todos os brancos ASCII caem das pontas, os mesmos que o jogo apara.
    EXPECT_EQ(login("\t\v\fana@exemplo.com\r\n\f\v", SENHA_ANA)["status"], "sucesso");

    ResultadoComando r = contas({"creditar", "--email", "ANA@exemplo.com", "--kdx", "5", "--vrt", "-30"});
    ASSERT_EQ(r.codigo, 0) << r.erros;
    j = login("Ana@Exemplo.com", SENHA_ANA);
    EXPECT_EQ(j["moedas_kdx"], 125);
    EXPECT_EQ(j["moedas_vrt"], 5);
    // Saldo que ficaria negativo: recusado, nada muda.
    r = contas({"creditar", "--email", "ana@exemplo.com", "--vrt", "-6"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(login("ana@exemplo.com", SENHA_ANA)["moedas_vrt"], 5);

    EXPECT_EQ(login("bia@exemplo.com", SENHA_BIA)["id"], 2);
}

TEST_F(LoginTeste, RecusasSao200ComMensagemENaoGravamNada) {
    const std::string antes = ler_arquivo(banco()) + ler_arquivo(banco().string() + "-wal");
    std::string longo(300, 'a');
    struct Caso {
        const char* descricao;
        std::string corpo;
        std::string mensagem;  // vazio: qualquer uma, desde que não vazia
    };
    const std::vector<Caso> casos = {
        {"senha errada", formulario({{"email", "ana@exemplo.com"}, {"senha", "errada"}}), INCORRETOS},
        {"e-mail desconhecido", formulario({{"email", "ninguem@exemplo.com"}, {"senha", SENHA_ANA}}), INCORRETOS},
        {"senha de outra conta", formulario({{"email", "bia@exemplo.com"}, {"senha", SENHA_ANA}}), INCORRETOS},
        {"e-mail com cara de SQL", formulario({{"email", "' OR '1'='1"}, {"senha", "x"}}), "E-mail inválido."},
        {"SQL no e-mail válido", formulario({{"email", "a'--@x.com"}, {"senha", "' OR 1=1 --"}}), INCORRETOS},
        {"SQL que apagaria contas", formulario({{"email", "x@y.z'; DROP TABLE contas;--"}, {"senha", "x"}}), ""},
        {"e-mail vazio", formulario({{"email", ""}, {"senha", SENHA_ANA}}), "Informe o e-mail."},
        {"e-mail só com espaços", formulario({{"email", "   "}, {"senha", SENHA_ANA}}), "Informe o e-mail."},
        {"senha vazia", formulario({{"email", "ana@exemplo.com"}, {"senha", ""}}), "Informe a senha."},
        {"e-mail longo demais", formulario({{"email", longo + "@exemplo.com"}, {"senha", "x"}}), "E-mail longo demais."},
        {"senha longa demais", formulario({{"email", "ana@exemplo.com"}, {"senha", std::string(513, 's')}}),
         "Senha longa demais."},
        {"sem senha", formulario({{"email", "ana@exemplo.com"}}), ""},
        {"sem campos", "", ""},
        {"e-mail repetido", formulario({{"email", "ana@exemplo.com"}, {"email", "bia@exemplo.com"}, {"senha", SENHA_ANA}}),
         ""},
        {"senha repetida", formulario({{"email", "ana@exemplo.com"}, {"senha", "x"}, {"senha", SENHA_ANA}}), ""},
        {"e-mail sem arroba", formulario({{"email", "ana.exemplo.com"}, {"senha", "x"}}), "E-mail inválido."},
        {"e-mail com quebra de linha", formulario({{"email", "ana@exemplo.com\nX"}, {"senha", "x"}}), "E-mail inválido."},
        {"e-mail com utf-8 quebrado", "email=ana%C3@exemplo.com&senha=x", "E-mail inválido."},
    };
    for (const auto& caso : casos) {
        json j = api(caso.corpo);
        ASSERT_TRUE(j.is_object()) << caso.descricao;
        EXPECT_EQ(j["status"], "erro") << caso.descricao;
        ASSERT_TRUE(j["mensagem"].is_string()) << caso.descricao;
        if (caso.mensagem.empty()) {
            EXPECT_FALSE(j["mensagem"].get<std::string>().empty()) << caso.descricao;
        } else {
            EXPECT_EQ(j["mensagem"], caso.mensagem) << caso.descricao;
        }
        EXPECT_FALSE(j.contains("id") || j.contains("nome")) << caso.descricao;
    }
    EXPECT_EQ(ler_arquivo(banco()) + ler_arquivo(banco().string() + "-wal"), antes);
    // As duas contas continuam lá.
    EXPECT_EQ(login("ana@exemplo.com", SENHA_ANA)["status"], "sucesso");
    EXPECT_EQ(login("bia@exemplo.com", SENHA_BIA)["status"], "sucesso");
}

TEST_F(LoginTeste, LimitaTentativasPorContaEPorEndereco) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("ana@exemplo.com", "errada")["mensagem"], INCORRETOS) << i;
    // A sexta é recusada antes de conferir, mesmo com a senha certa, e em
    // qualquer caixa do e-mail.
    json j = login("ANA@exemplo.com", SENHA_ANA);
    EXPECT_EQ(j["status"], "erro");
    const std::string limite = j["mensagem"];
    EXPECT_NE(limite, INCORRETOS);
    EXPECT_NE(limite.find("Muitas tentativas"), std::string::npos) << limite;
    // A outra conta, do mesmo endereço, ainda entra, e um acerto não conta.
    EXPECT_EQ(login("bia@exemplo.com", SENHA_BIA)["status"], "sucesso");

    // Muitas falhas do mesmo endereço, cada uma num e-mail diferente.
    int falhas = 5;
    for (; falhas < 30; ++falhas) {
        json f = login("sonda" + std::to_string(falhas) + "@exemplo.com", "x");
        ASSERT_EQ(f["mensagem"], INCORRETOS) << falhas;
    }
    EXPECT_EQ(login("bia@exemplo.com", SENHA_BIA)["mensagem"], limite);
    EXPECT_EQ(login("nova@exemplo.com", "x")["mensagem"], limite);
}

TEST_F(LoginTeste, QuemErraDeOutroEnderecoNaoTrancaODonoEFicaLimitado) {
    // A Ana já entrou de casa antes do ataque.
    ASSERT_EQ(login_de("127.0.0.3", "ana@exemplo.com", SENHA_ANA), "sucesso");
    // O atacante erra a senha da Ana até ser barrado; nem a senha certa passa dali.
    const std::string atacante = "127.0.0.2";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(login_de(atacante, "ana@exemplo.com", "chute" + std::to_string(i)), INCORRETOS);
    EXPECT_EQ(login_de(atacante, "ana@exemplo.com", SENHA_ANA), limite_de(15));
    // Mais dez endereços dele, um chute cada: a conta acumula 15 falhas.
    for (int i = 10; i < 20; ++i) {
        ASSERT_EQ(login_de("127.0.0." + std::to_string(i), "ana@exemplo.com", "chute"), INCORRETOS) << i;
    }

    // A Ana, de casa, entra na hora.
    EXPECT_EQ(login_de("127.0.0.3", "ana@exemplo.com", SENHA_ANA), "sucesso");
    // O atacante segue limitado: o primeiro endereço pela janela, os outros
    // pela espera da conta, que cresceu até o teto de 5 minutos.
    EXPECT_EQ(login_de(atacante, "ana@exemplo.com", SENHA_ANA), limite_de(15));
    EXPECT_EQ(login_de("127.0.0.10", "ana@exemplo.com", SENHA_ANA), limite_de(5));
    // Barrado na conta da Ana, não no site: a Bia entra do mesmo endereço.
    EXPECT_EQ(login_de(atacante, "bia@exemplo.com", SENHA_BIA), "sucesso");
    // Os dez endereços gastaram o orçamento da conta: de um lugar novo, a
    // Ana espera a janela dele; de casa, entra.
    EXPECT_EQ(login_de("127.0.0.4", "ana@exemplo.com", SENHA_ANA), limite_de(15));
    EXPECT_EQ(login_de("127.0.0.3", "ana@exemplo.com", SENHA_ANA), "sucesso");
}

TEST_F(LoginTeste, EnxurradaDeEnderecoBarradoNaoCriaRegistrosETabelaCheiaNaoLargaOsVivos) {
    ASSERT_EQ(parar_site(site, SIGTERM), 0);
    ASSERT_TRUE(subir({"--registros-limite", "40"})) << ler_arquivo(pasta->caminho / "site.log");
    // O endereço do atacante erra 30 vezes (5 na Ana) e fica barrado: um
    // endereço, 26 pares (conta, endereço) e 26 contas nas tabelas.
    const std::string atacante = "127.0.0.2";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(login_de(atacante, "ana@exemplo.com", "chute"), INCORRETOS);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(login_de(atacante, "sonda" + std::to_string(i) + "@exemplo.com", "x"), INCORRETOS) << i;
    }
    // Contas novas aos montes do endereço barrado: todas recusadas na hora,
    // sem registro novo.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(login_de(atacante, "nova" + std::to_string(i) + "@exemplo.com", "x"), limite_de(15)) << i;
    }
    // Prova: ainda cabem exatamente 14 pares, que outro endereço ocupa.
    for (int i = 0; i < 14; ++i) {
        ASSERT_EQ(login_de("127.0.0.3", "outra" + std::to_string(i) + "@exemplo.com", "x"), INCORRETOS) << i;
    }
    // Cheia: quem é novo espera; ninguém que está nela perde o registro.
    EXPECT_EQ(login_de("127.0.0.4", "mais@exemplo.com", "x"), limite_de(15));
    EXPECT_EQ(login_de(atacante, "ana@exemplo.com", SENHA_ANA), limite_de(15));
    EXPECT_EQ(login_de("127.0.0.3", "outra0@exemplo.com", "x"), INCORRETOS);
}

TEST_F(LoginTeste, PaginaDeLoginAcessivelEEscapada) {
    RespostaRecebida r = requisitar({url("/login"), false, "", {}, site.porta});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cabecalhos["content-type"], "text/html; charset=utf-8");
    const std::string& vazia = r.corpo;
    EXPECT_NE(vazia.find("<html lang=\"pt-BR\">"), std::string::npos);
    auto contar = [](const std::string& texto, const std::string& trecho) {
        size_t n = 0;
        for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(contar(vazia, "<h1"), 1u);
    EXPECT_EQ(contar(vazia, "<script"), 0u);
    EXPECT_NE(vazia.find("<label for=\"email\">"), std::string::npos);
    EXPECT_NE(vazia.find("<input id=\"email\" name=\"email\""), std::string::npos);
    EXPECT_NE(vazia.find("<label for=\"senha\">"), std::string::npos);
    EXPECT_NE(vazia.find("<input id=\"senha\" name=\"senha\" type=\"password\""), std::string::npos);
    EXPECT_EQ(vazia.find("role=\"alert\""), std::string::npos);

    // Recusa: o alerta e o e-mail digitado de volta, escapados; a senha nunca.
    r = post("/login", formulario({{"email", "<b>x\"@exemplo.com"}, {"senha", "segredo<i>"}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.corpo.find("<p role=\"alert\">E-mail ou senha incorretos.</p>"), std::string::npos) << r.corpo;
    EXPECT_NE(r.corpo.find("value=\"&lt;b&gt;x&quot;@exemplo.com\""), std::string::npos) << r.corpo;
    EXPECT_EQ(r.corpo.find("<b>"), std::string::npos);
    EXPECT_EQ(r.corpo.find("segredo"), std::string::npos);
    EXPECT_EQ(contar(r.corpo, "<h1"), 1u);

    // Entrou: nome (escapado) e saldos, sem formulário nem senha.
    r = post("/login/", formulario({{"email", "ana@exemplo.com"}, {"senha", SENHA_ANA}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.corpo.find("Ana &lt;Caçadora&gt; &amp; &quot;Cia&quot;"), std::string::npos) << r.corpo;
    EXPECT_EQ(r.corpo.find("<Caçadora>"), std::string::npos);
    EXPECT_NE(r.corpo.find("<dt>Moedas KDX</dt><dd>120</dd>"), std::string::npos) << r.corpo;
    EXPECT_NE(r.corpo.find("<dt>Moedas VRT</dt><dd>35</dd>"), std::string::npos) << r.corpo;
    EXPECT_EQ(r.corpo.find(SENHA_ANA), std::string::npos);
    EXPECT_EQ(contar(r.corpo, "<h1"), 1u);
}

TEST_F(LoginTeste, SenhaEmNenhumArquivoLogOuBanco) {
    EXPECT_EQ(login("ana@exemplo.com", SENHA_ANA)["status"], "sucesso");
    EXPECT_EQ(login("ana@exemplo.com", SENHA_BIA)["status"], "erro");
    EXPECT_EQ(post("/login", formulario({{"email", "ana@exemplo.com"}, {"senha", SENHA_ANA}})).status, 200);
    ASSERT_EQ(parar_site(site, SIGTERM), 0);

    std::vector<std::string> senhas = {SENHA_ANA, SENHA_BIA, formulario({{"s", SENHA_ANA}}).substr(2)};
    size_t arquivos = 0;
    for (const auto& item : fs::recursive_directory_iterator(pasta->caminho)) {
        if (!item.is_regular_file()) continue;
        ++arquivos;
        std::string conteudo = ler_arquivo(item.path());
        for (const auto& senha : senhas) {
            EXPECT_EQ(conteudo.find(senha), std::string::npos) << item.path();
        }
    }
    EXPECT_GE(arquivos, 2u);  // o banco e o log, ao menos
    for (const auto& senha : senhas) EXPECT_EQ(saidas_comandos.find(senha), std::string::npos);
    // O log tem as linhas das requisições, sem corpo.
    std::string log = ler_arquivo(pasta->caminho / "site.log");
    EXPECT_NE(log.find("POST /login/api_login.php 200 entrou\n"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /login/api_login.php 200 recusado\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("ana@exemplo.com"), std::string::npos) << log;
}

TEST_F(LoginTeste, ComandoDeContasRecusaEntradaRuim) {
    struct Caso {
        const char* descricao;
        std::vector<std::string> args;
        std::string senha;
    };
    const std::string nome41(41, 'n');
    const std::vector<Caso> casos = {
        {"e-mail repetido noutra caixa", {"criar", "--email", "ANA@exemplo.com", "--nome", "Outra"}, "senha-boa-1\n"},
        {"e-mail inválido", {"criar", "--email", "sem-arroba", "--nome", "X"}, "senha-boa-1\n"},
        {"nome de 41 caracteres", {"criar", "--email", "c@exemplo.com", "--nome", nome41}, "senha-boa-1\n"},
        {"nome vazio", {"criar", "--email", "c@exemplo.com", "--nome", ""}, "senha-boa-1\n"},
        {"senha curta", {"criar", "--email", "c@exemplo.com", "--nome", "C"}, "curta\n"},
        {"sem senha na entrada", {"criar", "--email", "c@exemplo.com", "--nome", "C"}, ""},
        {"senha na linha de comando", {"criar", "--email", "c@exemplo.com", "--nome", "C", "--senha", "x12345678"}, ""},
        {"saldo inicial negativo", {"criar", "--email", "c@exemplo.com", "--nome", "C", "--vrt", "-1"}, "senha-boa-1\n"},
        {"crédito que não é número", {"creditar", "--email", "ana@exemplo.com", "--kdx", "1e3"}, ""},
        {"crédito em conta que não existe", {"creditar", "--email", "c@exemplo.com", "--kdx", "1"}, ""},
    };
    for (const auto& caso : casos) {
        ResultadoComando r = contas(caso.args, caso.senha);
        EXPECT_NE(r.codigo, 0) << caso.descricao;
        EXPECT_FALSE(r.erros.empty()) << caso.descricao;
    }
    // Nenhuma conta nova: o e-mail c@ não entra, nem com a senha dada.
    EXPECT_EQ(login("c@exemplo.com", "senha-boa-1")["mensagem"], INCORRETOS);
    EXPECT_EQ(login("ana@exemplo.com", SENHA_ANA)["moedas_kdx"], 120);
}

}  // namespace
