// O visor do ranking e o clube contra o site do próprio projeto, por HTTPS no
// loopback, com os endereços e a CA da compilação de teste.

#include "online/ambiente_online.h"
#include "online/menu_ranking.h"
#include "screens/apoio_telas.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>

#include <csignal>

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Porta de GAME_BASE_URL quando ela aponta para este computador; 0 se não.
int porta_local_do_jogo() {
    const std::string prefixo = "https://www.localhost:";
    if (GAME_BASE_URL.rfind(prefixo, 0) != 0) return 0;
    return std::atoi(GAME_BASE_URL.c_str() + prefixo.size());
}

class VisorRankingNoSite : public apoio::TelaTeste {
protected:
    site_teste::ProcessoSite site;

    void SetUp() override {
        if (porta_local_do_jogo() <= 0) GTEST_SKIP() << "GAME_BASE_URL não é local: " << GAME_BASE_URL;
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
    apoio::AmbienteOnline::escrever(CACHE_FILE(), R"([{"nome": "Pendente", "pontos": 3, "onda": 1}])");

    // Site fora do ar e só pontuações pendentes.
    EXPECT_EQ(abrir_visor(), (std::vector<std::string>{aguarde, "Exibindo pontuações pendentes de sincronização.",
                                                       "Líder da resistência:  Pendente, 3 pontos na ronda 1."}));

    // Site no ar sem pontuações: o ranking local vem antes da cache.
    subir_site();
    apoio::AmbienteOnline::escrever(LOCAL_RANKING_FILE(), R"([{"nome": "Local", "pontos": 50, "onda": 4}])");
    EXPECT_EQ(abrir_visor(), (std::vector<std::string>{aguarde, "Exibindo ranking local salvo no jogo.",
                                                       "Líder da resistência:  Local, 50 pontos na ronda 4."}));

    // Com pontuações no site, a lista dele vale, na ordem dele.
    OpcoesHttp op;
    for (const auto& [nome, pontos] : {std::pair{"Segunda", "70"}, std::pair{"Primeira", "90"}}) {
        RespostaHttp r = http_post_form(RANKING_URL, {{"nome", nome}, {"pontos", pontos}, {"onda", "2"}}, op);
        ASSERT_TRUE(r.ok && r.status == 200) << r.erro << r.corpo;
    }
    EXPECT_EQ(abrir_visor(),
              (std::vector<std::string>{aguarde, "Líder da resistência:  Primeira, 90 pontos na ronda 2."}));
    EXPECT_EQ(menu_ranking::_baixar_ranking_servidor().size(), 2u);
}
