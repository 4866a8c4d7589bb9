// Serviços online contra o site do próprio projeto, por HTTPS no loopback,
// com a CA de teste da compilação. Pulados quando a compilação não aponta
// para um endereço local ou o site não foi compilado.

#include "online/ambiente_online.h"
#include "online/apoio_clube.h"
#include "online/atualizador_costura.h"
#include "online/instalacao_costura.h"
#include "online/http.h"
#include "screens/kdx_login.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using apoio::AmbienteOnline;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

#ifdef BREJAVAL_SITE_BIN
const char* const SITE_BIN = BREJAVAL_SITE_BIN;
#else
const char* const SITE_BIN = "";
#endif
#ifdef BREJAVAL_PUBLICAR_BIN
const char* const PUBLICAR_BIN = BREJAVAL_PUBLICAR_BIN;
#else
const char* const PUBLICAR_BIN = "";
#endif

// Host e porta de URL_BASE_JOGO ("https://host:porta/...").
bool host_e_porta(std::string& host, int& porta) {
    const std::string prefixo = "https://";
    if (URL_BASE_JOGO.rfind(prefixo, 0) != 0) return false;
    std::string resto = URL_BASE_JOGO.substr(prefixo.size());
    std::string autoridade = resto.substr(0, resto.find('/'));
    auto dois = autoridade.rfind(':');
    host = autoridade.substr(0, dois);
    porta = dois == std::string::npos ? 443 : std::stoi(autoridade.substr(dois + 1));
    return true;
}

bool endereco_local(const std::string& host) {
    auto termina = [&](const std::string& s) { return host.size() >= s.size() && host.compare(host.size() - s.size(), s.size(), s) == 0; };
    return host == "localhost" || termina(".localhost") || host == "127.0.0.1";
}

fs::path pasta_pki() { return fs::path(PACOTE_CAS).parent_path(); }

// O site rodando num processo filho, parado com SIGTERM no fim do escopo.
struct SiteDeTeste {
    pid_t pid = -1;
    int saida = -1;
    std::string erro;
    std::thread dreno;

    SiteDeTeste(const fs::path& banco, const fs::path& arquivos, const std::string& certificado) {
        std::string host;
        int porta = 0;
        host_e_porta(host, porta);
        std::vector<std::string> args = {SITE_BIN,
                                         "--porta", std::to_string(porta),
                                         "--banco", banco.string(),
                                         "--arquivos", arquivos.string(),
                                         "--cert", (pasta_pki() / (certificado + ".pem")).string(),
                                         "--chave", (pasta_pki() / (certificado + ".key")).string(),
                                         "--endereco", "127.0.0.1"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int tubo[2];
        if (pipe2(tubo, O_CLOEXEC) != 0) {
            erro = "pipe";
            return;
        }
        pid = fork();
        if (pid == 0) {
            // O site morre junto com o teste, mesmo se o teste cair.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(tubo[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(tubo[1]);
        saida = tubo[0];
        // Espera a linha de pronto, no máximo 30 s.
        std::string lido;
        const std::string pronto = "Servidor ouvindo em https://127.0.0.1:" + std::to_string(porta) + "/";
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (lido.find(pronto) == std::string::npos) {
            auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            pollfd p{saida, POLLIN, 0};
            if (resta.count() <= 0 || poll(&p, 1, static_cast<int>(resta.count())) <= 0) {
                erro = "o site não ficou pronto: " + lido;
                return;
            }
            std::string bloco(4096, '\0');
            ssize_t n = read(saida, bloco.data(), bloco.size());
            if (n <= 0) {
                erro = "o site terminou antes de ficar pronto: " + lido;
                return;
            }
            lido.append(bloco.data(), static_cast<size_t>(n));
        }
        // Esvazia a saída do site para ele nunca travar escrevendo.
        dreno = std::thread([fd = saida] {
            std::string bloco(4096, '\0');
            while (read(fd, bloco.data(), bloco.size()) > 0) {
            }
        });
    }

    ~SiteDeTeste() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (dreno.joinable()) dreno.join();
        if (saida >= 0) close(saida);
    }
    SiteDeTeste(const SiteDeTeste&) = delete;
    SiteDeTeste& operator=(const SiteDeTeste&) = delete;
};

class SiteIntegracao : public AmbienteOnline {
public:
    fs::path banco, arquivos;

