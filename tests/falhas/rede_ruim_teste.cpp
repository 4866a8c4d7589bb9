// Um site que trava, corta a conexão no meio ou responde lixo: a partida
// nunca espera a rede, cada pedido termina no seu prazo e lixo é falha (a
// pontuação fica na cache para depois).

#include "core/console_costura.h"
#include "match/ambiente_partida.h"
#include "online/ambiente_online.h"
#include "online/atualizador_costura.h"
#include "online/servidor_falso.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using apoio::RespostaFalsa;
using apoio::ServidorFalso;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Segura as respostas do servidor falso até ser aberta (ou até o teto, para
// um teste com defeito não travar para sempre).
struct Represa {
    std::mutex trava;
    std::condition_variable aviso;
    bool aberta = false;
    void segurar(std::chrono::seconds teto) {
        std::unique_lock<std::mutex> espera(trava);
        aviso.wait_for(espera, teto, [&] { return aberta; });
    }
    void abrir() {
        {
            std::lock_guard<std::mutex> guarda(trava);
            aberta = true;
        }
        aviso.notify_all();
    }
};

// Abre a represa ao sair do escopo, antes de o servidor parar.
struct AbreAoSair {
    Represa& r;
    ~AbreAoSair() { r.abrir(); }
};

// Servidor que nem fala HTTP: lê o pedido e devolve bytes sem sentido. O
// mudo aceita, lê o pedido e nunca responde, com a conexão aberta.
struct ServidorLixo {
    int escuta = -1;
    int porta = 0;
    std::atomic<bool> parar{false};
    std::vector<int> abertas;  // só a thread do servidor mexe, até o join
    std::thread thread;

    explicit ServidorLixo(bool mudo = false) {
        escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tam = sizeof end;
        if (::bind(escuta, reinterpret_cast<sockaddr*>(&end), tam) != 0 || ::listen(escuta, 16) != 0) return;
        ::getsockname(escuta, reinterpret_cast<sockaddr*>(&end), &tam);
        porta = ntohs(end.sin_port);
        thread = std::thread([this, mudo] {
            while (!parar) {
                pollfd p{escuta, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                int fd = ::accept(escuta, nullptr, nullptr);
                if (fd < 0) continue;
                char bloco[4096];
                pollfd l{fd, POLLIN, 0};
                if (::poll(&l, 1, 500) > 0) (void)::recv(fd, bloco, sizeof bloco, 0);
                if (mudo) {
                    abertas.push_back(fd);
                    continue;
                }
                const char lixo[] = "\x01\xfe LIXO sucesso \xff\x00\r\n\r\n{\"ok\": true}";
                (void)::send(fd, lixo, sizeof lixo - 1, MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    }
    ~ServidorLixo() {
        parar = true;
        if (thread.joinable()) thread.join();
        for (int fd : abertas) ::close(fd);
        ::close(escuta);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(porta) + "/brejaval/ranking.php"; }
};

double segundos_desde(std::chrono::steady_clock::time_point inicio) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

}  // namespace

// ------------------------------------------------------------- a partida segue

namespace {
using FalhasRedePartida = teste_partida::AmbientePartida;
}

// O envio manual de uma partida vai para um site que segura a resposta: os
// quadros continuam enquanto o pedido está parado no servidor.
TEST_F(FalhasRedePartida, PartidaSegueComOSiteTravado) {
    Represa represa;
    std::atomic<bool> respondido{false};
    ServidorFalso servidor([&](const apoio::PedidoHttp&) {
        represa.segurar(std::chrono::seconds(30));
        respondido = true;
        return RespostaFalsa(200, "{\"status\": \"sucesso\"}");
    });
    AbreAoSair abre{represa};
    std::optional<costura::UrlsEnvioRanking> urls;
    urls.emplace(std::vector<std::string>{servidor.url("/brejaval/ranking.php")});
    envio.reset();  // o envio de verdade, pela rede

    int quadro_chegada = -1, quadros_com_pedido_parado = -1;
    lote({teste_partida::tecla(SDLK_SLASH)}, KMOD_NONE, [this] { jogador.pontos = 150; });
    acao([&] {
        // O pedido chega ao servidor por outra thread; a partida não o espera.
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (servidor.pedidos().empty() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!servidor.pedidos().empty()) quadro_chegada = esperas;
    });
    vazios(60);
    acao([&] {
        if (!respondido && quadro_chegada >= 0) quadros_com_pedido_parado = esperas - quadro_chegada;
    });
    lote({teste_partida::tecla(SDLK_ESCAPE)});
    EXPECT_EQ(rodar_partida(), ResultadoPartida::menu);
    EXPECT_TRUE(falou("Sincronizando ranking manual. 150 pontos."));
    ASSERT_GE(quadro_chegada, 0) << "o envio nunca chegou ao site";
    EXPECT_GE(quadros_com_pedido_parado, 60) << "a partida parou esperando a rede";

    // Solta o site: a thread de envio termina sozinha, com sucesso.
    ouvinte_fala.reset();
    espera.reset();
    represa.abrir();
    apoio::AmbienteOnline::esperar_envios();
    auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_NE(pedidos[0].corpo.find("150"), std::string::npos) << pedidos[0].corpo;
    urls.reset();
}

// --------------------------------------------------- prazos e respostas ruins

namespace {
using FalhasRede = apoio::AmbienteOnline;
}

// Cada pedido de pontuação termina no prazo (conexão + leitura) e nada do
// que um site ruim responde passa por sucesso.
TEST_F(FalhasRede, PedidoDePontuacaoTerminaNoPrazoComSiteRuim) {
    struct Caso {
        const char* nome;
        std::function<RespostaFalsa()> resposta;
    };
    Represa represa;
    const Caso casos[] = {
        {"trava sem responder", [&] {
             represa.segurar(std::chrono::seconds(20));
             return RespostaFalsa(200, "");
         }},
        {"goteja um byte por vez", [] {
             RespostaFalsa r(200, "{\"status\": \"sucesso\"}" + std::string(200, ' '));
             r.gotejar_ms = 300;
             return r;
         }},
        {"corta no meio", [] {
             RespostaFalsa r(200, "{\"status\": \"sucesso\"}");
             r.cortar = true;
             return r;
         }},
        {"página de erro", [] { return RespostaFalsa(200, "<html><body>Erro interno</body></html>"); }},
        {"bytes sem sentido", [] { return RespostaFalsa(200, std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)); }},
        {"lista JSON", [] { return RespostaFalsa(200, "[{\"status\": \"ok\"}]"); }},
        {"erro do servidor com sucesso no corpo", [] { return RespostaFalsa(503, "sucesso"); }},
    };
    const long prazo_s = 1;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        {
            std::lock_guard<std::mutex> guarda(represa.trava);
            represa.aberta = false;
        }
        ServidorFalso servidor([&](const apoio::PedidoHttp&) { return caso.resposta(); });
        AbreAoSair abre{represa};
        urls_envio.emplace(std::vector<std::string>{servidor.url("/brejaval/ranking.php")});
        auto inicio = std::chrono::steady_clock::now();
        EXPECT_FALSE(ranking::_entregar_pontuacao(entrada("Prazo", 10, 1), prazo_s));
        // Dois formatos, cada pedido com prazo de conexão + leitura.
        EXPECT_LT(segundos_desde(inicio), 2 * (2 * prazo_s) + 2.0);
        represa.abrir();
    }
    urls_envio.reset();
}

// Um site por HTTP que aceita o pedido e nunca responde: cada pedido desiste
// no prazo de leitura, contado do envio (o corpo do POST que saiu não conta
// como resposta do servidor), nos dois formatos.
TEST_F(FalhasRede, PedidoPorHttpSemRespostaDesisteNoPrazo) {
    ServidorLixo mudo(true);
    ASSERT_GT(mudo.porta, 0);
    urls_envio.emplace(std::vector<std::string>{mudo.url()});
    const long prazo_s = 3;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(ranking::_entregar_pontuacao(entrada("Sem resposta", 10, 1), prazo_s));
    const double gasto = segundos_desde(inicio);
    // A libcurl confere o prazo a cada segundo: até 1 s de folga por pedido.
    EXPECT_GE(gasto, 2 * prazo_s - 0.5);
    EXPECT_LT(gasto, 2 * (prazo_s + 1.5));
    const std::string esperada = "Erro ao enviar para " + mudo.url() + ": o servidor ficou 3 s sem responder";
    EXPECT_EQ(mensagens_log(), (std::vector<std::string>{esperada, esperada}));
    urls_envio.reset();
}

// Lixo, corte e um site que nem fala HTTP: as três tentativas falham e a
// pontuação vai para as duas cópias da cache, com o aviso falado.
TEST_F(FalhasRede, RespostaRuimEFalhaEAPontuacaoFicaNaCache) {
    ServidorLixo lixo;
    ASSERT_GT(lixo.porta, 0);
    ServidorFalso pagina([](const apoio::PedidoHttp&) { return RespostaFalsa(200, "<html>manutenção</html>"); });
    ServidorFalso corte([](const apoio::PedidoHttp&) {
        RespostaFalsa r(200, "sucesso");
        r.cortar = true;
        return r;
    });
    urls_envio.emplace(std::vector<std::string>{lixo.url(), pagina.url("/brejaval/ranking.php"),
                                                corte.url("/brejaval/ranking.php")});
    ordered_json e = entrada("Teimoso", 777, 4);
    ranking::_processar_envio(e);
    EXPECT_EQ(ler_json(ARQUIVO_CACHE()), ordered_json::array({e}));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), ordered_json::array({e}));
    EXPECT_EQ(fala->textos(), std::vector<std::string>{"Servidor offline. Pontuação guardada."});
    auto log = mensagens_log();
    EXPECT_NE(std::find(log.begin(), log.end(), "RESULTADO FINAL: Todas as tentativas falharam. Salvando em cache."),
              log.end());
    // Cada tentativa passou pelos três sites, nos dois formatos.
    EXPECT_EQ(pagina.pedidos().size(), 6u);
    EXPECT_EQ(corte.pedidos().size(), 6u);
    urls_envio.reset();
}

// A procura de atualização com um site travado desiste no prazo de 5 s e o
// jogo segue para o menu.
TEST_F(FalhasRede, VerificacaoDeVersaoDesisteNoPrazo) {
    Represa represa;
    ServidorFalso servidor([&](const apoio::PedidoHttp&) {
        represa.segurar(std::chrono::seconds(20));
        return RespostaFalsa(200, "9.9.9");
    });
    AbreAoSair abre{represa};
    atualizador::FonteAtualizacao f;
    f.versao_url = servidor.url("/brejaval/ver.txt");
    f.zip_url = servidor.url("/brejaval/brejaval.zip");
    f.assinatura_url = servidor.url("/brejaval/brejaval.zip.sig");
    fonte_atualizacao.emplace(f);
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(verificar_atualizacao());
    EXPECT_LT(segundos_desde(inicio), 5.0 + 2.0);
    ASSERT_FALSE(console_linhas.empty());
    EXPECT_EQ(console_linhas.back().rfind("[UPDATE] Falha na conexão ou servidor offline: ", 0), 0u)
        << console_linhas.back();
    EXPECT_FALSE(config.tem("versao"));
    represa.abrir();
    fonte_atualizacao.reset();
}
