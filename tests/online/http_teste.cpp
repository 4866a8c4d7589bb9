/*
 * Exercises the HTTP client against real servers on the loopback: form encoding, headers,
 * redirects, downloads, size limits and deadlines. Plain HTTP cases start a fake server whose
 * lambda picks the reply from the request, call the client, then compare the returned value and,
 * in some tests, the requests the server recorded. The last case adds an openssl child process,
 * because it needs a redirect that leaves HTTPS. Failures are expected as ok == false with an
 * error text, not as exceptions.
 */
#include "apoio/apoio.h"
#include "online/http.h"
#include "online/servidor_falso.h"

#include "core/constantes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using apoio::PedidoHttp;
using apoio::RespostaFalsa;
using apoio::ServidorFalso;
namespace fs = std::filesystem;

TEST(FormularioHttp, CodificaUtf8NaOrdemDosCampos) {
    struct Caso {
        CamposHttp campos;
        const char* corpo;
    };
    // Encoding works on UTF-8 bytes, so "é" becomes the two escapes %C3%A9. A space turns into
    // "+", which is why a literal "+" has to become %2B: otherwise the two would decode alike.
    const Caso casos[] = {
        {{{"a", "b"}}, "a=b"},
        {{{"nome", "Zé Pato"}}, "nome=Z%C3%A9+Pato"},
        {{{"x", "&=+%/?#"}}, "x=%26%3D%2B%25%2F%3F%23"},
        {{{"k", "-._~AZaz09"}}, "k=-._~AZaz09"},
        {{{"z", "1"}, {"a", ""}, {"m", "{\"n\": 1}"}}, "z=1&a=&m=%7B%22n%22%3A+1%7D"},
        {{}, ""},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(codificar_formulario(c.campos), c.corpo);
        // The round trip also pins field order and the empty value of "a", both of which a decoder
        // could lose.
        EXPECT_EQ(apoio::decodificar_formulario(c.corpo), c.campos);
    }
}

TEST(ClienteHttp, PostLevaCabecalhosECorpo) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{201, "criado"}; });
    OpcoesHttp op;
    op.cabecalhos = {{"User-Agent", "Teste/1.0"}, {"Connection", "keep-alive"}};
    RespostaHttp r = http_post_formulario(srv.url("/p"), {{"nome", "Ção"}, {"pontos", "1"}}, op);
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.corpo, "criado");
    auto pedidos = srv.pedidos();
    // Fatal because pedidos[0] is read next; it also proves the form was posted just once.
    ASSERT_EQ(pedidos.size(), 1u);
    auto& p = pedidos[0];
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.corpo, "nome=%C3%87%C3%A3o&pontos=1");
    EXPECT_EQ(p.cabecalhos["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(p.cabecalhos["user-agent"], "Teste/1.0");
    // "Connection: close" vale sempre, mesmo que peçam outro valor.
    EXPECT_EQ(p.cabecalhos["connection"], "close");
}

TEST(ClienteHttp, SegueRedirecionamentoEValeAUltimaResposta) {
    ServidorFalso srv([](const PedidoHttp& p) {
        if (p.caminho == "/velho") return RespostaFalsa{302, "mudou", {{"Location", "/novo"}}};
        return RespostaFalsa{200, "chegou em " + p.caminho};
    });
    RespostaHttp r = http_post_formulario(srv.url("/velho"), {{"a", "1"}}, OpcoesHttp{});
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, "chegou em /novo");
    // The Location sent is relative, so the final address must come out resolved against the
    // server's own host and port.
    EXPECT_EQ(r.url_final, srv.url("/novo"));
}

TEST(ClienteHttp, FalhaSemRespostaViraValorComMensagem) {
    // Nothing listens on this port, so the connection fails before there is any status, which
    // stays 0.
    RespostaHttp r = http_get("http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/", OpcoesHttp{});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.erro.empty());
    EXPECT_EQ(r.status, 0);
    // Esquemas que não são http(s) nem chegam a ser tentados.
    RespostaHttp f = http_get("file:///etc/passwd", OpcoesHttp{});
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.corpo.empty());
}

