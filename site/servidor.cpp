#include "site/servidor.h"

#include "core/arquivos.h"
#include "site/atendimento.h"
#include "site/registro.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ParaDaemon {
    void operator()(MHD_Daemon* d) const { MHD_stop_daemon(d); }
};
using Daemon = std::unique_ptr<MHD_Daemon, ParaDaemon>;

// O banco aberto e podado, e o login pronto (com o hash de mentira).
[[nodiscard]] std::string abrir_dados(Banco& banco, const Login& login, const OpcoesServidor& opcoes) {
    if (std::string erro = abrir_banco(banco, opcoes.banco); !erro.empty()) {
        return "Erro ao abrir o banco " + opcoes.banco + ": " + erro;
    }
    if (std::string erro = podar_ranking(banco); !erro.empty()) return "Erro ao podar o ranking: " + erro;
    if (login.hash_falso.empty()) return "Erro ao iniciar a libsodium.";
    return {};
}

RegrasLogin regras_login(const OpcoesServidor& opcoes) {
    RegrasLogin regras;
    regras.tentativas.registros_maximos = opcoes.registros_limite;
    return regras;
}

// O certificado e a chave TLS, lidos antes de largar o root (a chave pode ser
// legível só por ele). Vazios com --http.
struct CredenciaisTls {
    std::string cert;
    std::string chave;
};

Resultado<CredenciaisTls> ler_credenciais(const OpcoesServidor& opcoes) {
    if (opcoes.http) return CredenciaisTls{};
    Resultado<std::string> cert = ler_arquivo(opcoes.cert);
    Resultado<std::string> chave = ler_arquivo(opcoes.chave);
    if (!cert || !chave || cert->empty() || chave->empty()) {
        return Erro{"Erro ao ler o certificado " + opcoes.cert + " ou a chave " + opcoes.chave};
    }
    return CredenciaisTls{std::move(*cert), std::move(*chave)};
}

struct EnderecoEscuta {
    sockaddr_storage endereco{};
    bool ipv6 = false;
};

// O endereço IPv4 ou IPv6 dado, com a porta; nada quando não é endereço.
std::optional<EnderecoEscuta> endereco_de_escuta(const std::string& texto, int porta) {
    EnderecoEscuta e;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&e.endereco);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.endereco);
    if (inet_pton(AF_INET, texto.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(porta));
        return e;
    }
    if (inet_pton(AF_INET6, texto.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(porta));
        e.ipv6 = true;
        return e;
    }
    return std::nullopt;
}

// A chave dos tickets de sessão TLS, gerada no começo (só em HTTPS) e
// apagada da memória no fim.
struct ChaveTickets {
    gnutls_datum_t& chave;
    ChaveTickets(gnutls_datum_t& c, bool https) : chave(c) {
        if (https && gnutls_session_ticket_key_generate(&chave) != GNUTLS_E_SUCCESS) chave = {nullptr, 0};
    }
    ~ChaveTickets() {
        if (chave.data) {
            gnutls_memset(chave.data, 0, chave.size);
            gnutls_free(chave.data);
        }
    }
    ChaveTickets(const ChaveTickets&) = delete;
    ChaveTickets& operator=(const ChaveTickets&) = delete;
};

// As respostas que vivem com o servidor e a primeira lista do ranking.
// Devolve o erro, ou vazio.
[[nodiscard]] std::string preparar_respostas(Site& site) {
    site.sucesso_ranking = resposta_de("{\"status\": \"sucesso\"}", TIPO_JSON);
    site.nao_encontrado = resposta_de("Não encontrado.\n", TIPO_TEXTO);
    site.pagina_vazia = resposta_pagina(pagina_login(nullptr, ""));
    return atualizar_lista(site);
}

// Os sinais de parada ficam bloqueados em todas as threads (as criadas depois
// herdam a máscara) e só a principal os recebe, com sigwait.
sigset_t bloquear_sinais_de_parada() {
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    return sinais;
}

// TLS 1.2 e 1.3 só. O servidor escolhe: AES-128-GCM (SHA-256 no handshake,
// mais barato que SHA-384) e X25519 primeiro, o grupo de que os clientes já
// mandam a chave (outro custaria uma volta a mais). Troca de chaves só por
// ECDHE (sigilo futuro): com um certificado RSA, a troca RSA estática deixaria
// quem um dia obtiver a chave ler o tráfego gravado. No TLS 1.3 a troca é
// sempre efêmera.
const char* const PRIORIDADES_TLS =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+CHACHA20-POLY1305:+AES-256-GCM:"
    "-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%SERVER_PRECEDENCE";

