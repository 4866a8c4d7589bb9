// O site de verdade sob pedidos hostis: corpos enormes, codificados ou
// "chunked", intervalos demais, clientes que gotejam.

#include "site/apoio_site.h"

#include "core/arquivos.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace site_teste;
using nlohmann::json;

constexpr std::uint64_t MIB = 1024 * 1024;

// Memória residente do processo, em KiB.
long memoria_kib(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(f, linha)) {
        if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
    }
    return -1;
}

// Uma conexão crua: fecha no fim do escopo.
using Socket = DescritorArquivo;

// Conexão TCP crua, saindo do endereço de loopback dado.
Socket conectar(int porta, const char* origem) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, origem, &local.sin_addr);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local));
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<uint16_t>(porta));
    inet_pton(AF_INET, "127.0.0.1", &destino.sin_addr);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&destino), sizeof(destino)) != 0) {
        s.reset();
    }
    return s;
}

bool enviar(const Socket& s, const std::string& dados) {
    return ::send(s.get(), dados.data(), dados.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(dados.size());
}

// true quando o servidor fechou a conexão (fim ou erro); o que chegou antes
// fica em recebido.
bool fechada(const Socket& s, std::string& recebido, int espera_ms = 0) {
    pollfd p{s.get(), POLLIN, 0};
    while (::poll(&p, 1, espera_ms) > 0) {
        char bloco[4096];
        ssize_t n = ::recv(s.get(), bloco, sizeof(bloco), MSG_DONTWAIT);
        if (n <= 0) return true;
        recebido.append(bloco, static_cast<size_t>(n));
    }
    return false;
}

class AbusoTeste : public ::testing::Test {
protected:
    std::unique_ptr<PastaTemporaria> pasta;
    ProcessoSite site;
    std::string zip;

    void SetUp() override {
        pasta = std::make_unique<PastaTemporaria>(std::string("abuso_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        zip.assign(MIB, 'z');
        for (size_t i = 0; i < zip.size(); i += 997) zip[i] = static_cast<char>(i);
        gravar_arquivo(pasta->caminho / "arquivos" / "ver.txt", "1.2.3");
        gravar_arquivo(pasta->caminho / "arquivos" / "brejaval.zip", zip);
        ASSERT_TRUE(subir(site, {"--prazo", "2", "--cert", (pasta_pki() / "servidor.pem").string(), "--chave",
                                 (pasta_pki() / "servidor.key").string()}));
    }
    void TearDown() override {
        if (site.pid > 0) {
            EXPECT_EQ(parar_site(site, SIGTERM), 0);
        }
    }

    bool subir(ProcessoSite& s, std::vector<std::string> extras) {
        std::vector<std::string> args = {"--porta", "0", "--banco", (pasta->caminho / "site.db").string(),
                                         "--arquivos", (pasta->caminho / "arquivos").string()};
        args.insert(args.end(), extras.begin(), extras.end());
        return iniciar_site(s, args, pasta->caminho / ("log" + std::to_string(++inicios) + ".txt"));
    }
    int inicios = 0;

    std::string url(const std::string& caminho) const {
        return "https://www.localhost:" + std::to_string(site.porta) + caminho;
    }
    RespostaRecebida get(const std::string& caminho, std::vector<std::string> cabecalhos = {}) {
        Pedido p{url(caminho), false, "", {}, site.porta};
        p.cabecalhos = std::move(cabecalhos);
        return requisitar(p);
    }
    json lista() { return json::parse(get("/brejaval/ranking.json").corpo, nullptr, false); }
};

TEST_F(AbusoTeste, PedidosHostisSaoRecusadosSemCrescerAMemoria) {
    // Aquece: a primeira conexão TLS, a lista, um login e um POST aceito
    // alocam o que ficam usando.
    ASSERT_EQ(get("/brejaval/ver.txt").status, 200);
    ASSERT_EQ(requisitar({url("/brejaval/ranking.php"), true, "nome=A&pontos=1&onda=1", {}, site.porta}).status, 200);

    std::string muitos_intervalos = "Range: bytes=0-";
    for (int i = 1; i < 100; ++i) muitos_intervalos += "," + std::to_string(i) + "-";
    struct Caso {
        const char* descricao;
        Pedido pedido;
        long status;  // 0: a conexão é cortada (sem resposta)
        std::size_t corpo_maximo;
    };
    auto post = [&](const std::string& caminho) {
        Pedido p{url(caminho), true, "nome=B&pontos=2&onda=1", {}, site.porta};
        return p;
    };
    Pedido grande = post("/brejaval/ranking.php");
    grande.corpo_gerado = 100 * MIB;
    Pedido chunked = grande;
    chunked.chunked = true;
    Pedido gzip = post("/brejaval/ranking.php");
    gzip.cabecalhos = {"Content-Encoding: gzip"};
    Pedido gzip_login = post("/login/api_login.php");
    gzip_login.cabecalhos = {"Content-Encoding: gzip"};
    Pedido chunked_login = chunked;
    chunked_login.url = url("/login/api_login.php");
    Pedido transferencia_gzip = post("/brejaval/ranking.php");
    transferencia_gzip.cabecalhos = {"Transfer-Encoding: gzip, chunked"};
    Pedido intervalos{url("/brejaval/brejaval.zip"), false, "", {}, site.porta};
    intervalos.cabecalhos = {muitos_intervalos};
    Pedido cabecalho_gigante{url("/brejaval/ver.txt"), false, "", {}, site.porta};
    cabecalho_gigante.cabecalhos = {"X-Lixo: " + std::string(100 * 1024, 'x')};

    const std::vector<Caso> casos = {
        {"Content-Length de 100 MiB", grande, 413, 1024},
        {"100 MiB em chunked", chunked, 0, 0},
        {"100 MiB em chunked no login", chunked_login, 0, 0},
        {"corpo gzip", gzip, 415, 1024},
        {"corpo gzip no login", gzip_login, 415, 1024},
        {"Transfer-Encoding gzip", transferencia_gzip, -1, 1024},
        {"cem intervalos sobrepostos", intervalos, 416, 1024},
        {"cabeçalho de 100 KiB", cabecalho_gigante, -1, 1024},
    };
    for (const auto& caso : casos) {
        long antes = memoria_kib(site.pid);
        RespostaRecebida r = requisitar(caso.pedido);
        long depois = memoria_kib(site.pid);
        if (caso.status == 0) {
            EXPECT_NE(r.codigo_curl, CURLE_OK) << caso.descricao << ": " << r.status;
        } else if (caso.status < 0) {
            EXPECT_TRUE(r.codigo_curl != CURLE_OK || r.status >= 400) << caso.descricao << ": " << r.status;
        } else {
            EXPECT_EQ(r.status, caso.status) << caso.descricao;
        }
        EXPECT_LE(r.corpo.size(), caso.corpo_maximo) << caso.descricao;
        EXPECT_LT(depois - antes, 8 * 1024) << caso.descricao << ": " << antes << " KiB -> " << depois << " KiB";
    }
    // Nada do que foi recusado entrou no ranking, e o servidor segue de pé.
    EXPECT_EQ(lista(), json::array({{{"nome", "A"}, {"pontos", 1}, {"onda", 1}}}));

    // Um intervalo só é servido.
    RespostaRecebida parte = get("/brejaval/brejaval.zip", {"Range: bytes=1000-1009"});
    EXPECT_EQ(parte.status, 206);
    EXPECT_EQ(parte.corpo, zip.substr(1000, 10));
    EXPECT_EQ(parte.cabecalhos["content-range"], "bytes 1000-1009/" + std::to_string(MIB));
    RespostaRecebida inteiro = get("/brejaval/brejaval.zip");
    EXPECT_EQ(inteiro.status, 200);
    EXPECT_EQ(inteiro.corpo, zip);
}

TEST_F(AbusoTeste, EnxurradaDePontuacoesDeUmEnderecoLeva429) {
    auto post = [&](const std::string& origem, const std::string& corpo) {
        Pedido p{url("/brejaval/ranking.php"), true, corpo, {}, site.porta};
        p.origem = origem;
        return requisitar(p);
    };
    // A rajada de 30, nas duas formas que o jogo manda.
    for (int i = 0; i < 30; ++i) {
        const std::string corpo = i % 2 ? "nome=Enxurrada&pontos=" + std::to_string(1000 + i) + "&onda=1"
                                        : formulario({{"ranking", R"({"nome": "Enxurrada", "pontos": )" +
                                                                      std::to_string(1000 + i) + R"(, "onda": 1})"}});
        ASSERT_EQ(post("127.0.0.21", corpo).status, 200) << i;
    }
    for (int i = 0; i < 20; ++i) {
        RespostaRecebida r = post("127.0.0.21", "nome=Enxurrada&pontos=999999&onda=9");
        ASSERT_EQ(r.status, 429) << i;
        // Fora de 2xx o jogo guarda a pontuação e reenvia depois; o corpo
        // também não diz "sucesso".
        EXPECT_EQ(r.corpo.find("sucesso"), std::string::npos) << r.corpo;
        EXPECT_EQ(json::parse(r.corpo, nullptr, false).value("status", ""), "erro") << r.corpo;
        const std::string depois = r.cabecalhos["retry-after"];
        ASSERT_FALSE(depois.empty());
        EXPECT_GE(std::stoi(depois), 1);
        EXPECT_LE(std::stoi(depois), 10);
    }
    // Outro endereço não paga pelo primeiro; um corpo inválido segue 400.
    EXPECT_EQ(post("127.0.0.22", "nome=Vizinho&pontos=5&onda=1").status, 200);
    EXPECT_EQ(post("127.0.0.21", "nome=&pontos=5&onda=1").status, 400);
    // Do endereço da rajada o ranking guarda só as 5 melhores.
    json l = lista();
    ASSERT_TRUE(l.is_array());
    EXPECT_EQ(l.size(), 6u);
    EXPECT_EQ(l.front(), json({{"nome", "Enxurrada"}, {"pontos", 1029}, {"onda", 1}}));
    EXPECT_EQ(l[4], json({{"nome", "Enxurrada"}, {"pontos", 1025}, {"onda", 1}}));
    EXPECT_EQ(l.back(), json({{"nome", "Vizinho"}, {"pontos", 5}, {"onda", 1}}));
}

TEST_F(AbusoTeste, CemConexoesLentasNaoPrendemOsOutrosECaemNoPrazo) {
    // Cem conexões que começam um handshake TLS (registro de 512 bytes
    // anunciado) e mandam um byte de cada vez, de quatro endereços.
    const char* origens[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<Socket> lentas;
    for (int i = 0; i < 100; ++i) {
        lentas.push_back(conectar(site.porta, origens[i % 4]));
        ASSERT_GE(lentas.back().get(), 0) << i;
        ASSERT_TRUE(enviar(lentas.back(), std::string("\x16\x03\x01\x02\x00", 5)));
    }
    for (auto& s : lentas) enviar(s, "\x01");

    // Um jogador de verdade ainda é atendido enquanto elas gotejam.
    Pedido versao{url("/brejaval/ver.txt"), false, "", {}, site.porta};
    versao.tempo_limite_s = 5;
    RespostaRecebida r = requisitar(versao);
    EXPECT_EQ(r.codigo_curl, CURLE_OK);
    EXPECT_EQ(r.corpo, "1.2.3");

    // Gotejando, cada uma é cortada quando passa o prazo do pedido (2 s).
    size_t cortadas = 0;
    std::vector<bool> fim(lentas.size(), false);
    for (int volta = 0; volta < 40 && cortadas < lentas.size(); ++volta) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        for (size_t i = 0; i < lentas.size(); ++i) {
            std::string lixo;
            if (!fim[i] && (fechada(lentas[i], lixo) || !enviar(lentas[i], "\x01"))) {
                fim[i] = true;
                ++cortadas;
            }
        }
    }
    EXPECT_EQ(cortadas, lentas.size());
}

TEST_F(AbusoTeste, GotejarCabecalhoOuCorpoEstouraOPrazo) {
    ProcessoSite http;
    ASSERT_TRUE(subir(http, {"--http", "--prazo", "2"}));
    struct Caso {
        const char* descricao;
        std::string inicio;
    };
    const Caso casos[] = {
        {"cabeçalhos", "GET /brejaval/ver.txt HTTP/1.1\r\nHost: x\r\nX-Lento: "},
        {"corpo", "POST /brejaval/ranking.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                  "application/x-www-form-urlencoded\r\nContent-Length: 200\r\n\r\nnome=Lento&pontos=9&onda=1&x="},
    };
    for (const auto& caso : casos) {
        Socket s = conectar(http.porta, "127.0.0.1");
        ASSERT_TRUE(enviar(s, caso.inicio)) << caso.descricao;
        std::string recebido;
        bool cortada = false;
        for (int i = 0; i < 60 && !cortada; ++i) {
            cortada = fechada(s, recebido, 200) || !enviar(s, "a");
        }
        EXPECT_TRUE(cortada) << caso.descricao;
        EXPECT_EQ(recebido.find("200 OK"), std::string::npos) << caso.descricao << ": " << recebido;
    }
    EXPECT_EQ(parar_site(http, SIGTERM), 0);
    EXPECT_EQ(lista(), json::array());
}

TEST_F(AbusoTeste, LimiteDeConexoesPorEndereco) {
    ProcessoSite http;
    ASSERT_TRUE(subir(http, {"--http", "--prazo", "60", "--conexoes-por-endereco", "8"}));
    std::vector<Socket> abertas;
    for (int i = 0; i < 8; ++i) abertas.push_back(conectar(http.porta, "127.0.0.7"));
    // A nona do mesmo endereço é fechada; as oito continuam abertas, e outro
    // endereço ainda entra.
    Socket nona = conectar(http.porta, "127.0.0.7");
    std::string recebido;
    bool nona_fechada = false;
    for (int i = 0; i < 50 && !nona_fechada; ++i) nona_fechada = fechada(nona, recebido, 200);
    EXPECT_TRUE(nona_fechada);
    for (auto& s : abertas) EXPECT_FALSE(fechada(s, recebido));
    Socket outra = conectar(http.porta, "127.0.0.8");
    ASSERT_TRUE(enviar(outra, "GET /brejaval/ver.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string resposta;
    for (int i = 0; i < 50 && !fechada(outra, resposta, 200); ++i) {
    }
    EXPECT_NE(resposta.find("200 OK"), std::string::npos) << resposta;
    EXPECT_EQ(parar_site(http, SIGTERM), 0);
}

// Quem lê a resposta devagar demais é cortado (com RST: o kernel não segue
// entregando os megabytes que estavam no buffer, no ritmo do leitor): o que
// para de ler em prazo segundos, e o que lê sempre, mas abaixo da taxa
// mínima, na primeira janela. Quem lê normalmente recebe o pacote inteiro.
TEST_F(AbusoTeste, LeitorLentoDemaisECortado) {
    // Maior que o que os buffers do kernel guardam: a resposta fica saindo.
    std::string grande(16 * MIB, 'p');
    for (size_t i = 0; i < grande.size(); i += 4093) grande[i] = static_cast<char>(i);
    gravar_arquivo(pasta->caminho / "arquivos" / "brejaval.zip", grande);
    ProcessoSite http;
    // Janelas de 2 s; 1 MiB/s de mínimo, para o teste caber em segundos.
    ASSERT_TRUE(subir(http, {"--http", "--prazo", "2", "--taxa-minima", "1024"}));

    struct Caso {
        const char* descricao;
        size_t bytes_por_leitura;  // a cada 100 ms
    };
    const Caso casos[] = {
        {"240 bytes por segundo", 24},
        {"320 KiB/s, abaixo do mínimo", 32 * 1024},
    };
    for (const auto& caso : casos) {
        Socket lento = conectar(http.porta, "127.0.0.9");
        ASSERT_TRUE(enviar(lento, "GET /brejaval/brejaval.zip HTTP/1.1\r\nHost: x\r\n\r\n")) << caso.descricao;
        // Até 15 s; o RST aparece no poll antes do que está no buffer de recepção.
        const auto inicio = std::chrono::steady_clock::now();
        size_t recebidos = 0;
        bool cortada = false;
        std::string bloco(caso.bytes_por_leitura, '\0');
        while (!cortada && std::chrono::steady_clock::now() - inicio < std::chrono::seconds(15)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pollfd p{lento.get(), POLLIN | POLLRDHUP, 0};
            cortada = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
            ssize_t n = cortada ? 0 : ::recv(lento.get(), bloco.data(), bloco.size(), MSG_DONTWAIT);
            if (n > 0) recebidos += static_cast<size_t>(n);
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
        EXPECT_TRUE(cortada) << caso.descricao << ": " << recebidos << " bytes em " << ms.count() << " ms";
        EXPECT_LT(ms, std::chrono::seconds(8)) << caso.descricao;
        EXPECT_LT(recebidos, grande.size()) << caso.descricao;
    }

    // Com a mesma taxa mínima, o pacote sai inteiro para quem lê.
    RespostaRecebida inteiro = requisitar({"http://127.0.0.1:" + std::to_string(http.porta) + "/brejaval/brejaval.zip", false,
                                   "", {}, 0});
    EXPECT_EQ(inteiro.codigo_curl, CURLE_OK);
    EXPECT_TRUE(inteiro.corpo == grande) << inteiro.corpo.size();
    EXPECT_EQ(parar_site(http, SIGTERM), 0);
}

// Além de --conexoes, as conexões novas não são aceitas: esperam na fila do
// sistema e entram quando uma vaga abre.
TEST_F(AbusoTeste, AlemDoLimiteTotalAConexaoEspera) {
    ProcessoSite http;
    ASSERT_TRUE(subir(http, {"--http", "--prazo", "60", "--conexoes", "4"}));
    // Quatro endereços, uma conexão cada: a última vaga é da reserva para
    // quem tem poucas, e um endereço só não a pegaria.
    std::vector<Socket> abertas;
    for (int i = 0; i < 4; ++i) abertas.push_back(conectar(http.porta, ("127.0.0." + std::to_string(12 + i)).c_str()));
    // Sem nada enviado, as quatro ocupam as vagas até o prazo.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Socket quinta = conectar(http.porta, "127.0.0.11");
    ASSERT_GE(quinta.get(), 0);
    ASSERT_TRUE(enviar(quinta, "GET /brejaval/ver.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string resposta;
    EXPECT_FALSE(fechada(quinta, resposta, 1000)) << resposta;
    EXPECT_EQ(resposta, "");
    abertas.pop_back();
    for (int i = 0; i < 50 && !fechada(quinta, resposta, 200); ++i) {
    }
    EXPECT_NE(resposta.find("200 OK"), std::string::npos) << resposta;
    EXPECT_EQ(parar_site(http, SIGTERM), 0);
}

}  // namespace
