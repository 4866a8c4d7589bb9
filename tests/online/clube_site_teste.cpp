// O visor do ranking e o clube contra o site do próprio projeto, por HTTPS no
// loopback, com os endereços e a CA da compilação de teste.

#include "online/ambiente_online.h"
#include "online/apoio_clube.h"
#include "screens/kdx_login.h"
#include "online/menu_ranking.h"
#include "screens/apoio_telas.h"
#include "shops/loja_patos.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>

#include <csignal>

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Porta de URL_BASE_JOGO quando ela aponta para este computador; 0 se não.
int porta_local_do_jogo() {
    const std::string prefixo = "https://www.localhost:";
    if (URL_BASE_JOGO.rfind(prefixo, 0) != 0) return 0;
    return std::atoi(URL_BASE_JOGO.c_str() + prefixo.size());
}

class VisorRankingNoSite : public apoio::TelaTeste {
protected:
    site_teste::ProcessoSite site;

    void SetUp() override {
        if (porta_local_do_jogo() <= 0) GTEST_SKIP() << "URL_BASE_JOGO não é local: " << URL_BASE_JOGO;
        apoio::TelaTeste::SetUp();
    }
    void TearDown() override {
        if (site.pid > 0) {
            EXPECT_EQ(site_teste::parar_site(site, SIGTERM), 0);
        }
        apoio::TelaTeste::TearDown();
    }
    void subir_site() {
        const fs::path pki = site_teste::pasta_pki();
        fs::create_directories(pasta.caminho / "publicado");
        ASSERT_TRUE(site_teste::iniciar_site(
            site,
            {"--porta", std::to_string(porta_local_do_jogo()), "--banco", (pasta.caminho / "site.db").string(),
             "--arquivos", (pasta.caminho / "publicado").string(), "--cert", (pki / "servidor.pem").string(),
             "--chave", (pki / "servidor.key").string()},
            pasta.caminho / "site.log"))
            << site_teste::ler_arquivo(pasta.caminho / "site.log");
    }
    // Abre o visor e sai logo com Esc; devolve o que foi falado.
    std::vector<std::string> abrir_visor() {
        fala.falas.clear();
        roteiro.limpar();
        roteiro.quadro({apoio::tecla(SDLK_ESCAPE)});
        roteiro.comecar();
        Relogio relogio;
        mostrar_ranking_interno(tela, relogio);
        return fala.textos();
    }
};

}  // namespace

TEST_F(VisorRankingNoSite, ServidorVazioForaEComListaNaOrdemCerta) {
    const std::string aguarde = "Acessando registros da resistência. Aguarde.";
    apoio::AmbienteOnline::escrever(ARQUIVO_CACHE(), R"([{"nome": "Pendente", "pontos": 3, "onda": 1}])");

    // Site fora do ar e só pontuações pendentes.
    EXPECT_EQ(abrir_visor(), (std::vector<std::string>{aguarde, "Exibindo pontuações pendentes de sincronização.",
                                                       "Líder da resistência:  Pendente, 3 pontos na ronda 1."}));

    // Site no ar sem pontuações: o ranking local vem antes da cache.
    subir_site();
    apoio::AmbienteOnline::escrever(ARQUIVO_RANKING_LOCAL(), R"([{"nome": "Local", "pontos": 50, "onda": 4}])");
    EXPECT_EQ(abrir_visor(), (std::vector<std::string>{aguarde, "Exibindo ranking local salvo no jogo.",
                                                       "Líder da resistência:  Local, 50 pontos na ronda 4."}));

    // Com pontuações no site, a lista dele vale, na ordem dele.
    OpcoesHttp op;
    for (const auto& [nome, pontos] : {std::pair{"Segunda", "70"}, std::pair{"Primeira", "90"}}) {
        RespostaHttp r = http_post_formulario(URL_RANKING, {{"nome", nome}, {"pontos", pontos}, {"onda", "2"}}, op);
        ASSERT_TRUE(r.ok && r.status == 200) << r.erro << r.corpo;
    }
    EXPECT_EQ(abrir_visor(),
              (std::vector<std::string>{aguarde, "Líder da resistência:  Primeira, 90 pontos na ronda 2."}));
    EXPECT_EQ(menu_ranking::_baixar_ranking_servidor().size(), 2u);
}

