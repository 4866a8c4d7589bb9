// O site como serviço na internet: o banco só para o dono, HSTS em toda
// resposta HTTPS, troca de chaves só efêmera e a troca de usuário depois de
// abrir a porta.

#include "site/apoio_site.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace site_teste;
using nlohmann::json;

// Modo (só as permissões) do arquivo; -1 quando ele não existe.
int modo(const fs::path& caminho) {
    struct stat info {};
    if (::stat(caminho.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

class ServicoTeste : public ::testing::Test {
protected:
    std::unique_ptr<PastaTemporaria> pasta;
    int inicios = 0;

    void SetUp() override {
        pasta = std::make_unique<PastaTemporaria>(std::string("servico_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(arquivos());
    }

    fs::path arquivos() const { return pasta->caminho / "arquivos"; }
    fs::path banco() const { return pasta->caminho / "site.db"; }

    // Sobe o site em HTTPS com o certificado dado (servidor, servidor_rsa) e as opções a mais.
    bool subir(ProcessoSite& s, const std::string& cert = "servidor", std::vector<std::string> extras = {}) {
        std::vector<std::string> args = {"--porta", "0", "--banco", banco().string(), "--arquivos", arquivos().string(),
                                         "--cert", (pasta_pki() / (cert + ".pem")).string(), "--chave",
                                         (pasta_pki() / (cert + ".key")).string()};
        args.insert(args.end(), extras.begin(), extras.end());
        return iniciar_site(s, args, pasta->caminho / ("log" + std::to_string(++inicios) + ".txt"));
    }

    static std::string url(const ProcessoSite& s, const std::string& caminho) {
        return "https://www.localhost:" + std::to_string(s.porta) + caminho;
    }
    static RespostaRecebida pontuacao(const ProcessoSite& s, const std::string& nome, int pontos) {
        return requisitar({url(s, "/brejaval/ranking.php"), true,
                           formulario({{"nome", nome}, {"pontos", std::to_string(pontos)}, {"onda", "1"}}), {}, s.porta});
    }
};

// E-mails e hashes de senha: o banco, o -wal e o -shm só para o dono, e um
// banco antigo legível por todos é apertado ao abrir.
TEST_F(ServicoTeste, BancoSoParaODono) {
    {
        ProcessoSite site;
        ASSERT_TRUE(subir(site));
        ASSERT_EQ(pontuacao(site, "Ana", 10).status, 200);
        // Com o servidor no ar o WAL e a memória partilhada existem.
        for (const char* sufixo : {"", "-wal", "-shm"}) {
            EXPECT_EQ(modo(banco().string() + sufixo), 0600) << "site.db" << sufixo;
        }
        ASSERT_EQ(parar_site(site, SIGTERM), 0);
    }
    // Um banco de antes (e o WAL que uma queda deixou) legível por todos.
    fs::permissions(banco(), fs::perms(0644));
    { std::ofstream(banco().string() + "-wal"); }
    fs::permissions(banco().string() + "-wal", fs::perms(0664));
    ProcessoSite site;
    ASSERT_TRUE(subir(site));
    ASSERT_EQ(pontuacao(site, "Bia", 20).status, 200);
    for (const char* sufixo : {"", "-wal", "-shm"}) {
        EXPECT_EQ(modo(banco().string() + sufixo), 0600) << "site.db" << sufixo;
    }
    EXPECT_EQ(json::parse(requisitar({url(site, "/brejaval/ranking.json"), false, "", {}, site.porta}).corpo).size(), 2u);
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

// Todas as respostas em HTTPS mandam o navegador voltar só por HTTPS, as de
// erro também; em HTTP simples o cabeçalho não tem efeito e não vai.
TEST_F(ServicoTeste, HstsEmTodaRespostaHttps) {
    gravar_arquivo(arquivos() / "ver.txt", "1.2.3");
    gravar_arquivo(arquivos() / "brejaval.zip", std::string(100000, 'z'));
    ProcessoSite site;
    ASSERT_TRUE(subir(site));
    auto pedido = [&](const std::string& caminho, bool post = false, const std::string& corpo = {}) {
        return Pedido{url(site, caminho), post, corpo, {}, site.porta};
    };
    Pedido intervalo = pedido("/brejaval/brejaval.zip");
    intervalo.cabecalhos = {"Range: bytes=10-19"};
    Pedido fora_do_arquivo = pedido("/brejaval/brejaval.zip");
    fora_do_arquivo.cabecalhos = {"Range: bytes=999999-"};
    Pedido grande = pedido("/brejaval/ranking.php", true);
    grande.corpo_gerado = 1024 * 1024;
    // Como um cliente educado: sem esperar a licença, o corpo já estaria a
    // caminho quando o 413 fecha a conexão, e o reset do TCP podia levar a resposta.
    grande.cabecalhos = {"Expect: 100-continue"};
    Pedido gzip = pedido("/brejaval/ranking.php", true, "nome=A&pontos=1&onda=1");
    gzip.cabecalhos = {"Content-Encoding: gzip"};
    // Grandes demais para o site, mas ainda dentro da memória de uma conexão:
    // a recusa é do servidor, com os cabeçalhos dele.
    Pedido cabecalhos_grandes = pedido("/brejaval/ver.txt");
    cabecalhos_grandes.cabecalhos = {"X-Lixo: " + std::string(20 * 1024, 'x')};
    Pedido url_longa = pedido("/brejaval/ranking.json?v=" + std::string(8 * 1024, '1'));
    struct Caso {
        const char* descricao;
        Pedido pedido;
        long status;
    };
    const std::vector<Caso> casos = {
        {"lista", pedido("/brejaval/ranking.json"), 200},
        {"versão", pedido("/brejaval/ver.txt"), 200},
        {"pacote", pedido("/brejaval/brejaval.zip"), 200},
        {"parte do pacote", intervalo, 206},
        {"intervalo fora do pacote", fora_do_arquivo, 416},
        {"assinatura que falta", pedido("/brejaval/brejaval.zip.sig"), 404},
        {"caminho desconhecido", pedido("/nada"), 404},
        {"pontuação aceita", pedido("/brejaval/ranking.php", true, "nome=A&pontos=1&onda=1"), 200},
        {"pontuação recusada", pedido("/brejaval/ranking.php", true, "nome=&pontos=1&onda=1"), 400},
        {"corpo grande demais", grande, 413},
        {"corpo comprimido", gzip, 415},
        {"página de login", pedido("/login"), 200},
        {"login pela API", pedido("/login/api_login.php", true, "email=a%40b.c&senha=x"), 200},
        {"cabeçalhos de 20 KiB", cabecalhos_grandes, 431},
        {"endereço de 8 KiB", url_longa, 414},
    };
    for (const auto& caso : casos) {
        RespostaRecebida r = requisitar(caso.pedido);
        EXPECT_EQ(r.status, caso.status) << caso.descricao;
        EXPECT_EQ(r.cabecalhos["strict-transport-security"], "max-age=31536000") << caso.descricao;
    }
    EXPECT_EQ(parar_site(site, SIGTERM), 0);

    ProcessoSite http;
    ASSERT_TRUE(iniciar_site(http,
                             {"--porta", "0", "--banco", banco().string(), "--arquivos", arquivos().string(), "--http"},
                             pasta->caminho / "log_http.txt"));
    RespostaRecebida r = requisitar({"http://127.0.0.1:" + std::to_string(http.porta) + "/brejaval/ver.txt", false, "", {}, 0});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cabecalhos.count("strict-transport-security"), 0u);
    EXPECT_EQ(parar_site(http, SIGTERM), 0);
}

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

size_t descartar(char*, size_t tamanho, size_t n, void*) { return tamanho * n; }

// GET de ver.txt com a versão de TLS e as cifras dadas; devolve o CURLcode.
CURLcode conectar_com(int porta, long versao, const char* cifras) {
    std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
    CURL* c = curl.get();
    const std::string url = "https://www.localhost:" + std::to_string(porta) + "/brejaval/ver.txt";
    const std::string ca = (pasta_pki() / "ca.pem").string();
    const std::string regra = "www.localhost:" + std::to_string(porta) + ":127.0.0.1";
    std::unique_ptr<curl_slist, LiberaLista> resolver(curl_slist_append(nullptr, regra.c_str()));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolver.get());
    curl_easy_setopt(c, CURLOPT_SSLVERSION, versao);
    if (cifras) curl_easy_setopt(c, CURLOPT_SSL_CIPHER_LIST, cifras);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descartar);
    return curl_easy_perform(c);
}

// Com um certificado RSA, a troca de chaves RSA estática (sem sigilo
// futuro) é recusada; ECDHE no TLS 1.2 e o TLS 1.3 passam.
TEST_F(ServicoTeste, SoTrocaDeChavesEfemera) {
    gravar_arquivo(arquivos() / "ver.txt", "1.2.3");
    const long tls12 = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
    const long tls13 = CURL_SSLVERSION_TLSv1_3;
    struct Caso {
        const char* descricao;
        const char* cert;
        long versao;
        const char* cifras;
        bool aceita;
    };
    const Caso casos[] = {
        {"RSA estática com AES-128-GCM", "servidor_rsa", tls12, "AES128-GCM-SHA256", false},
        {"RSA estática com AES-256-GCM", "servidor_rsa", tls12, "AES256-GCM-SHA384", false},
        {"DHE com RSA", "servidor_rsa", tls12, "DHE-RSA-AES128-GCM-SHA256", false},
        {"ECDHE com RSA", "servidor_rsa", tls12, "ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE com RSA e ChaCha20", "servidor_rsa", tls12, "ECDHE-RSA-CHACHA20-POLY1305", true},
        {"TLS 1.3 com RSA", "servidor_rsa", tls13, nullptr, true},
        {"ECDHE com ECDSA", "servidor", tls12, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"TLS 1.3 com ECDSA", "servidor", tls13, nullptr, true},
    };
    for (const auto& caso : casos) {
        ProcessoSite site;
        ASSERT_TRUE(subir(site, caso.cert)) << caso.descricao;
        CURLcode r = conectar_com(site.porta, caso.versao, caso.cifras);
        if (caso.aceita) {
            EXPECT_EQ(r, CURLE_OK) << caso.descricao << ": " << curl_easy_strerror(r);
        } else {
            EXPECT_EQ(r, CURLE_SSL_CONNECT_ERROR) << caso.descricao << ": " << curl_easy_strerror(r);
        }
        EXPECT_EQ(parar_site(site, SIGTERM), 0) << caso.descricao;
    }
}

// Uid e Gid (real, efetivo, guardado e do sistema de arquivos) de /proc.
std::vector<std::string> ids(pid_t pid, const std::string& rotulo) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(f, linha)) {
        if (linha.rfind(rotulo + ":", 0) != 0) continue;
        std::vector<std::string> valores;
        std::string valor;
        for (char c : linha.substr(rotulo.size() + 1) + "\t") {
            if (c == '\t' || c == ' ') {
                if (!valor.empty()) valores.push_back(valor);
                valor.clear();
            } else {
                valor.push_back(c);
            }
        }
        return valores;
    }
    return {};
}

// Iniciado como root, o site abre a porta, lê a chave (só do root) e abre o
// banco; depois passa para o usuário dado, de vez, e o banco segue gravando.
TEST_F(ServicoTeste, PassaParaOUsuarioDadoDepoisDeAbrirAPorta) {
    if (::geteuid() != 0) GTEST_SKIP() << "só o root pode trocar de usuário";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
    ProcessoSite site;
    ASSERT_TRUE(subir(site, "servidor", {"--usuario", "nobody"})) << ler_arquivo(pasta->caminho / "log1.txt");
    EXPECT_EQ(ids(site.pid, "Uid"), std::vector<std::string>(4, uid));
    EXPECT_EQ(ids(site.pid, "Gid"), std::vector<std::string>(4, gid));
    EXPECT_EQ(ids(site.pid, "Groups"), std::vector<std::string>{gid});
    ASSERT_EQ(pontuacao(site, "Depois da troca", 30).status, 200);
    EXPECT_EQ(json::parse(requisitar({url(site, "/brejaval/ranking.json"), false, "", {}, site.porta}).corpo),
              json::array({{{"nome", "Depois da troca"}, {"pontos", 30}, {"onda", 1}}}));
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

TEST_F(ServicoTeste, UsuarioQueNaoServeNaoSobe) {
    for (const char* usuario : {"usuario_que_nao_existe", "root"}) {
        std::vector<std::string> args = {binario_site(), "--porta", "0", "--banco", banco().string(), "--arquivos",
                                         arquivos().string(), "--http", "--usuario", usuario};
        ResultadoComando r = executar(args);
        EXPECT_EQ(r.codigo, 1) << usuario;
        // Nunca anuncia que está ouvindo.
        EXPECT_EQ(r.saida, "") << usuario;
        EXPECT_NE(r.erros.find(usuario), std::string::npos) << usuario << ": " << r.erros;
    }
}

}  // namespace
