// Partidas de verdade com o site do projeto no loopback: envio de pontos,
// visor do ranking, clube e loja, site fora do ar, janela fechada em cada
// tela e as duas formas de atualizar.

#include "jogavel/ambiente_jogavel.h"

#include "core/constantes.h"
#include "online/apoio_clube.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using jogavel::entrada;
using jogavel::JogavelComSite;
using jogavel::Jogo;
using jogavel::posicao_no_historico;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Uma partida de sobrevivência: o relógio parado com Ctrl+T, o envio manual
// pela barra chega ao site, Escape volta ao menu.
TEST_F(JogavelComSite, PartidaComEnvioManualChegaAoSite) {
    configurar({{"logo_sound", false}, {"player_name", "Caçadora Ñ"}});
    auto jogo = abrir_no_menu("Caçadora Ñ");
    ASSERT_TRUE(jogo);
    jogo->tecla("Return");
    const std::string ronda = "Ronda 1 iniciada. Elimine 5 patos para avançar.";
    ASSERT_TRUE(jogo->ouvir(ronda));
    // Na partida, antes dos primeiros pensamentos dos patos (6 s no mínimo):
    // F3 repete a fala da ronda e F4 a diz com a posição no histórico.
    jogo->tecla("F3");
    ASSERT_TRUE(jogo->ouvir(ronda));
    jogo->tecla("F4");
    const std::string com_posicao = jogo->ouvir_comecando(ronda + " ");
    const auto [n, total] = posicao_no_historico(com_posicao);
    EXPECT_TRUE(n > 0 && n == total) << com_posicao;
    // O Ctrl da direita não atira; segurado em volta do T para o relógio.
    jogo->tecla_com("Control_R", "t");
    ASSERT_TRUE(jogo->ouvir("Tempo parado"));
    jogo->tecla("c");
    ASSERT_NE(jogo->ouvir_comecando("Posição 50, 50, terreno "), "");
    jogo->tecla("slash");
    ASSERT_TRUE(jogo->ouvir("Sincronizando ranking manual. 0 pontos."));
    ASSERT_TRUE(jogo->ouvir("Ranking sincronizado com sucesso!"));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
    ASSERT_TRUE(jogo->ouvir("Jogar"));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Sair"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Encerrando o sistema. Até a próxima caçada!"));
    EXPECT_EQ(jogo->esperar_fim(), 0);

    // Só o envio manual: Escape não envia nada.
    EXPECT_EQ(lista_do_site(), ordered_json::array({entrada("Caçadora Ñ", 0, 1)}));
    EXPECT_EQ(ordered_json::parse(apoio::ler(pasta_usuario() / "ranking_local.json"), nullptr, false),
              ordered_json::array({entrada("Caçadora Ñ", 0, 1)}));
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_cache.json"));
}

// O visor do ranking lê a lista do site, na ordem do site, e reconhece o
// nome do jogador em outra caixa.
TEST_F(JogavelComSite, VisorDoRankingLeAListaDoSite) {
    ASSERT_NO_FATAL_FAILURE(postar_pontos("Bia", 300, 2));
    ASSERT_NO_FATAL_FAILURE(postar_pontos("ÁGATA", 100, 1));
    ASSERT_NO_FATAL_FAILURE(postar_pontos("Ana", 500, 3));
    configurar({{"logo_sound", false}, {"player_name", "ágata"}});
    auto jogo = abrir_no_menu("ágata");
    ASSERT_TRUE(jogo);
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 5, "Ver Ranking"));
    ASSERT_TRUE(jogo->ouvir("Acessando registros da resistência. Aguarde."));
    ASSERT_TRUE(jogo->ouvir("Líder da resistência:  Ana, 500 pontos na ronda 3."));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Início da lista."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Posição 2.  Bia, 300 pontos na ronda 2."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Posição 3.  Você está aqui: ÁGATA, com 100 pontos na ronda 1."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Fim da lista."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_TRUE(jogo->ouvir("Ver Ranking"));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
    // Nada veio dos arquivos locais: o jogador não tem nenhum.
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_local.json"));
}