// Abre a porta e começa a atender, com uma thread da rede por núcleo. Nulo
// quando não abre (porta em uso, certificado e chave que não combinam).
Daemon abrir_daemon(Site& site, const OpcoesServidor& opcoes, EnderecoEscuta& escuta, const CredenciaisTls& tls) {
    unsigned int bandeiras = MHD_USE_POLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    // Num endereço IPv6 o socket aceita também o IPv4 (IPV6_V6ONLY desligado):
    // "--endereco ::" serve os dois, como quem o escreve espera.
    if (escuta.ipv6) bandeiras |= MHD_USE_DUAL_STACK;
    if (!opcoes.http) bandeiras |= MHD_USE_TLS;
    unsigned int nucleos = std::max(1u, std::thread::hardware_concurrency());
    std::vector<MHD_OptionItem> itens = {
        {MHD_OPTION_SOCK_ADDR, 0, &escuta.endereco},
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(nucleos), nullptr},
        // Além disso a microhttpd para de aceitar. O teto por endereço vale
        // aqui para cada endereço inteiro, contado junto com a aceitação; e em
        // aceitar() para o /64 do IPv6 (contado quando a conexão começa: com
        // as duas threads aceitando ao mesmo tempo, pode passar por uma) e
        // para a reserva de quem tem poucas conexões.
        {MHD_OPTION_CONNECTION_LIMIT, opcoes.conexoes_maximas, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, opcoes.conexoes_por_endereco, nullptr},
        // Tempo ocioso máximo enquanto a resposta sai.
        {MHD_OPTION_CONNECTION_TIMEOUT, opcoes.prazo_pedido_s, nullptr},
        // Cabeçalhos maiores que isso são recusados.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 32 * 1024, nullptr},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&pedido_terminado), &site},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&conexao_mudou), &site},
        {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&desescapar), nullptr},
        {MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, nullptr},
    };
    if (!opcoes.http) {
        itens.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls.cert.c_str())});
        itens.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls.chave.c_str())});
        itens.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(PRIORIDADES_TLS)});
    }
    itens.push_back({MHD_OPTION_END, 0, nullptr});
    return Daemon(MHD_start_daemon(bandeiras, static_cast<uint16_t>(opcoes.porta), &aceitar, &site, &atender, &site,
                                   MHD_OPTION_ARRAY, itens.data(), MHD_OPTION_END));
}

// Passa o processo para o usuário dado, depois de a porta (mesmo abaixo de
// 1024), o certificado, a chave e o banco já estarem abertos. A glibc aplica
// setgroups, setresgid e setresuid a todas as threads. Devolve o erro, ou vazio.
[[nodiscard]] std::string largar_privilegios(const std::string& nome) {
    std::vector<char> memoria(64 * 1024);
    passwd registro{};
    passwd* achado = nullptr;
    if (getpwnam_r(nome.c_str(), &registro, memoria.data(), memoria.size(), &achado) != 0 || !achado) {
        return "o usuário " + nome + " não existe";
    }
    const uid_t uid = achado->pw_uid;
    const gid_t gid = achado->pw_gid;
    if (uid == 0) return "--usuario " + nome + " é o root";
    // Grupos antes do usuário: depois do setuid já não haveria permissão.
    if (initgroups(achado->pw_name, gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
        return "não foi possível passar para o usuário " + nome + ": " + std::strerror(errno);
    }
    // Confere: nenhum dos ids ficou com o valor antigo e não há volta ao root.
    uid_t ur = 0, ue = 0, us = 0;
    gid_t gr = 0, ge = 0, gs = 0;
    if (getresuid(&ur, &ue, &us) != 0 || getresgid(&gr, &ge, &gs) != 0 || ur != uid || ue != uid || us != uid ||
        gr != gid || ge != gid || gs != gid || setuid(0) == 0) {
        return "o processo não largou o root ao passar para " + nome;
    }
    return {};
}

// A linha "Servidor ouvindo em ..." com a porta de fato aberta (--porta 0
// escolhe uma livre).
void anunciar(MHD_Daemon* daemon, const OpcoesServidor& opcoes, bool ipv6) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    int porta = info ? info->port : opcoes.porta;
    std::string host = ipv6 ? "[" + opcoes.endereco + "]" : opcoes.endereco;
    std::printf("Servidor ouvindo em %s://%s:%d/\n", opcoes.http ? "http" : "https", host.c_str(), porta);
    std::fflush(stdout);
}

