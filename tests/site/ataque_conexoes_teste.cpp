// O site contra quem ataca as vagas de conexão, o ranking e os arquivos:
// milhares de conexões paradas de dezenas de endereços, o /64 do IPv6 (num
// espaço de rede próprio, como root), rajadas de pontuações de um endereço,
// links simbólicos na pasta servida e pedidos de tamanho ambíguo.

#include "site/apoio_site.h"

#include "core/arquivos.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace site_teste;
using nlohmann::json;
using Socket = DescritorArquivo;

// Conexão TCP saindo do endereço dado (IPv4 ou IPv6) para o servidor no
// destino dado. No IPv6 o endereço de origem não precisa estar configurado
// (IPV6_FREEBIND): a rota local do espaço de rede do teste cobre o prefixo.
Socket conectar(int porta, const std::string& origem, const std::string& destino = "127.0.0.1") {
    const bool v6 = destino.find(':') != std::string::npos;
    Socket s(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) return s;
    sockaddr_storage local{}, remoto{};
    socklen_t tamanho = 0;
    if (v6) {
        int um = 1;
        ::setsockopt(s.get(), IPPROTO_IPV6, IPV6_FREEBIND, &um, sizeof(um));
        auto* l = reinterpret_cast<sockaddr_in6*>(&local);
        auto* r = reinterpret_cast<sockaddr_in6*>(&remoto);
        l->sin6_family = r->sin6_family = AF_INET6;
        inet_pton(AF_INET6, origem.c_str(), &l->sin6_addr);
        inet_pton(AF_INET6, destino.c_str(), &r->sin6_addr);
        r->sin6_port = htons(static_cast<uint16_t>(porta));
        tamanho = sizeof(sockaddr_in6);
    } else {
        auto* l = reinterpret_cast<sockaddr_in*>(&local);
        auto* r = reinterpret_cast<sockaddr_in*>(&remoto);
        l->sin_family = r->sin_family = AF_INET;
        inet_pton(AF_INET, origem.c_str(), &l->sin_addr);
        inet_pton(AF_INET, destino.c_str(), &r->sin_addr);
        r->sin_port = htons(static_cast<uint16_t>(porta));
        tamanho = sizeof(sockaddr_in);
    }
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&local), tamanho) != 0 ||
        ::connect(s.get(), reinterpret_cast<sockaddr*>(&remoto), tamanho) != 0) {
        s.reset();
    }
    return s;
}

bool enviar(const Socket& s, const std::string& dados) {
    return ::send(s.get(), dados.data(), dados.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(dados.size());
}

// Lê até o servidor fechar (ou o tempo acabar): true quando fechou.
bool ler_ate_fechar(const Socket& s, std::string& recebido, int espera_ms) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
    do {
        pollfd p{s.get(), POLLIN, 0};
        if (::poll(&p, 1, espera_ms > 0 ? 50 : 0) <= 0) continue;
        char bloco[4096];
        ssize_t n = ::recv(s.get(), bloco, sizeof(bloco), MSG_DONTWAIT);
        if (n <= 0) return true;
        recebido.append(bloco, static_cast<size_t>(n));
    } while (std::chrono::steady_clock::now() < limite);
    return false;
}

// Um espaço de rede só desta thread (e dos processos que ela inicia), com o
// loopback no ar e o prefixo 2001:db8::/32 inteiro como local. Volta ao
// espaço de antes no destrutor. Só o root cria.
struct RedePropria {
    Socket original;
    bool pronta = false;
    RedePropria() {
        if (::geteuid() != 0) return;
        original.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        if (!original || ::unshare(CLONE_NEWNET) != 0) return;
        pronta = std::system("ip link set lo up && ip -6 route add local 2001:db8::/32 dev lo") == 0;
    }
    ~RedePropria() {
        if (original) ::setns(original.get(), CLONE_NEWNET);
    }
    RedePropria(const RedePropria&) = delete;
    RedePropria& operator=(const RedePropria&) = delete;
};

class AtaqueConexoesTeste : public ::testing::Test {
protected:
    std::unique_ptr<PastaTemporaria> pasta;
    int inicios = 0;