    void SetUp() override {
        std::string host;
        int porta = 0;
        if (!host_e_porta(host, porta) || !endereco_local(host))
            GTEST_SKIP() << "URL_BASE_JOGO não é local: " << URL_BASE_JOGO;
        if (std::string(SITE_BIN).empty() || !fs::exists(SITE_BIN)) GTEST_SKIP() << "o site não foi compilado";
        if (PACOTE_CAS.empty() || !fs::exists(PACOTE_CAS)) GTEST_SKIP() << "sem a CA de teste (BREJAVAL_CA_BUNDLE)";
        AmbienteOnline::SetUp();
        banco = pasta.caminho / "site.db";
        arquivos = pasta.caminho / "publicado";
        fs::create_directories(arquivos);
    }

    // A lista que o site publica, ou vazia.
    static ordered_json lista_do_site() {
        OpcoesHttp op;
        RespostaHttp r = http_get(URL_RANKING_JSON + "?v=1", op);
        if (!r.ok || r.status != 200) return ordered_json::array();
        return ordered_json::parse(r.corpo, nullptr, false);
    }

    static bool na_lista(const ordered_json& lista, const ordered_json& e) {
        for (const auto& x : lista) {
            if (x.is_object() && x.value("nome", "") == e["nome"] && x.value("pontos", -1LL) == e["pontos"] && x.value("onda", -1LL) == e["onda"])
                return true;
        }
        return false;
    }

    // Publica uma versão com o publicador do site; devolve o erro, ou vazio.
    std::string publicar(const fs::path& origem, const std::string& versao, const fs::path& segredo) {
        if (std::string(PUBLICAR_BIN).empty()) return "o publicador não foi compilado";
        auto [status, saida] = apoio::rodar(std::string(PUBLICAR_BIN) + " publicar --segredo '" + segredo.string() +
                                            "' --origem '" + origem.string() + "' --versao " + versao +
                                            " --saida '" + arquivos.string() + "'");
        return status == 0 ? "" : saida;
    }
};

}  // namespace

TEST_F(SiteIntegracao, PontuacaoEnviadaApareceNaListaDoSite) {
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    config.definir("player_name", "Caçadora Ñ");
    enviar(4321, 7);
    esperar_envios();
    ordered_json e = entrada("Caçadora Ñ", 4321, 7);
    EXPECT_EQ(fala->textos(), std::vector<std::string>{"Ranking sincronizado com sucesso!"});
    EXPECT_TRUE(na_lista(lista_do_site(), e)) << lista_do_site().dump();
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));

    // O segundo formato também é aceito pelo site.
    OpcoesHttp op;
    RespostaHttp r = http_post_formulario(URL_RANKING, {{"nome", "Campos"}, {"pontos", "10"}, {"onda", "1"}}, op);
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_TRUE(ranking::_resposta_indica_sucesso(r)) << r.status << " " << r.corpo;
    EXPECT_TRUE(na_lista(lista_do_site(), entrada("Campos", 10, 1)));
}

TEST_F(SiteIntegracao, SiteForaGuardaNaCacheEOReenvioEntregaDepois) {
    ordered_json e = entrada("Paciente", 900, 5);
    ranking::_processar_envio(e);
    EXPECT_EQ(ler_json(ARQUIVO_CACHE()), ordered_json::array({e}));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), ordered_json::array({e}));
    EXPECT_EQ(pausas, (std::vector<uint32_t>{2000, 2000, 2000}));

    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    sincronizar_cache();
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE_RESERVA()));
    EXPECT_TRUE(na_lista(lista_do_site(), e));
}

TEST_F(SiteIntegracao, CertificadoNaoConfiavelERecusado) {
    SiteDeTeste site(banco, arquivos, "intruso");
    ASSERT_EQ(site.erro, "");
    RespostaHttp r = http_get(URL_VERSAO, OpcoesHttp{});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.erro.find("certificate"), std::string::npos) << r.erro;

    EXPECT_FALSE(ranking::_entregar_pontuacao(entrada("Ninguém", 1, 1), 5));
    auto log = mensagens_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("Erro ao enviar para " + URL_RANKING + ": ", 0), 0u) << log[0];
}