// Uma versão nova publicada no site com o executável de verdade: o jogo a
// acha ao abrir, instala, reinicia sem ter aberto janela e a segunda
// execução, já atualizada, abre a janela e o menu.
TEST_F(JogavelComSite, AtualizacaoInstaladaReiniciaEAbreOMenu) {
    ASSERT_NO_FATAL_FAILURE(publicar_1_2_0());
    configurar({{"logo_sound", false}});
    Jogo jogo(raiz(), appdata(), pasta.caminho);
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] Versão local: 1.0.0. Verificando servidor..."));
    ASSERT_TRUE(jogo.ouvir("Nova versão 1.2.0 detectada. A sua é a 1.0.0."));
    ASSERT_TRUE(jogo.ouvir("Atualização concluída com sucesso! O jogo será reiniciado."));
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] Versão local: 1.2.0. Verificando servidor..."));
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] O jogo já está na versão mais recente."));
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.achar_janela());
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    EXPECT_EQ(apoio::ler(raiz() / "sons" / "game" / "novo.ogg"), "som novo");
    EXPECT_FALSE(fs::exists(raiz() / "temp_update.zip"));

    // O diagnóstico já diz a versão nova; a verificação pedida não acha outra.
    ASSERT_NO_FATAL_FAILURE(escolher(jogo, 6, "Configurações"));
    jogo.teclas("Down", 4);
    ASSERT_TRUE(jogo.ouvir("Verificar Atualização"));
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Verificando radar de atualizações."));
    ASSERT_TRUE(jogo.ouvir("Nenhuma atualização nova encontrada."));
    jogo.tecla("Down");
    ASSERT_TRUE(jogo.ouvir("Diagnóstico"));
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Versão 1.2.0. Jogador Herói. Ranking ligado. NVDA indisponível. Intro desligada. "
                           "Música 30 por cento. Efeitos 80 por cento. DLL do NVDA não encontrada."));
    jogo.tecla("Escape");
    ASSERT_TRUE(jogo.ouvir("Menu principal."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(jogo));
    // Uma só abertura de janela: a primeira execução foi trocada antes.
    const std::string console = jogo.console();
    EXPECT_EQ(console.find("Bem-vindo ao lago!"), console.rfind("Bem-vindo ao lago!")) << console;
    EXPECT_EQ(config_gravada().value("versao", ""), "1.2.0") << config_gravada().dump();
}