    void SetUp() override {
        pasta = std::make_unique<PastaTemporaria>(std::string("ataque_conexoes_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        gravar_arquivo(arquivos() / "ver.txt", "1.2.3");
    }
    fs::path arquivos() const { return pasta->caminho / "arquivos"; }
    fs::path banco() const { return pasta->caminho / "site.db"; }

    // Em HTTP simples com --http; senão em HTTPS com a PKI de teste.
    bool subir(ProcessoSite& s, std::vector<std::string> extras, bool http = false) {
        std::vector<std::string> args = {"--porta", "0", "--banco", banco().string(), "--arquivos", arquivos().string()};
        if (http) {
            args.push_back("--http");
        } else {
            args.insert(args.end(), {"--cert", (pasta_pki() / "servidor.pem").string(), "--chave",
                                     (pasta_pki() / "servidor.key").string()});
        }
        args.insert(args.end(), extras.begin(), extras.end());
        return iniciar_site(s, args, pasta->caminho / ("log" + std::to_string(++inicios) + ".txt"));
    }
    static std::string url(const ProcessoSite& s, const std::string& caminho) {
        return "https://www.localhost:" + std::to_string(s.porta) + caminho;
    }
    static RespostaRecebida get(const ProcessoSite& s, const std::string& caminho, const std::string& origem = {}) {
        Pedido p{url(s, caminho), false, "", {}, s.porta};
        p.origem = origem;
        p.tempo_limite_s = 15;
        return requisitar(p);
    }
    static RespostaRecebida pontuacao(const ProcessoSite& s, const std::string& nome, int pontos,
                                      const std::string& origem) {
        Pedido p{url(s, "/brejaval/ranking.php"), true,
                 formulario({{"nome", nome}, {"pontos", std::to_string(pontos)}, {"onda", "1"}}), {}, s.porta};
        p.origem = origem;
        return requisitar(p);
    }
};

// Sob os sanitizadores o site inteiro anda duas a três vezes mais devagar: a
// folga é da instrumentação, não da reserva de vagas.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto prazo_do_jogador = std::chrono::seconds(3);
#else
constexpr auto prazo_do_jogador = std::chrono::seconds(1);
#endif

// 2100 conexões paradas de 35 endereços, cada um abaixo do teto de 64 por
// endereço, enchem as 2000 vagas; a reserva para quem tem poucas conexões
// deixa o jogador entrar na hora, e o prazo curto do handshake TLS devolve
// as vagas em segundos.
TEST_F(AtaqueConexoesTeste, MilharesDeConexoesParadasNaoAtrasamOJogador) {
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {"--prazo", "10"}));
    ASSERT_EQ(get(site, "/brejaval/ver.txt").status, 200);
    std::vector<Socket> paradas;
    paradas.reserve(2100);
    for (int e = 0; e < 35; ++e) {
        for (int i = 0; i < 60; ++i) {
            Socket s = conectar(site.porta, "127.0.20." + std::to_string(e + 1));
            ASSERT_TRUE(s) << e << " " << i;
            paradas.push_back(std::move(s));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto inicio = std::chrono::steady_clock::now();
    RespostaRecebida r = get(site, "/brejaval/ver.txt", "127.0.21.1");
    const auto gasto = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, "1.2.3");
    EXPECT_LT(gasto, prazo_do_jogador)
        << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms";

    // Sem mandar nada, nenhuma passa do prazo do handshake (3 s, bem antes dos 10 do pedido).
    int fechadas = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    std::vector<bool> fim(paradas.size(), false);
    while (fechadas < static_cast<int>(paradas.size()) && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (size_t i = 0; i < paradas.size(); ++i) {
            std::string lixo;
            if (!fim[i] && ler_ate_fechar(paradas[i], lixo, 0)) {
                fim[i] = true;
                ++fechadas;
            }
        }
    }
    EXPECT_EQ(fechadas, static_cast<int>(paradas.size()));
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

// O prazo curto é só do handshake: terminado, o pedido tem o prazo inteiro
// (aqui 10 s), e um cliente que o manda 5 s depois de abrir é atendido.
TEST_F(AtaqueConexoesTeste, HandshakeTerminadoGanhaOPrazoDoPedido) {
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {"--prazo", "10"}));
    CURL* c = curl_easy_init();
    ASSERT_NE(c, nullptr);
    const std::string endereco = url(site, "/brejaval/ver.txt");
    const std::string ca = (pasta_pki() / "ca.pem").string();
    curl_slist* resolver =
        curl_slist_append(nullptr, ("www.localhost:" + std::to_string(site.porta) + ":127.0.0.1").c_str());
    curl_easy_setopt(c, CURLOPT_URL, endereco.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolver);
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    EXPECT_EQ(curl_easy_perform(c), CURLE_OK);  // só a conexão e o handshake
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::string pedido = "GET /brejaval/ver.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    size_t enviados = 0;
    EXPECT_EQ(curl_easy_send(c, pedido.data(), pedido.size(), &enviados), CURLE_OK);
    std::string resposta;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limite) {
        char bloco[4096];
        size_t lidos = 0;
        CURLcode r = curl_easy_recv(c, bloco, sizeof(bloco), &lidos);
        if (r == CURLE_AGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (r != CURLE_OK || lidos == 0) break;
        resposta.append(bloco, lidos);
    }
    curl_easy_cleanup(c);
    curl_slist_free_all(resolver);
    EXPECT_EQ(resposta.rfind("HTTP/1.1 200", 0), 0u) << resposta;
    EXPECT_NE(resposta.find("1.2.3"), std::string::npos) << resposta;
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

// Como root, num espaço de rede próprio: o teto por endereço conta o /64
// inteiro, "--endereco ::" serve também o IPv4, e o registro mostra o /64.
TEST_F(AtaqueConexoesTeste, Ipv6ContaPeloPrefixo64EDuasPilhasNoEnderecoVazio) {
    RedePropria rede;
    if (!rede.pronta) {
        std::fprintf(stderr, "Aviso: sem root (ou sem ip/unshare), o teste do IPv6 num espaço de rede próprio foi pulado.\n");
        GTEST_SKIP() << "precisa de root para criar um espaço de rede";
    }
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {"--endereco", "::", "--prazo", "30", "--conexoes-por-endereco", "8"}, true));
    EXPECT_NE(site.linha.find("http://[::]:"), std::string::npos) << site.linha;
    std::vector<Socket> abertas;
    for (int i = 1; i <= 30; ++i) {
        abertas.push_back(conectar(site.porta, "2001:db8:1:2::" + std::to_string(i), "2001:db8:ffff::1"));
        ASSERT_TRUE(abertas.back()) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int vivas = 0;
    for (auto& s : abertas) {
        std::string lixo;
        if (!ler_ate_fechar(s, lixo, 20)) ++vivas;
    }
    // Contadas quando a conexão começa: as duas threads da rede aceitando ao
    // mesmo tempo podem deixar passar uma a mais.
    EXPECT_GE(vivas, 8);
    EXPECT_LE(vivas, 9);
    // Outro /64, o IPv4 no mesmo socket e o ::1 ainda entram.
    const std::string pedido = "GET /brejaval/ver.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (auto [origem, destino] : {std::pair<std::string, std::string>{"2001:db8:1:3::1", "2001:db8:ffff::1"},
                                   {"127.0.0.1", "127.0.0.1"},
                                   {"::1", "::1"}}) {
        Socket s = conectar(site.porta, origem, destino);
        ASSERT_TRUE(s) << origem;
        ASSERT_TRUE(enviar(s, pedido)) << origem;
        std::string resposta;
        EXPECT_TRUE(ler_ate_fechar(s, resposta, 5000)) << origem;
        EXPECT_NE(resposta.find("200 OK"), std::string::npos) << origem << ": " << resposta;
    }
    abertas.clear();
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
    const std::string log = site_teste::ler_arquivo(site.arquivo_log);
    EXPECT_NE(log.find(" 2001:db8:1:3::/64 GET /brejaval/ver.txt 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 GET /brejaval/ver.txt 200\n"), std::string::npos) << log;
}