// Cada conexão é um descritor: o limite brando de costume (1024) não
// chegaria às --conexoes. Sobe até o teto que o sistema deu ao processo.
void subir_limite_de_descritores(const OpcoesServidor& opcoes) {
    rlimit limite{};
    if (::getrlimit(RLIMIT_NOFILE, &limite) != 0) return;
    const rlim_t preciso = static_cast<rlim_t>(opcoes.conexoes_maximas) + 256;
    if (limite.rlim_cur >= preciso) return;
    limite.rlim_cur = limite.rlim_max == RLIM_INFINITY ? preciso : std::min(preciso, limite.rlim_max);
    (void)::setrlimit(RLIMIT_NOFILE, &limite);
}

// Sobe, atende até o sinal e desce na ordem inversa (a dos destrutores).
int servir(const OpcoesServidor& opcoes) {
    // Um cliente que some no meio da resposta não pode derrubar o servidor.
    std::signal(SIGPIPE, SIG_IGN);
    subir_limite_de_descritores(opcoes);

    Banco banco;
    banco.pontuacoes_guardadas = static_cast<std::int64_t>(opcoes.pontuacoes_guardadas);
    banco.pontuacoes_por_endereco = static_cast<std::int64_t>(opcoes.pontuacoes_por_endereco);
    Login login(banco, regras_login(opcoes));
    if (std::string erro = abrir_dados(banco, login, opcoes); !erro.empty()) {
        registrar_erro(erro);
        return 1;
    }
    Resultado<CredenciaisTls> tls = ler_credenciais(opcoes);
    if (!tls) {
        registrar_erro(tls.erro);
        return 1;
    }
    std::optional<EnderecoEscuta> escuta = endereco_de_escuta(opcoes.endereco, opcoes.porta);
    if (!escuta) {
        registrar_erro("Endereço inválido: " + opcoes.endereco);
        return 1;
    }

    definir_https(!opcoes.http);
    Site site(opcoes, banco, login);
    ChaveTickets tickets(site.chave_tickets, !opcoes.http);
    if (!preparar_respostas(site).empty()) return 1;

    const sigset_t sinais = bloquear_sinais_de_parada();
    // Corta as conexões atrasadas e descarrega o registro. Para depois do
    // daemon: as conexões só somem com ele.
    TarefaPeriodica vigia(std::chrono::milliseconds(200), [&site] {
        cortar_atrasadas(site.vigias, RelogioMonotono::now());
        descarregar_registro();
    });
    Daemon daemon = abrir_daemon(site, opcoes, *escuta, *tls);
    if (!daemon) {
        registrar_erro("Erro ao abrir " + opcoes.endereco + ":" + std::to_string(opcoes.porta) +
                       " (porta em uso, ou certificado e chave que não combinam)");
        return 1;
    }
    // Param antes do daemon: terminam o que está nas filas e retomam as
    // conexões suspensas, que a microhttpd quer retomadas antes de parar. O
    // que chega antes de elas começarem espera na fila.
    Atendentes<TrabalhoPontuacao> gravacao(site.gravacao, 1, std::numeric_limits<std::size_t>::max(),
                                           [&site](std::vector<TrabalhoPontuacao>& lote) { gravar_lote(site, lote); });
    Atendentes<TrabalhoLogin> conferentes(
        site.logins, static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, login.regras.conferencias_simultaneas)), 1,
        [&site](std::vector<TrabalhoLogin>& um) { conferir_login(site, um.front()); });

    if (!opcoes.usuario.empty()) {
        if (std::string erro = largar_privilegios(opcoes.usuario); !erro.empty()) {
            // Seguir como root por engano seria pior que não subir.
            registrar_erro("Erro: " + erro + "; o servidor não segue como estava.");
            return 1;
        }
    } else if (::geteuid() == 0) {
        registrar_erro("Aviso: o servidor segue como root; use --usuario para largar o root depois de abrir a porta.");
    }
    anunciar(daemon.get(), opcoes, escuta->ipv6);
    int sinal = 0;
    sigwait(&sinais, &sinal);
    // Para de aceitar; o que está na fila ainda é gravado e respondido.
    MHD_quiesce_daemon(daemon.get());
    return 0;
}

}  // namespace

int executar_servidor(const OpcoesServidor& opcoes) {
    const int codigo = servir(opcoes);
    // Tudo parado: saem as últimas linhas, as de quem terminou as filas.
    descarregar_registro(true);
    return codigo;
}
