// O modo acolhedor nas telas: as esperas (resultado ouvido, rede), a opção
// nas configurações, o F1 de cada tela, a loja do clube, o tutorial e o
// visor do ranking que desiste do servidor mudo.
#include "core/acolhedor.h"
#include "core/acolhedor_costura.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/fala_costura.h"
#include "online/menu_ranking.h"
#include "online/menu_ranking_costura.h"
#include "online/ambiente_online.h"
#include "online/servidor_falso.h"
#include "player/player.h"
#include "screens/teclas_telas.h"
#include "screens/apoio_telas.h"
#include "screens/galeria_sons.h"
#include "screens/kdx_login.h"
#include "screens/menu.h"
#include "screens/menu_config.h"
#include "screens/missoes.h"
#include "screens/tutorial.h"
#include "screens/ui_utils.h"
#include "shops/loja_patos.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;

// Uma fala com o instante do relógio falso.
struct FalaComHora {
    std::string texto;
    bool interromper;
    uint32_t quando;
};

class Acolhedor : public apoio::TelaTeste {
protected:
    // A partida que o menu, as missões e o tutorial recebem.
    Partida partida;
    std::vector<FalaComHora> falas;
    std::optional<costura::OuvinteFala> ouvinte;

    void SetUp() override {
        apoio::TelaTeste::SetUp();
        roteiro.limite = 100000;
        config.definir("modo_acolhedor", true);
        ouvinte.emplace([this](const std::string& t, bool i) { falas.push_back({t, i, roteiro.agora}); });
    }
    void TearDown() override {
        ouvinte.reset();
        apoio::TelaTeste::TearDown();
    }
    // Instante da primeira fala igual ao texto; falha quando não houve.
    uint32_t quando(const std::string& texto) const {
        for (const auto& f : falas)
            if (f.texto == texto) return f.quando;
        ADD_FAILURE() << "não falou: " << texto;
        return 0;
    }
    bool falou(const std::string& texto) const {
        return std::any_of(falas.begin(), falas.end(), [&](const FalaComHora& f) { return f.texto == texto; });
    }
    int vezes_falado(const std::string& texto) const {
        return static_cast<int>(
            std::count_if(falas.begin(), falas.end(), [&](const FalaComHora& f) { return f.texto == texto; }));
    }
};

// ------------------------------------------------------ esperar o resultado