// Uma rajada de um endereço guarda só as 5 melhores dele: nunca um quinto
// das 50 servidas, e as dos outros endereços ficam.
TEST_F(AtaqueConexoesTeste, UmEnderecoNaoTomaORanking) {
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {"--pontuacoes-guardadas", "20"}));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(pontuacao(site, "Jogador" + std::to_string(i), 100 + i, "127.0.30." + std::to_string(i + 1)).status, 200);
    }
    // Dois atacantes, 30 pontuações cada, todas acima das dos jogadores.
    for (const char* atacante : {"127.0.31.1", "127.0.31.2"}) {
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(pontuacao(site, std::string("Atacante ") + atacante, 10000 + i, atacante).status, 200) << i;
        }
    }
    json lista = json::parse(get(site, "/brejaval/ranking.json").corpo, nullptr, false);
    ASSERT_TRUE(lista.is_array());
    ASSERT_EQ(lista.size(), 20u);
    for (int a = 0; a < 2; ++a) {
        const std::string nome = a == 0 ? "Atacante 127.0.31.1" : "Atacante 127.0.31.2";
        int deste = 0;
        for (const auto& e : lista) deste += e["nome"] == nome;
        EXPECT_EQ(deste, 5) << nome;
    }
    // As 5 melhores de cada um, e os 10 jogadores inteiros.
    EXPECT_EQ(lista[0], json({{"nome", "Atacante 127.0.31.1"}, {"pontos", 10029}, {"onda", 1}}));
    EXPECT_EQ(lista[9]["pontos"], 10025);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lista[static_cast<size_t>(10 + i)]["pontos"], 109 - i) << i;
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