TEST(ClienteHttp, DownloadParaArquivoConfereOTamanhoAnunciado) {
    apoio::PastaTemp pasta;
    const std::string inteiro(100000, 'z');
    ServidorFalso srv([&](const PedidoHttp& p) {
        RespostaFalsa r{200, p.caminho == "/curto" ? "pouco" : inteiro};
        r.cortar = p.caminho == "/curto";
        return r;
    });
    auto destino = pasta.caminho / "baixado.bin";
    RespostaHttp r = http_get_arquivo(srv.url("/inteiro"), destino, OpcoesHttp{});
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(r.tamanho_anunciado, 100000);
    EXPECT_EQ(apoio::ler(destino), inteiro);

    // Same destination as the good download: the complete file already there must not make the cut
    // reply pass as a success.
    RespostaHttp curto = http_get_arquivo(srv.url("/curto"), destino, OpcoesHttp{});
    EXPECT_FALSE(curto.ok);
    EXPECT_FALSE(curto.erro.empty());
}

TEST(ClienteHttp, CorpoAlemDoLimiteEFalha) {
    apoio::PastaTemp pasta;
    // Read from a default-built OpcoesHttp, so the "limite padrão" case follows the default if it
    // changes.
    const long long padrao = OpcoesHttp{}.limite_corpo;
    struct Caso {
        const char* nome;
        size_t tamanho;
        long long limite;
        // Without an announced size the client can't refuse up front and has to count the bytes as
        // they arrive.
        bool sem_tamanho;
        bool arquivo;
        bool ok;
    };
    const Caso casos[] = {
        {"no limite", 1000, 1000, false, false, true},
        {"um byte além", 1001, 1000, false, false, false},
        {"além sem tamanho anunciado", 5000, 1000, true, false, false},
        {"limite padrão", static_cast<size_t>(padrao) + 1, padrao, true, false, false},
        {"arquivo no limite", 1000, 1000, true, true, true},
        {"arquivo além", 1001, 1000, false, true, false},
        {"arquivo além sem tamanho anunciado", 70000, 1000, true, true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorFalso srv([&](const PedidoHttp&) {
            RespostaFalsa r{200, std::string(c.tamanho, 'z')};
            r.sem_tamanho = c.sem_tamanho;
            return r;
        });
        OpcoesHttp op;
        op.limite_corpo = c.limite;
        const auto destino = pasta.caminho / "baixado.bin";
        RespostaHttp r = c.arquivo ? http_get_arquivo(srv.url("/x"), destino, op) : http_get(srv.url("/x"), op);
        EXPECT_EQ(r.ok, c.ok) << r.erro;
        if (!c.ok) {
            // The text must name the limit, so that a dropped connection can't pass for the
            // expected refusal.
            EXPECT_NE(r.erro.find("limite"), std::string::npos) << r.erro;
        }
        // Holds for failures too: a refused transfer may leave a partial body, but never more than
        // the limit. With 70000 bytes sent and a limit of 1000, at most 1000 may be on disk.
        const size_t guardado = c.arquivo ? apoio::ler(destino).size() : r.corpo.size();
        EXPECT_LE(guardado, static_cast<size_t>(c.limite));
    }
}

TEST(ClienteHttp, PrazoTotalCortaServidorQueGoteja) {
    // Dez bytes por segundo nunca caem no prazo ocioso; sem prazo total, o
    // corpo inteiro levaria dez segundos.
    ServidorFalso srv([](const PedidoHttp&) {
        RespostaFalsa r{200, std::string(100, 'g')};
        r.gotejar_ms = 100;
        return r;
    });
    OpcoesHttp op;
    op.prazo_leitura_s = 5;
    // At one byte each 100 ms, about four of the 100 bytes fit in 400 ms, so a full body would
    // mean this deadline was ignored.
    op.prazo_total_ms = 400;
    RespostaHttp r = http_get(srv.url("/lento"), op);
    EXPECT_FALSE(r.ok);
    EXPECT_LT(r.corpo.size(), 100u);
}

namespace {

// Servidor HTTPS de teste (openssl s_server -HTTP) que devolve, a cada
// caminho, o arquivo de mesmo nome da pasta dada como resposta HTTP inteira.
struct ServidorTls {
    pid_t pid = -1;
    int porta = 0;
    ServidorTls(const fs::path& pasta, const fs::path& pki) {
        // Chosen before the fork so both processes know it, and url() is usable as soon as the
        // constructor returns. The server may not be listening yet; call pronto() before the first
        // request.
        porta = apoio::porta_fechada();
        pid = fork();
        if (pid == 0) {
            // Ends the server if the test process dies without running the destructor; the setting
            // survives the exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // s_server -HTTP looks files up relative to its working directory.
            if (chdir(pasta.c_str()) != 0) _exit(127);
            int nulo = open("/dev/null", O_WRONLY);
            dup2(nulo, STDOUT_FILENO);
            dup2(nulo, STDERR_FILENO);
            const std::string aceitar = "127.0.0.1:" + std::to_string(porta);
            const std::string cert = (pki / "servidor.pem").string(), chave = (pki / "servidor.key").string();
            execlp("openssl", "openssl", "s_server", "-quiet", "-HTTP", "-accept", aceitar.c_str(), "-cert", cert.c_str(),
                   "-key", chave.c_str(), static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit keeps the child from running the exit handlers
            // inherited from the test process.
            _exit(127);
        }
    }
    ~ServidorTls() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the child, so no zombie is left behind.
            waitpid(pid, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same pid twice.
    ServidorTls(const ServidorTls&) = delete;
    ServidorTls& operator=(const ServidorTls&) = delete;

    // Espera a porta aceitar conexões (até 10 s).
    bool pronto() const {
        for (int i = 0; i < 500; ++i) {
            // Each try takes a new socket, since POSIX leaves a socket's state unspecified after a
            // failed connect.
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in end{};
            end.sin_family = AF_INET;
            end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            end.sin_port = htons(static_cast<uint16_t>(porta));
            bool ok = connect(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) == 0;
            close(fd);
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string url(const std::string& caminho) const {
        return "https://127.0.0.1:" + std::to_string(porta) + caminho;
    }
};

}  // namespace

TEST(ClienteHttp, RedirecionamentoDeHttpsParaHttpERecusado) {
    if (PACOTE_CAS.empty() || !fs::exists(PACOTE_CAS)) GTEST_SKIP() << "sem a CA de teste (BREJAVAL_CA_BUNDLE)";
    if (apoio::rodar("openssl version").first != 0) GTEST_SKIP() << "sem o comando openssl";
    apoio::PastaTemp pasta;
    ServidorFalso claro([](const PedidoHttp&) { return RespostaFalsa{200, "em claro"}; });
    // The certificate and key are expected beside the CA bundle. The reply files can be written
    // after this start, because the server opens them on request.
    ServidorTls tls(pasta.caminho, fs::path(PACOTE_CAS).parent_path());
    // Each file holds status line, headers and body, as the server adds nothing. The lengths must
    // match by hand: "seguro" is 6 bytes.
    auto resposta = [&](const std::string& nome, const std::string& texto) {
        std::ofstream(pasta.caminho / nome, std::ios::binary) << texto;
    };
    resposta("final", "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nseguro");
    resposta("para_https", "HTTP/1.0 302 Found\r\nLocation: " + tls.url("/final") + "\r\nContent-Length: 0\r\n\r\n");
    resposta("para_http", "HTTP/1.0 302 Found\r\nLocation: " + claro.url("/alvo") + "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(tls.pronto());

    // Control case: with the certificate accepted and an HTTPS to HTTPS redirect followed, the
    // refusal below can only come from the change to plain HTTP.
    RespostaHttp bom = http_get(tls.url("/para_https"), OpcoesHttp{});
    ASSERT_TRUE(bom.ok) << bom.erro;
    EXPECT_EQ(bom.corpo, "seguro");

    RespostaHttp r = http_get(tls.url("/para_http"), OpcoesHttp{});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.corpo, "em claro");
    // O servidor em claro nunca recebeu nada.
    EXPECT_TRUE(claro.pedidos().empty());
}