// O limite corta o que vem antes do resultado, nunca o resultado; só uma
// tecla apertada durante a espera a pula, não uma que já estava na fila.
TEST_F(Acolhedor, AguardarResultadoEsperaAEstimativaComLimiteEQualquerTeclaPula) {
    const std::string curto = "Você foi derrotado! Pontuação final: 82 pontos na onda 2.";
    const std::string longo(200, 'a');
    const uint32_t fim = duracao_estimada_fala_ms("Fim.");
    struct Caso {
        const char* nome;
        bool ligado;
        std::string antes, resultado;
        std::vector<SDL_Event> na_fila;    // apertadas antes da espera
        std::vector<SDL_Event> na_espera;  // no segundo quadro da espera
        uint32_t minimo, maximo;           // quanto a espera durou, em ms do relógio falso
        bool adiantado;                    // o resultado foi dito de novo, cortando o que vinha antes
    } casos[] = {
        {"desligado: nada espera", false, "Fim.", curto, {}, {}, 0, 0, false},
        // Atrás do "Fim." que se ouvia.
        {"o resultado inteiro", true, "Fim.", curto, {}, {}, fim + duracao_estimada_fala_ms(curto),
         fim + duracao_estimada_fala_ms(curto) + 34, false},
        {"um resultado longo também inteiro", true, "Fim.", longo, {}, {}, fim + duracao_estimada_fala_ms(longo),
         fim + duracao_estimada_fala_ms(longo) + 34, false},
        {"o que vem antes tem seis segundos", true, longo, curto, {}, {},
         ESPERA_MAXIMA_RESULTADO_MS + duracao_estimada_fala_ms(curto),
         ESPERA_MAXIMA_RESULTADO_MS + duracao_estimada_fala_ms(curto) + 68, true},
        {"uma tecla na espera pula", true, "Fim.", curto, {}, {tecla(SDLK_a)}, 0, 68, false},
        {"uma tecla de antes não pula", true, "Fim.", curto, {tecla(SDLK_SPACE), tecla(SDLK_LEFT)}, {},
         fim + duracao_estimada_fala_ms(curto), fim + duracao_estimada_fala_ms(curto) + 34, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        config.definir("modo_acolhedor", c.ligado);
        roteiro.quadro({}).quadro(c.na_espera);
        roteiro.comecar();
        for (SDL_Event e : c.na_fila) SDL_PushEvent(&e);
        falar(c.antes);
        falar_resultado(c.resultado);
        falas.clear();
        const uint32_t inicio = roteiro.agora;
        Relogio relogio;
        aguardar_resultado(tela, relogio);
        EXPECT_GE(roteiro.agora - inicio, c.minimo);
        EXPECT_LE(roteiro.agora - inicio, c.maximo);
        const bool adiantado = !falas.empty() && falas.front().texto == c.resultado && falas.front().interromper;
        EXPECT_EQ(adiantado, c.adiantado);
        roteiro.limpar();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(Acolhedor, FecharDuranteAEsperaDoResultadoVoltaParaATelaDeBaixo) {
    roteiro.quadro({fechar()});
    roteiro.comecar();
    falar_resultado("Saindo da Loja dos Patos.");
    Relogio relogio;
    aguardar_resultado(tela, relogio);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_HasEvent(SDL_QUIT), SDL_TRUE);
}

// ------------------------------------------------------- esperar pela rede

TEST_F(Acolhedor, RedeDesligadoRodaAquiMesmo) {
    config.definir("modo_acolhedor", false);
    std::thread::id onde;
    Relogio relogio;
    EXPECT_TRUE(aguardar_rede(&tela, &relogio, [&onde] { onde = std::this_thread::get_id(); }, true));
    EXPECT_EQ(onde, std::this_thread::get_id());
    EXPECT_TRUE(falas.empty());
}

TEST_F(Acolhedor, RedeAguardeAos3sEACada5sEscapeDesisteSoQuandoPode) {
    struct Caso {
        const char* nome;
        bool cancelavel;
        SDL_Event evento;  // aos 9 s de espera
        bool devolve;      // o valor do trabalho chega
        bool fechar_volta;
    } casos[] = {
        {"Escape desiste", true, tecla(SDLK_ESCAPE), false, false},
        {"fechar desiste e volta à fila", true, fechar(), false, true},
        {"sem desistência, Escape não conta", false, tecla(SDLK_ESCAPE), true, false},
        {"sem desistência, fechar espera e volta à fila", false, fechar(), true, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        falas.clear();
        auto liberar = std::make_shared<std::promise<void>>();
        auto terminou = std::make_shared<std::promise<void>>();
        std::shared_future<void> liberado = liberar->get_future().share();
        std::future<void> fim = terminou->get_future();
        // 9 s de quadros vazios (a 30 por segundo), o evento, mais 1 s, e então o trabalho acaba.
        for (int i = 0; i < 270; ++i) roteiro.quadro({});
        roteiro.quadro({c.evento});
        for (int i = 0; i < 30; ++i) roteiro.quadro({});
        roteiro.quadro({}, [&] {
            liberar->set_value();
            fim.wait();
        });
        // O trabalho ainda guarda o valor depois de avisar o fim: mais 2 s de quadros (antes do
        // próximo "Aguarde…"), cada um com uma folga de verdade para a thread terminar.
        for (int i = 0; i < 60; ++i) {
            roteiro.quadro({}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        }
        roteiro.comecar();
        const uint32_t inicio = roteiro.agora;
        Relogio relogio;
        std::optional<int> valor = aguardar_rede<int>(
            &tela, &relogio,
            [liberado, terminou] {
                liberado.wait();
                terminou->set_value();
                return 42;
            },
            c.cancelavel);
        if (!c.devolve) {
            // A espera acabou no Escape (ou no fechar); o trabalho segue solto até ser liberado.
            EXPECT_FALSE(valor);
            EXPECT_LT(roteiro.agora - inicio, 9100u);
            liberar->set_value();
            EXPECT_TRUE(costura::aguardar_trabalhos_soltos(10000));
        } else {
            EXPECT_EQ(valor, 42);
            EXPECT_GE(roteiro.agora - inicio, 10000u);
        }
        ASSERT_EQ(vezes_falado("Aguarde…"), 2);
        EXPECT_GE(falas[0].quando - inicio, AVISO_REDE_PRIMEIRO_MS);
        EXPECT_LT(falas[0].quando - inicio, AVISO_REDE_PRIMEIRO_MS + 34);
        EXPECT_GE(falas[1].quando - falas[0].quando, AVISO_REDE_INTERVALO_MS - 34);
        EXPECT_LE(falas[1].quando - falas[0].quando, AVISO_REDE_INTERVALO_MS + 34);
        EXPECT_FALSE(falas[0].interromper);
        SDL_PumpEvents();
        EXPECT_EQ(SDL_HasEvent(SDL_QUIT) == SDL_TRUE, c.fechar_volta);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        roteiro.limpar();
    }
}

TEST_F(Acolhedor, RedeAFalhaDoTrabalhoVoltaLancadaAqui) {
    // Quadros com uma folga de verdade, para a thread do trabalho chegar ao fim.
    for (int i = 0; i < 60; ++i) {
        roteiro.quadro({}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    }
    roteiro.comecar();
    Relogio relogio;
    EXPECT_THROW(aguardar_rede(&tela, &relogio, [] { throw std::runtime_error("sem rede"); }, true),
                 std::runtime_error);
    roteiro.limpar();
}

// Uma falha da própria tela durante a espera (aqui, o roteiro que acaba antes
// dela) sobe sem derrubar o processo: a thread do trabalho fica solta e termina.
TEST_F(Acolhedor, RedeFalhaDaTelaDuranteAEsperaLargaOTrabalho) {
    auto liberar = std::make_shared<std::promise<void>>();
    std::shared_future<void> liberado = liberar->get_future().share();
    roteiro.quadro({});
    roteiro.comecar();
    Relogio relogio;
    EXPECT_ANY_THROW(aguardar_rede(&tela, &relogio, [liberado] { liberado.wait(); }, false));
    liberar->set_value();
    EXPECT_TRUE(costura::aguardar_trabalhos_soltos(10000));
}

// Na saída do jogo, o trabalho de uma espera cancelada recebe a parada e
// acaba antes do prazo; sem ela, rodaria para sempre.
TEST_F(Acolhedor, SaidaParaOTrabalhoDeUmaEsperaCancelada) {
    roteiro.quadro({tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    auto viu_parada = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(aguardar_rede(
        &tela, &relogio,
        [viu_parada] {
            while (!parada_pedida()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *viu_parada = true;
        },
        true));
    EXPECT_EQ(encerrar_trabalhos_soltos(std::chrono::steady_clock::now() + std::chrono::seconds(20)), 0);
    EXPECT_TRUE(viu_parada->load());
    roteiro.limpar();
}

// ---------------------------------------------------------- configurações

TEST_F(Acolhedor, OpcaoNasConfiguracoesAntesDeVoltarESoVaiAoArquivoQuandoTrocada) {
    ASSERT_GE(OPCOES_CONFIGURACOES.size(), 3u);
    EXPECT_EQ(OPCOES_CONFIGURACOES[OPCOES_CONFIGURACOES.size() - 3], "Modo acolhedor");
    EXPECT_EQ(OPCOES_CONFIGURACOES[OPCOES_CONFIGURACOES.size() - 2], "Ouvir os sons do jogo");
    EXPECT_EQ(OPCOES_CONFIGURACOES.back(), "Voltar");

    restaurar_padroes();
    // Sair sem trocar: a chave não aparece.
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RETURN), tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    menu_configuracoes(tela, relogio);
    EXPECT_FALSE(ordered_json::parse(apoio::ler(ARQUIVO_CONFIG())).contains("modo_acolhedor"));
    // A opção diz o estado ao chegar, com o modo desligado também.
    EXPECT_EQ(falas[4].texto, "Modo acolhedor, desligado");

    // Direita liga, Esquerda desliga, Direita liga de novo; ao sair vai ao arquivo.
    falas.clear();
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RIGHT), tecla(SDLK_LEFT),
                    tecla(SDLK_RIGHT)})
        .quadro({tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    menu_configuracoes(tela, relogio);
    std::vector<std::string> ditas;
    for (const auto& f : falas) ditas.push_back(f.texto);
    EXPECT_EQ(std::vector<std::string>(ditas.begin() + 2, ditas.end()),
              (std::vector<std::string>{"Voltar", "Ouvir os sons do jogo", "Modo acolhedor, desligado",
                                        "Modo acolhedor Ligado",
                                        "Modo acolhedor Desligado", "Modo acolhedor Ligado"}));
    EXPECT_EQ(ordered_json::parse(apoio::ler(ARQUIVO_CONFIG()))["modo_acolhedor"], true);
}

// ------------------------------------------------------------- F1 por tela

TEST_F(Acolhedor, F1FalaAsTeclasDeCadaTelaSoNoModo) {
    const Missao& m1 = MISSOES.at(1);
    struct Caso {
        const char* tela_ajuda;
        std::function<void(Tela&, Relogio&)> abrir;
        std::vector<SDL_Event> sair;
        std::string desligado;  // o que F1 fala sem o modo ("" = nada)
        // A tela só lê teclas depois desta fala (o visor, depois do download).
        std::string pronta;
    } casos[] = {
        {ajuda::MENU_PRINCIPAL, [this](Tela& t, Relogio& r) { menu_principal(t, r, partida); }, {fechar()},
         AJUDA_MENU_PRINCIPAL, ""},
        {ajuda::CONFIGURACOES, menu_configuracoes, {tecla(SDLK_ESCAPE)}, "", ""},
        {ajuda::LOGIN_KDX, abrir_login_kdx, {tecla(SDLK_ESCAPE)}, "", ""},
        {ajuda::LOJA_PATOS, abrir_loja_patos, {tecla(SDLK_ESCAPE)}, "", ""},
        {ajuda::RANKING, mostrar_ranking_interno, {tecla(SDLK_ESCAPE)}, "",
         "Líder da resistência:  Ana, 300 pontos na ronda 5."},
        {ajuda::GALERIA, abrir_galeria_sons, {tecla(SDLK_ESCAPE)}, "", ""},
        {ajuda::CAPITULOS, [this](Tela& t, Relogio& r) { iniciar_cronicas(t, r, partida); }, {tecla(SDLK_ESCAPE)},
         "", ""},
        {ajuda::BRIEFING, [&m1](Tela& t, Relogio& r) { executar_briefing(t, r, m1); }, {tecla(SDLK_ESCAPE)}, "", ""},
        {ajuda::TUTORIAL, [this](Tela& t, Relogio& r) { iniciar_tutorial(t, r, partida); }, {tecla(SDLK_ESCAPE)},
         "", ""},
        {ajuda::ENTRADA_TEXTO, [](Tela& t, Relogio& r) { entrar_texto(t, r, "Digite:"); }, {tecla(SDLK_ESCAPE)},
         "", ""},
    };
    // O visor precisa de uma lista: a local, com o servidor numa porta fechada.
    costura::EnderecosRanking enderecos(
        {"http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/brejaval/ranking.json?v=1"});
    apoio::AmbienteOnline::escrever(ARQUIVO_RANKING_LOCAL(), R"([{"nome": "Ana", "pontos": 300, "onda": 5}])");
    carregar_som_apito();
    partida.jogador = criar_jogador();
    for (const auto& c : casos) {
        for (bool ligado : {false, true}) {
            SCOPED_TRACE(std::string(c.tela_ajuda) + (ligado ? " ligado" : " desligado"));
            config.definir("modo_acolhedor", ligado);
            falas.clear();
            if (c.pronta.empty()) {
                roteiro.quadro({tecla(SDLK_F1)}).quadro(c.sair);
            } else {
                // O download roda à parte no modo: as teclas só vão quando a tela fala que está pronta.
                // Os quadros do roteiro correm sem esperar o relógio; cada um espera um pouco de
                // verdade, para o download ter tempo de acabar antes que o roteiro acabe.
                auto enviadas = std::make_shared<int>(0);
                for (int i = 0; i < 3000; ++i) {
                    roteiro.quadro({}, [this, &c, enviadas] {
                        if (*enviadas == 0 && !falou(c.pronta)) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            return;
                        }
                        SDL_Event e = *enviadas == 0 ? tecla(SDLK_F1) : c.sair.front();
                        if (*enviadas < 2) SDL_PushEvent(&e);
                        ++*enviadas;
                    });
                }
            }
            roteiro.comecar();
            Relogio relogio;
            c.abrir(tela, relogio);
            const std::string ajuda_da_tela = texto_ajuda(c.tela_ajuda);
            ASSERT_FALSE(ajuda_da_tela.empty());
            EXPECT_EQ(falou(ajuda_da_tela), ligado);
            if (!c.desligado.empty()) {
                EXPECT_EQ(falou(c.desligado), !ligado);
            }
            roteiro.limpar();
        }
    }
    descarregar_som_apito();
}

// As teclas que cada tela atende, escritas aqui à parte da tabela: uma tecla
// que some da tabela (e portanto do F1 e do manual), uma tela que some ou um
// F1 que falta fazem este teste falhar. A ajuda falada traz cada linha, na
// ordem, e nada além delas.
TEST(TabelaDeTeclas, CadaTelaTemF1EAjudaComTodasAsTeclas) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> esperadas = {
        {ajuda::MENU_PRINCIPAL,
         {"Setas para cima e para baixo", "Enter", "Home", "End", "Escape, durante a espera pela rede ao abrir o jogo",
          "F1"}},
        {ajuda::CONFIGURACOES,
         {"Setas para cima e para baixo", "Setas para a esquerda e para a direita", "Enter", "Escape", "F1"}},
        {ajuda::GALERIA, {"Setas para cima e para baixo", "Enter", "Escape", "F1"}},
        {ajuda::PARTIDA,
         {"Setas ou W, A, S, D", "Espaço ou Control esquerdo", "N", "G", "H", "Shift mais Enter", "Tab ou F2", "C",
          "Control mais T", "Barra", "Escape", "F1"}},
        {ajuda::TUTORIAL,
         {"Setas ou W, A, S, D", "N", "Espaço ou Control esquerdo", "G", "H", "Tab ou F2", "Enter", "Escape", "F1"}},
        {ajuda::CAPITULOS, {"Setas para cima e para baixo", "Enter", "Escape", "F1"}},
        {ajuda::BRIEFING, {"Setas para cima e para baixo", "Espaço", "Enter", "Escape", "F1"}},
        {ajuda::CABANA,
         {"Setas ou W, A, S, D", "E", "Setas para cima e para baixo, na vitrine", "Escape, na vitrine", "C",
          "Shift mais Enter", "F1"}},
        {ajuda::LOJA_PATOS, {"Setas para cima e para baixo", "Enter", "F2", "Escape", "F1"}},
        {ajuda::LOGIN_KDX,
         {"Setas para cima e para baixo", "Enter", "Escape", "Escape, durante uma espera pela rede", "F1"}},
        {ajuda::RANKING,
         {"Setas para cima e para baixo", "Enter ou Escape", "Escape, durante uma espera pela rede", "F1"}},
        {ajuda::ENTRADA_TEXTO, {"Letras, números e espaço", "Backspace", "F2", "Enter", "Escape", "F1"}},
    };
    ASSERT_EQ(teclas_por_tela().size(), esperadas.size());
    for (std::size_t n = 0; n < esperadas.size(); ++n) {
        const auto& [tela, teclas] = esperadas[n];
        SCOPED_TRACE(tela);
        EXPECT_EQ(teclas_por_tela()[n].tela, tela) << "as telas ficam na ordem do manual";
        const std::vector<TeclaAjuda>& linhas = teclas_da_tela(tela);
        std::vector<std::string> nomes;
        for (const TeclaAjuda& k : linhas) nomes.push_back(k.tecla);
        EXPECT_EQ(nomes, teclas);

        // O que o F1 fala: o nome da tela e cada linha "tecla: ação.", na ordem.
        apoio::CapturaFala fala;
        falar_ajuda(tela);
        ASSERT_EQ(fala.falas.size(), 1u);
        const std::string& dita = fala.falas[0].first;
        EXPECT_TRUE(fala.falas[0].second);
        std::string montada = "Ajuda de " + tela + ".";
        for (const TeclaAjuda& k : linhas) {
            EXPECT_FALSE(k.acao.empty()) << k.tecla;
            montada += " " + k.tecla + ": " + k.acao + ".";
        }
        // Toda ajuda lembra as teclas do histórico; a do menu principal, também o manual.
        montada += std::string(" ") + AJUDA_HISTORICO;
        if (tela == ajuda::MENU_PRINCIPAL) montada += std::string(" ") + AJUDA_MANUAL;
        EXPECT_EQ(dita, montada);
        EXPECT_EQ(texto_ajuda(tela), dita);
    }
    EXPECT_TRUE(teclas_da_tela("Tela que não existe").empty());
    EXPECT_EQ(texto_ajuda("Tela que não existe"), "");
}

// --------------------------------------------------------- loja do clube

TEST_F(Acolhedor, LojaDoClubeDizOQueJaETeuEOItemPeloNome) {
    struct Caso {
        bool ligado;
        std::vector<std::string> esperadas;
    } casos[] = {
        {false,
         {"Pena de Bronze. 1 V R T. Mais 5 por cento de pontuação.",
          "Lagoa de Prata. 3 V R T. Mais 1 bala por pente.", "Pato Rubi. 5 V R T. Mais 1 ponto de vida máxima.",
          "Saldo atual: 7 V R T. Item equipado: lagoa_prata."}},
        {true,
         {"Pena de Bronze, comprado. 1 V R T. Mais 5 por cento de pontuação.",
          "Lagoa de Prata, equipado. 3 V R T. Mais 1 bala por pente.",
          "Pato Rubi. 5 V R T. Mais 1 ponto de vida máxima.", "Saldo atual: 7 V R T. Item equipado: Lagoa de Prata."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ligado);
        restaurar_padroes();
        config.definir("modo_acolhedor", c.ligado);
        config.definir("kdx_logado", true);
        config.definir("kdx_vrt_coins", 7);
        config.definir("loja_patos_itens", ordered_json::array({"pena_bronze", "lagoa_prata"}));
        config.definir("skin_pato_equipada", "lagoa_prata");
        falas.clear();
        // Da primeira para a última e de volta, depois para a segunda e a terceira.
        roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_F2)})
            .quadro({tecla(SDLK_ESCAPE)});
        roteiro.comecar();
        Relogio relogio;
        abrir_loja_patos(tela, relogio);
        std::vector<std::string> ditas;
        for (std::size_t i = 3; i + 1 < falas.size(); ++i) ditas.push_back(falas[i].texto);
        EXPECT_EQ(ditas, c.esperadas);
        EXPECT_EQ(falas.back().texto, "Saindo da Loja dos Patos.");
        EXPECT_EQ(falas.back().interromper, !c.ligado);
        roteiro.limpar();
    }
    // Nada equipado: "nenhum".
    restaurar_padroes();
    config.definir("modo_acolhedor", true);
    falas.clear();
    roteiro.quadro({tecla(SDLK_F2)}).quadro({tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    abrir_loja_patos(tela, relogio);
    EXPECT_TRUE(falou("Saldo atual: 0 V R T. Item equipado: nenhum."));
}

// -------------------------------------------- despedidas ouvidas no menu

TEST_F(Acolhedor, MenuPrincipalEsperaADespedidaAntesDeFalar) {
    const std::string despedida = "Saindo da Loja dos Patos.";
    struct Caso {
        bool ligado;
        bool tecla_pula;
    } casos[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.ligado) + std::to_string(c.tecla_pula));
        restaurar_padroes();
        config.definir("modo_acolhedor", c.ligado);
        falas.clear();
        // Quarta opção: a loja do clube; Escape nela.
        roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
        // Doze segundos na loja: a saudação já foi dita quando vem o Escape.
        for (int i = 0; i < 360; ++i) roteiro.quadro({});
        roteiro.quadro({tecla(SDLK_ESCAPE)});
        if (c.tecla_pula) roteiro.quadro({tecla(SDLK_SPACE)});
        for (int i = 0; i < 200; ++i) roteiro.quadro({});
        roteiro.quadro({fechar()});
        roteiro.comecar();
        Relogio relogio;
        menu_principal(tela, relogio, partida);
        const uint32_t espera = quando("Menu principal.") - quando(despedida);
        if (!c.ligado) {
            EXPECT_EQ(espera, 0u);
        } else if (c.tecla_pula) {
            EXPECT_LE(espera, 34u);
        } else {
            EXPECT_GE(espera, duracao_estimada_fala_ms(despedida));
            EXPECT_LE(espera, duracao_estimada_fala_ms(despedida) + 34);
        }
        roteiro.limpar();
    }
}

// ------------------------------------------------------------- tutorial

TEST_F(Acolhedor, TutorialARespostaDaAcaoNaoECortadaPeloPassoNovo) {
    carregar_som_apito();
    partida.jogador = criar_jogador();
    // Passo 1 com dois passos de verdade (para cima e de volta), N no passo 2, até o fim.
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_DOWN)})
        .quadro({tecla(SDLK_n)})
        .quadro({tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_n)})
        .quadro({tecla(SDLK_SPACE)})
        .quadro({tecla(SDLK_g)})
        .quadro({tecla(SDLK_h)})
        .quadro({tecla(SDLK_TAB)});
    roteiro.comecar();
    Relogio relogio;
    iniciar_tutorial(tela, relogio, partida);
    descarregar_som_apito();
    auto depois_de = [&](const std::string& texto) -> const FalaComHora* {
        for (std::size_t i = 0; i + 1 < falas.size(); ++i)
            if (falas[i].texto == texto) return &falas[i + 1];
        return nullptr;
    };
    const FalaComHora* passo3 = depois_de("Pato de treino: 5 à direita.");
    ASSERT_TRUE(passo3);
    EXPECT_EQ(passo3->texto, PASSOS_TUTORIAL[2].fala);
    EXPECT_FALSE(passo3->interromper);
    // Uma casa ao lado do pato: ao alcance.
    EXPECT_TRUE(falou("Pato de treino: 1 à direita, ao alcance."));
    EXPECT_FALSE(falas.back().interromper);
    EXPECT_EQ(falas.back().texto, "Tutorial concluído com sucesso. Você já pode jogar.");
    EXPECT_GT(falta_ouvir_resultado_ms(), 0u);
}