namespace {

class SiteAtualizacao : public SiteIntegracao {
public:
    fs::path origem;

    void SetUp() override {
        SiteIntegracao::SetUp();
        if (IsSkipped()) return;
        if (std::string(PUBLICAR_BIN).empty() || !fs::exists(PUBLICAR_BIN)) GTEST_SKIP() << "o publicador não foi compilado";
        origem = pasta.caminho / "origem";
        escrever(origem / "brejaval", "executável 1.2.0");
        fs::permissions(origem / "brejaval", fs::perms(0755));
        escrever(origem / "sons" / "game" / "novo.ogg", "som novo");
        escrever(PASTA_BASE() / "brejaval", "executável 1.0.0");
    }

    // Uma semente Ed25519 que não é a do jogo.
    fs::path semente_intrusa() {
        if (sodium_init() < 0) return {};
        std::vector<unsigned char> semente(crypto_sign_SEEDBYTES);
        randombytes_buf(semente.data(), semente.size());
        std::string hex(semente.size() * 2 + 1, '\0');
        sodium_bin2hex(hex.data(), hex.size(), semente.data(), semente.size());
        hex.pop_back();
        fs::path caminho = pasta.caminho / "intruso.seed";
        escrever(caminho, hex + "\n");
        // O publicador recusa uma semente que outros usuários podem ler.
        fs::permissions(caminho, fs::perms::owner_read | fs::perms::owner_write);
        return caminho;
    }

    // A 1.2.0 publicada com o executável de verdade, que também é o instalado.
    void publicar_com_o_executavel() {
        const fs::path executavel = fs::path(BREJAVAL_JOGO_DIR) / "brejaval";
        ASSERT_TRUE(fs::exists(executavel));
        fs::copy_file(executavel, origem / "brejaval", fs::copy_options::overwrite_existing);
        fs::copy_file(executavel, PASTA_BASE() / "brejaval", fs::copy_options::overwrite_existing);
        ASSERT_EQ(publicar(origem, "1.2.0", pasta_pki() / "atualizacao.seed"), "");
    }

    // O APPDATA do jogo rodado por rodar_o_jogo.
    fs::path appdata_jogo;
    fs::path usuario() { return appdata_jogo.empty() ? pasta.caminho / "jogador" : appdata_jogo; }

    // Roda o jogo instalado, sem NVDA, até fechar; devolve (status, console).
    std::pair<int, std::string> rodar_o_jogo() {
        fs::create_directories(usuario() / "Torvelim" / "brejaval");
        escrever(usuario() / "Torvelim" / "brejaval" / "config.json", R"({"nvda": false})");
        return apoio::rodar_ate_fechar((PASTA_BASE() / "brejaval").string(), pasta.caminho, usuario());
    }

    void esperar_recusa() {
        EXPECT_FALSE(verificar_atualizacao());
        EXPECT_EQ(apoio::ler(PASTA_BASE() / "brejaval"), "executável 1.0.0");
        EXPECT_FALSE(fs::exists(PASTA_BASE() / "sons" / "game" / "novo.ogg"));
        EXPECT_FALSE(config.tem("versao"));
        EXPECT_FALSE(fs::exists(ZIP_TEMPORARIO_ATUALIZACAO()));
        ASSERT_FALSE(fala->falas.empty());
        EXPECT_EQ(fala->falas.back().first, "Erro ao baixar atualização. Verifique sua conexão.");
    }
};

}  // namespace

TEST_F(SiteAtualizacao, VersaoPublicadaComAChaveDoJogoEInstalada) {
    ASSERT_EQ(publicar(origem, "1.2.0", pasta_pki() / "atualizacao.seed"), "");
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    EXPECT_TRUE(verificar_atualizacao());
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "brejaval"), "executável 1.2.0");
    EXPECT_EQ(fs::status(PASTA_BASE() / "brejaval").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "sons" / "game" / "novo.ogg"), "som novo");
    EXPECT_EQ(config.ler_texto("versao", ""), "1.2.0");
    EXPECT_FALSE(fs::exists(ZIP_TEMPORARIO_ATUALIZACAO()));
    // Na próxima verificação as versões são iguais.
    EXPECT_FALSE(verificar_atualizacao());
}