// O clube: login pelo site, compra na Loja dos Patos com as moedas V R T e o
// item equipado já vale na partida seguinte (mais uma bala no pente). A
// senha não fica em arquivo nenhum, nem no console.
TEST_F(JogavelComSite, LoginCompraEItemEquipadoNaPartidaSeguinte) {
    const std::string senha = "Brejo#Secreto9";
    auto conta = site_teste::executar({site_teste::binario_contas(), "criar", "--banco", banco().string(), "--email",
                                       "ana@brejo.com", "--nome", "Ana Brejo", "--kdx", "10", "--vrt", "5"},
                                      senha + "\n");
    ASSERT_EQ(conta.codigo, 0) << conta.saida << conta.erros;
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);

    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 3, "Login Clube KDX"));
    ASSERT_TRUE(jogo->ouvir("Login Clube K D X. Use as setas para navegar."));
    ASSERT_TRUE(jogo->ouvir("Entrar com email e senha"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite seu e-mail K D X. Atual: vazio"));
    jogo->digitar("ana@brejo.com");
    ASSERT_TRUE(jogo->ouvir("@"));
    ASSERT_TRUE(jogo->ouvir("m"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite sua senha do Clube K D X:"));
    jogo->digitar(senha);
    // Na senha, o F2 fala só a contagem.
    jogo->tecla("F2");
    ASSERT_TRUE(jogo->ouvir("Senha com " + std::to_string(senha.size()) + " caracteres."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Conectando ao Clube K D X."));
    ASSERT_TRUE(jogo->ouvir("Login concluído com sucesso. Bem-vindo Ana Brejo. Você tem 10 moedas K D X e 5 moedas "
                            "V R T."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Voltando ao menu principal."));
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_TRUE(jogo->ouvir("Login Clube KDX"));

    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Loja dos Patos"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Loja dos Patos. Itens exclusivos por V R T. Use setas para navegar."));
    ASSERT_TRUE(jogo->ouvir("Seu saldo atual é 5 V R T."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Lagoa de Prata. 3 V R T. Mais 1 bala por pente."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Compra concluída. Lagoa de Prata agora é seu. Saldo restante: 2 V R T."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Pato Rubi. 5 V R T. Mais 1 ponto de vida máxima."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Saldo insuficiente. Você tem 2 V R T e precisa de 5."));
    jogo->tecla("F2");
    ASSERT_TRUE(jogo->ouvir("Saldo atual: 2 V R T. Item equipado: lagoa_prata."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Saindo da Loja dos Patos."));
    ASSERT_TRUE(jogo->ouvir("Menu principal."));

    // A partida seguinte: pente de 7 balas em vez de 6.
    jogo->teclas("Up", 4);
    ASSERT_TRUE(jogo->ouvir("Jogar"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Ronda 1 iniciada. Elimine 5 patos para avançar."));
    jogo->tecla("Tab");
    std::string status = jogo->ouvir_comecando("Vida ");
    EXPECT_NE(status.find(". Munição 7. Pontos 0. "), std::string::npos) << status;
    EXPECT_NE(status.find("Item exclusivo equipado lagoa_prata."), std::string::npos) << status;
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));

    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("player_name", ""), "Ana Brejo") << c.dump();
    EXPECT_EQ(c.value("kdx_logado", false), true) << c.dump();
    EXPECT_EQ(c.value("kdx_vrt_coins", -1), 2) << c.dump();
    EXPECT_EQ(c.value("loja_patos_itens", ordered_json()), ordered_json::array({"lagoa_prata"})) << c.dump();
    EXPECT_EQ(c.value("skin_pato_equipada", ""), "lagoa_prata") << c.dump();
    EXPECT_EQ(apoio::arquivos_com(pasta.caminho, senha), std::vector<fs::path>{});
}

// Com o site fora do ar, o envio manual fica na cache e o visor mostra o
// ranking local; na abertura seguinte, com o site de volta, a cache é
// reenviada antes da janela e some.
TEST_F(JogavelComSite, SiteForaGuardaNaCacheEReenviaNaProximaAbertura) {
    ASSERT_EQ(site_teste::parar_site(site, SIGTERM), 0);
    configurar({{"logo_sound", false}, {"player_name", "Paciente"}});
    {
        auto jogo = abrir_no_menu("Paciente");
        ASSERT_TRUE(jogo);
        jogo->tecla("Return");
        ASSERT_TRUE(jogo->ouvir("Ronda 1 iniciada. Elimine 5 patos para avançar."));
        jogo->tecla("slash");
        ASSERT_TRUE(jogo->ouvir("Sincronizando ranking manual. 0 pontos."));
        // Escape na pausa do anúncio: a partida acaba sem outro envio.
        jogo->tecla("Escape");
        ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
        ASSERT_TRUE(jogo->ouvir("Servidor offline. Pontuação guardada."));
        ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 5, "Ver Ranking"));
        ASSERT_TRUE(jogo->ouvir("Acessando registros da resistência. Aguarde."));
        ASSERT_TRUE(jogo->ouvir("Exibindo ranking local salvo no jogo."));
        ASSERT_TRUE(jogo->ouvir("Líder da resistência:  Você está aqui: Paciente, com 0 pontos na ronda 1."));
        jogo->tecla("Escape");
        ASSERT_TRUE(jogo->ouvir("Menu principal."));
        ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
    }
    const ordered_json guardada = ordered_json::array({entrada("Paciente", 0, 1)});
    EXPECT_EQ(ordered_json::parse(apoio::ler(pasta_usuario() / "ranking_cache.json"), nullptr, false), guardada);
    EXPECT_EQ(ordered_json::parse(apoio::ler(raiz() / "ranking_cache.json"), nullptr, false), guardada);

    ASSERT_NO_FATAL_FAILURE(subir_site());
    auto jogo = abrir_no_menu("Paciente");
    ASSERT_TRUE(jogo);
    EXPECT_EQ(lista_do_site(), guardada);
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_cache.json"));
    EXPECT_FALSE(fs::exists(raiz() / "ranking_cache.json"));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
}

// A janela fechada em cada tela aberta do menu principal só deixa aquela
// tela: o jogo volta ao menu, que continua ouvindo as teclas.
TEST_F(JogavelComSite, FecharAJanelaEmCadaTelaVoltaAoMenu) {
    ASSERT_NO_FATAL_FAILURE(postar_pontos("Ana", 500, 3));
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    struct Caso {
        int opcao;
        std::string nome;
        std::string pronta;  // a fala que mostra a tela pronta
        std::string volta;   // a fala do menu principal na volta
    };
    const std::vector<Caso> casos = {
        {0, "Jogar", "Ronda 1 iniciada. Elimine 5 patos para avançar.", "De volta ao menu principal."},
        {1, "Modo Tutorial", "Tutorial. Passo 1. Mova-se pelo mapa usando as setas ou W A S D. Ouça os passos reais do "
                             "jogo. Dê pelo menos dois passos.", "De volta ao menu principal."},
        {2, "Modo Missão", "Crônicas do Apocalipse. Use as setas para navegar pelos capítulos.",
         "De volta ao menu principal."},
        {3, "Login Clube KDX", "Entrar com email e senha", "Menu principal."},
        {4, "Loja dos Patos", "Você ainda não está logado no Clube K D X.", "Menu principal."},
        {5, "Ver Ranking", "Líder da resistência:  Ana, 500 pontos na ronda 3.", "Menu principal."},
        {6, "Configurações", "Volume da Música", "Menu principal."},
    };
    int selecionada = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        jogo->teclas("Down", c.opcao - selecionada);
        selecionada = c.opcao;
        if (c.opcao > 0) {
            ASSERT_TRUE(jogo->ouvir(c.nome));
        }
        jogo->tecla("Return");
        ASSERT_TRUE(jogo->ouvir(c.pronta));
        ASSERT_TRUE(jogo->fechar_janela());
        ASSERT_TRUE(jogo->ouvir(c.volta));
        ASSERT_TRUE(jogo->ouvir(c.nome));
    }
    // Dentro de telas de dentro: a entrada do nome e o briefing.
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Volume da Música"));
    jogo->teclas("Down", 2);
    ASSERT_TRUE(jogo->ouvir("Alterar Nome"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite seu novo nome:"));
    jogo->digitar("Zé");
    ASSERT_TRUE(jogo->ouvir("é"));
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("Cancelado."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    jogo->teclas("Up", 4);
    ASSERT_TRUE(jogo->ouvir("Modo Missão"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Crônicas do Apocalipse. Use as setas para navegar pelos capítulos."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Atenção Recruta, aqui é o Tambri"));
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("De volta ao menu de capítulos."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));

    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
    // Nada foi enviado: nem a partida fechada, nem o nome cancelado.
    EXPECT_EQ(lista_do_site(), ordered_json::array({entrada("Ana", 500, 3)}));
    EXPECT_EQ(config_gravada().value("player_name", ""), "Herói");
}

// A versão nova publicada com o jogo já aberto: a verificação pedida nas
// configurações instala e pede para reiniciar; a próxima abertura já é a nova.
TEST_F(JogavelComSite, AtualizacaoPelasConfiguracoesValeNaProximaAbertura) {
    configurar({{"logo_sound", false}});
    {
        auto jogo = abrir_no_menu();
        ASSERT_TRUE(jogo);
        ASSERT_NO_FATAL_FAILURE(publicar_1_2_0());
        ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 6, "Configurações"));
        jogo->teclas("Down", 4);
        ASSERT_TRUE(jogo->ouvir("Verificar Atualização"));
        jogo->tecla("Return");
        ASSERT_TRUE(jogo->ouvir("Verificando radar de atualizações."));
        ASSERT_TRUE(jogo->ouvir("Nova versão 1.2.0 detectada. A sua é a 1.0.0."));
        ASSERT_TRUE(jogo->ouvir("Atualização instalada. Reinicie o jogo para carregar a nova versão."));
        EXPECT_EQ(apoio::ler(raiz() / "sons" / "game" / "novo.ogg"), "som novo");
        jogo->tecla("Escape");
        ASSERT_TRUE(jogo->ouvir("Menu principal."));
        ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
        // Só uma execução: o jogo não reiniciou sozinho.
        EXPECT_EQ(jogo->console().find("Bem-vindo ao lago!"), jogo->console().rfind("Bem-vindo ao lago!"));
    }
    EXPECT_EQ(config_gravada().value("versao", ""), "1.2.0") << config_gravada().dump();

    Jogo jogo(raiz(), appdata(), pasta.caminho);
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] Versão local: 1.2.0. Verificando servidor..."));
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] O jogo já está na versão mais recente."));
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.achar_janela());
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(jogo));
}

}  // namespace