// ------------------------------------------- o visor e o servidor mudo

// Uma porta que aceita conexões e nunca responde (o núcleo completa o
// aperto de mãos; ninguém lê). Fechada, as conexões na fila são recusadas.
struct PortaMuda {
    int fd = -1;
    int porta = 0;
    PortaMuda() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("porta muda");
        porta = ntohs(a.sin_port);
    }
    void fechar_porta() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~PortaMuda() { fechar_porta(); }
};

TEST_F(Acolhedor, VisorDesisteDoServidorMudoComEscapeEMostraOLocal) {
    PortaMuda muda;
    costura::EnderecosRanking enderecos({"http://127.0.0.1:" + std::to_string(muda.porta) + "/ranking.json?v=1"});
    apoio::AmbienteOnline::escrever(ARQUIVO_RANKING_LOCAL(), R"([{"nome": "Ana", "pontos": 300, "onda": 5}])");
    // 4 s sem resposta (um "Aguarde…"), Escape; depois Escape sai do visor.
    for (int i = 0; i < 120; ++i) roteiro.quadro({});
    roteiro.quadro({tecla(SDLK_ESCAPE)}).quadro({tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    mostrar_ranking_interno(tela, relogio);
    muda.fechar_porta();
    EXPECT_TRUE(costura::aguardar_trabalhos_soltos(20000));
    std::vector<std::string> ditas;
    for (const auto& f : falas) ditas.push_back(f.texto);
    EXPECT_EQ(ditas, (std::vector<std::string>{"Acessando registros da resistência. Aguarde.", "Aguarde…",
                                               "Exibindo ranking local salvo no jogo.",
                                               "Líder da resistência:  Ana, 300 pontos na ronda 5."}));
}

}  // namespace