namespace {

const std::string SENHA = "Brejo#2026 ç&=+";

class ClubeNoSite : public VisorRankingNoSite {
protected:
    void criar_conta() {
        auto r = site_teste::executar({site_teste::binario_contas(), "criar", "--banco", (pasta.caminho / "site.db").string(),
                                       "--email", "ana@brejo.com", "--nome", "Ana Brejo", "--kdx", "10", "--vrt", "5"},
                                      SENHA + "\n");
        ASSERT_EQ(r.codigo, 0) << r.saida << r.erros;
    }
    template <typename Abrir>
    void rodar(Abrir abrir) {
        roteiro.comecar();
        Relogio relogio;
        abrir(tela, relogio);
        roteiro.limpar();
    }
};

}  // namespace

// Conta criada pelo comando do site, login pela tela, compra com o saldo exato,
// saída da conta; a senha não fica em arquivo nenhum, nem no banco e no log do site.
TEST_F(ClubeNoSite, LoginCompraESaidaSemDeixarASenha) {
    criar_conta();
    subir_site();
    roteiro.quadro({apoio::tecla(SDLK_RETURN)})
        .quadro(apoio::digitar(" ANA@brejo.com"))
        .quadro(apoio::digitar(SENHA))
        .quadro({apoio::tecla(SDLK_ESCAPE)});
    rodar(abrir_login_kdx);
    roteiro.quadro({apoio::tecla(SDLK_DOWN), apoio::tecla(SDLK_DOWN), apoio::tecla(SDLK_RETURN)})
        .quadro({apoio::tecla(SDLK_ESCAPE)});
    rodar(abrir_loja_patos);
    roteiro.quadro({apoio::tecla(SDLK_UP), apoio::tecla(SDLK_UP), apoio::tecla(SDLK_RETURN)})
        .quadro({apoio::tecla(SDLK_ESCAPE)});
    rodar(abrir_login_kdx);

    auto textos = fala.textos();
    auto tem = [&](const std::string& t) { return std::find(textos.begin(), textos.end(), t) != textos.end(); };
    EXPECT_TRUE(tem("Login concluído com sucesso. Bem-vindo Ana Brejo. Você tem 10 moedas K D X e 5 moedas V R T."));
    EXPECT_TRUE(tem("Compra concluída. Pato Rubi agora é seu. Saldo restante: 0 V R T."));
    EXPECT_TRUE(tem("Conta desconectada do Clube K D X."));
    ordered_json gravado = ordered_json::parse(apoio::ler(ARQUIVO_CONFIG()));
    for (const auto& chave : kdx::CHAVES_SESSAO_KDX) EXPECT_FALSE(gravado.contains(chave)) << chave;
    EXPECT_EQ(gravado["player_name"], "Ana Brejo");
    EXPECT_EQ(gravado["skin_pato_equipada"], "pato_rubi");
    EXPECT_EQ(apoio::ler(ARQUIVO_LOG_KDX()).find("Tentativa 1 de login para ANA@brejo.com\nStatus HTTP: 200"), 0u);

    EXPECT_EQ(site_teste::parar_site(site, SIGTERM), 0);
    site.pid = -1;
    for (const std::string& forma : {SENHA, std::string("Brejo%232026")}) {
        EXPECT_EQ(apoio::arquivos_com(pasta.caminho, forma), std::vector<fs::path>{}) << forma;
        for (const auto& f : textos) EXPECT_EQ(f.find(forma), std::string::npos) << f;
    }
}

// Senhas erradas: a recusa do site é falada; depois de várias, a trava dele também.
TEST_F(ClubeNoSite, RecusaETravaDoSiteSaoFaladas) {
    criar_conta();
    subir_site();
    std::vector<std::string> ouvidas;
    for (int i = 0; i < 6; ++i) {
        fala.falas.clear();
        kdx::concluir_login("ana@brejo.com", "errada-" + std::to_string(i));
        ASSERT_EQ(fala.falas.size(), 2u);
        ouvidas.push_back(fala.falas.back().first);
    }
    EXPECT_EQ(ouvidas.front(), "E-mail ou senha incorretos.");
    EXPECT_EQ(ouvidas.back(), "Muitas tentativas de login. Aguarde 15 minutos e tente novamente.");
    EXPECT_FALSE(config.tem("kdx_logado"));
}