TEST_F(SiteAtualizacao, PacoteAdulteradoNaoEExtraido) {
    ASSERT_EQ(publicar(origem, "1.2.0", pasta_pki() / "atualizacao.seed"), "");
    std::string zip = apoio::ler(arquivos / "brejaval.zip");
    ASSERT_FALSE(zip.empty());
    zip[zip.size() / 3] ^= 0x01;
    escrever(arquivos / "brejaval.zip", zip);
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    esperar_recusa();
}

// Um pacote velho, bem assinado, servido com um ver.txt mais novo: a
// assinatura cobre a versão e não confere.
TEST_F(SiteAtualizacao, VersaoTrocadaNoServidorNaoEInstalada) {
    ASSERT_EQ(publicar(origem, "1.2.0", pasta_pki() / "atualizacao.seed"), "");
    escrever(arquivos / "ver.txt", "9.9.9");
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    esperar_recusa();
}

TEST_F(SiteAtualizacao, PacoteAssinadoPorOutraChaveNaoEExtraido) {
    ASSERT_EQ(publicar(origem, "1.2.0", semente_intrusa()), "");
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    esperar_recusa();
}

// O jogo de verdade: acha a versão nova, instala, reinicia sem janela e a
// segunda execução, já atualizada, abre o menu.
TEST_F(SiteAtualizacao, ExecutavelInstalaReiniciaEAbreOMenu) {
    ASSERT_NO_FATAL_FAILURE(publicar_com_o_executavel());
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");

    auto [status, saida] = rodar_o_jogo();
    EXPECT_EQ(status, 0) << saida;
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "sons" / "game" / "novo.ogg"), "som novo");
    // Uma só boas-vindas: a primeira execução foi trocada antes de abrir a janela.
    auto primeira = saida.find("Jogo inicializado. Bem-vindo ao lago!");
    ASSERT_NE(primeira, std::string::npos) << saida;
    EXPECT_EQ(saida.find("Jogo inicializado. Bem-vindo ao lago!", primeira + 1), std::string::npos) << saida;
    EXPECT_LT(saida.find("[UPDATE] Versão local: 1.0.0"), primeira) << saida;
    EXPECT_LT(saida.find("[UPDATE] Versão local: 1.2.0"), primeira) << saida;
    EXPECT_NE(saida.find("Menu principal."), std::string::npos) << saida;
    std::string gravado = apoio::ler(usuario() / "Torvelim" / "brejaval" / "config.json");
    EXPECT_NE(gravado.find("\"versao\": \"1.2.0\""), std::string::npos) << gravado;
}

// Uma instalação que parou depois do primeiro arquivo: o jogo de verdade
// abre, termina a troca, reinicia e chega ao menu.
TEST_F(SiteAtualizacao, InstalacaoInterrompidaTerminaEOJogoAbre) {
    ASSERT_NO_FATAL_FAILURE(publicar_com_o_executavel());
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");
    std::optional<costura::GanchoInstalacao> queda;
    queda.emplace([](const fs::path&) { return false; });
    EXPECT_FALSE(verificar_atualizacao());
    queda.reset();
    ASSERT_FALSE(fs::exists(PASTA_BASE() / "sons" / "game" / "novo.ogg"));

    auto [status, saida] = rodar_o_jogo();
    EXPECT_EQ(status, 0) << saida;
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "sons" / "game" / "novo.ogg"), "som novo");
    EXPECT_FALSE(fs::exists(PASTA_BASE() / ".atualizando"));
    auto concluida = saida.find("[UPDATE] Instalação interrompida concluída.");
    auto menu = saida.find("Menu principal.");
    ASSERT_NE(concluida, std::string::npos) << saida;
    ASSERT_NE(menu, std::string::npos) << saida;
    EXPECT_LT(concluida, menu);
    // Depois do reinício a versão gravada é a instalada: nada a baixar.
    EXPECT_NE(saida.find("[UPDATE] Versão local: 1.2.0"), std::string::npos) << saida;
    std::string gravado = apoio::ler(usuario() / "Torvelim" / "brejaval" / "config.json");
    EXPECT_NE(gravado.find("\"versao\": \"1.2.0\""), std::string::npos) << gravado;
}