// Um link simbólico na pasta servida não é seguido: nem para o banco, nem
// para fora dela. O arquivo de verdade segue servido.
TEST_F(AtaqueConexoesTeste, LinkSimbolicoNaPastaServidaNaoESeguido) {
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {}));
    ASSERT_EQ(pontuacao(site, "Ana", 10, "127.0.40.1").status, 200);
    fs::create_symlink(banco(), arquivos() / "brejaval.zip");
    gravar_arquivo(pasta->caminho / "fora.sig", "assinatura de fora");
    fs::create_symlink(pasta->caminho / "fora.sig", arquivos() / "brejaval.zip.sig");
    for (const char* caminho : {"/brejaval/brejaval.zip", "/brejaval/brejaval.zip.sig"}) {
        RespostaRecebida r = get(site, caminho);
        EXPECT_EQ(r.status, 404) << caminho;
        EXPECT_EQ(r.corpo.find("SQLite"), std::string::npos) << caminho;
        EXPECT_EQ(r.corpo.find("assinatura de fora"), std::string::npos) << caminho;
    }
    fs::remove(arquivos() / "brejaval.zip");
    gravar_arquivo(arquivos() / "brejaval.zip", "pacote de verdade");
    EXPECT_EQ(get(site, "/brejaval/brejaval.zip").corpo, "pacote de verdade");
    EXPECT_EQ(get(site, "/brejaval/ver.txt").corpo, "1.2.3");
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

// Content-Length repetido, ou junto com Transfer-Encoding: 400 e a conexão
// fechada, sem gravar nada. O pedido bem formado segue normal.
TEST_F(AtaqueConexoesTeste, TamanhoAmbiguoE400EFecha) {
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {}, true));
    const std::string inicio =
        "POST /brejaval/ranking.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string corpo = "nome=Ambiguo&pontos=5&onda=1";
    const std::string tamanho = "Content-Length: " + std::to_string(corpo.size()) + "\r\n";
    struct Caso {
        const char* descricao;
        std::string pedido;
        bool aceito;
    };
    const std::vector<Caso> casos = {
        {"dois Content-Length iguais", inicio + tamanho + tamanho + "\r\n" + corpo, false},
        {"dois Content-Length diferentes", inicio + tamanho + "Content-Length: 3\r\n\r\n" + corpo, false},
        {"Content-Length e chunked", inicio + tamanho + "Transfer-Encoding: chunked\r\n\r\n" + corpo, false},
        {"chunked e Content-Length", inicio + "Transfer-Encoding: chunked\r\n" + tamanho + "\r\n" + corpo, false},
        {"bem formado", inicio + tamanho + "Connection: close\r\n\r\n" + corpo, true},
    };
    for (const auto& caso : casos) {
        Socket s = conectar(site.porta, "127.0.50.1");
        ASSERT_TRUE(s) << caso.descricao;
        ASSERT_TRUE(enviar(s, caso.pedido)) << caso.descricao;
        std::string resposta;
        EXPECT_TRUE(ler_ate_fechar(s, resposta, 5000)) << caso.descricao;
        EXPECT_EQ(resposta.rfind(caso.aceito ? "HTTP/1.1 200" : "HTTP/1.1 400", 0), 0u) << caso.descricao << ": " << resposta;
    }
    RespostaRecebida lista =
        requisitar({"http://127.0.0.1:" + std::to_string(site.porta) + "/brejaval/ranking.json", false, "", {}, 0});
    EXPECT_EQ(json::parse(lista.corpo, nullptr, false), json::array({{{"nome", "Ambiguo"}, {"pontos", 5}, {"onda", 1}}}));
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

// Iniciado como root sem --usuario, o servidor sobe, mas avisa no stderr.
TEST_F(AtaqueConexoesTeste, RootSemUsuarioAvisa) {
    ProcessoSite site;
    ASSERT_TRUE(subir(site, {}, true));
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
    const bool avisou = site_teste::ler_arquivo(site.arquivo_log).find("Aviso: o servidor segue como root") != std::string::npos;
    EXPECT_EQ(avisou, ::geteuid() == 0) << site_teste::ler_arquivo(site.arquivo_log);
}

}  // namespace