// Como no Windows de "João Conceição" com o jogo em "Jogos do João\Brejaval
// Ação": raiz do jogo e APPDATA com acentos e espaços. A atualização de
// verdade (ver.txt, download por HTTPS, assinatura, preparo, troca e
// reinício), o reenvio da cache com o ranking.log e o login com o
// kdx_login.log, tudo nessas pastas.
TEST_F(SiteAtualizacao, PastasComAcentosEEspacosAtualizamEGuardamOsLogs) {
    const fs::path raiz_acentos = pasta.caminho / "Jogos do João" / "Brejaval Ação";
    appdata_jogo = pasta.caminho / "Usuários" / "João Conceição" / "AppData Roaming";
    // A raiz fixada recalcula a pasta do usuário do APPDATA de agora.
    setenv("APPDATA", appdata_jogo.c_str(), 1);
    raiz.reset();
    raiz.emplace(raiz_acentos);
    ASSERT_EQ(PASTA_BASE(), raiz_acentos);
    ASSERT_EQ(APPDATA(), appdata_jogo / "Torvelim" / "brejaval");
    fs::create_directories(PASTA_BASE());
    ASSERT_NO_FATAL_FAILURE(publicar_com_o_executavel());
    const std::string senha = "Açaí no Brejo 9";
    auto conta = site_teste::executar({site_teste::binario_contas(), "criar", "--banco", banco.string(), "--email",
                                       "joao@brejo.com", "--nome", "João Conceição", "--kdx", "3", "--vrt", "1"},
                                      senha + "\n");
    ASSERT_EQ(conta.codigo, 0) << conta.saida << conta.erros;
    // Uma pontuação pendente, que o jogo atualizado reenvia ao abrir.
    const ordered_json pendente = entrada("João", 321, 4);
    escrever(ARQUIVO_CACHE(), ordered_json::array({pendente}).dump(4));
    SiteDeTeste site(banco, arquivos, "servidor");
    ASSERT_EQ(site.erro, "");

    auto [status, saida] = rodar_o_jogo();
    EXPECT_EQ(status, 0) << saida;
    EXPECT_NE(saida.find("Atualização concluída com sucesso! O jogo será reiniciado."), std::string::npos) << saida;
    EXPECT_NE(saida.find("[UPDATE] Versão local: 1.2.0"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("[UPDATE] Erro"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("Erro ao"), std::string::npos) << saida;
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "sons" / "game" / "novo.ogg"), "som novo");
    EXPECT_FALSE(fs::exists(ZIP_TEMPORARIO_ATUALIZACAO()));
    EXPECT_FALSE(fs::exists(PASTA_BASE() / ".atualizando"));
    const std::string gravado = apoio::ler(ARQUIVO_CONFIG());
    EXPECT_NE(gravado.find("\"versao\": \"1.2.0\""), std::string::npos) << gravado;

    // O reenvio entregou a pendente e escreveu no ranking.log da raiz.
    EXPECT_TRUE(na_lista(lista_do_site(), pendente)) << lista_do_site().dump();
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    const std::vector<std::string> log_ranking = mensagens_log();
    ASSERT_FALSE(log_ranking.empty()) << "sem ranking.log em " << PASTA_BASE();
    EXPECT_EQ(log_ranking.front().rfind("POST " + URL_RANKING + " | status=200", 0), 0u) << log_ranking.front();

    // O login do clube, com o kdx_login.log na mesma raiz.
    kdx::concluir_login("joao@brejo.com", senha);
    EXPECT_TRUE(config.ler_bool("kdx_logado", false));
    const std::string log_kdx = apoio::ler(ARQUIVO_LOG_KDX());
    EXPECT_EQ(log_kdx.rfind("Tentativa 1 de login para joao@brejo.com\nStatus HTTP: 200 | Resposta: ", 0), 0u)
        << log_kdx;
    EXPECT_EQ(ARQUIVO_LOG_KDX(), raiz_acentos / "kdx_login.log");
    EXPECT_EQ(ARQUIVO_LOG_RANKING(), raiz_acentos / "ranking.log");
    EXPECT_EQ(apoio::arquivos_com(pasta.caminho, senha), std::vector<fs::path>{});
}
