/*
 * Runs the site's programs as child processes and talks to the server over HTTP(S) for the tests.
 * One spawn routine wires the child's stdin, stdout and stderr; on top of it, one path runs a
 * command to its end and collects its output, and another starts the server and reads its port
 * from the first stdout line. That port goes into the URLs of the curl client, which gathers the
 * reply's body and headers through callbacks. The server's pid lives in ProcessoSite, so stopping
 * it or destroying that object ends the process.
 */
#include "site/apoio_site.h"

#include "core/arquivos.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

extern char** environ;

namespace site_teste {

namespace {

struct LiberaAcoes {
    void operator()(posix_spawn_file_actions_t* a) const { posix_spawn_file_actions_destroy(a); }
};

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The closing nullptr marks the end of argv.
std::vector<char*> argv_de(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// Inicia o programa com stdout num pipe e stderr no arquivo dado; a entrada
// padrão é um pipe com o texto dado (e depois o fim).
pid_t iniciar(std::vector<std::string> args, DescritorArquivo& leitura_saida, const fs::path& arquivo_erros,
              const std::string& entrada = {}) {
    int canos[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; just the dup2 copies on 0 and 1
    // survive the exec. If the child inherited the write end of its own stdin, it would not see
    // the end of input.
    if (::pipe2(canos, O_CLOEXEC) != 0) return -1;
    leitura_saida.reset(canos[0]);
    DescritorArquivo escrita_saida(canos[1]);
    int canos_entrada[2];
    if (::pipe2(canos_entrada, O_CLOEXEC) != 0) return -1;
    DescritorArquivo escrita_entrada(canos_entrada[1]);
    DescritorArquivo leitura_entrada(canos_entrada[0]);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    std::unique_ptr<posix_spawn_file_actions_t, LiberaAcoes> guarda(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canos_entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, canos[1], 1);
    posix_spawn_file_actions_addopen(&acoes, 2, arquivo_erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto argv = argv_de(args);
    pid_t pid = -1;
    // argv[0] is used as a path, with no PATH search, and the child gets the environment of the
    // test. Failure comes back as a nonzero result, turned here into pid -1.
    if (posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) != 0) pid = -1;
    // Without closing the parent's copy of the write end, readers of leitura_saida would not get
    // end of file after the child exits.
    escrita_saida.reset();
    // Entradas curtas cabem no buffer do pipe: escreve tudo e fecha.
    if (pid > 0 && !entrada.empty()) {
        ssize_t escrito = ::write(escrita_entrada.get(), entrada.data(), entrada.size());
        (void)escrito;
    }
    return pid;
}

// Espera o processo terminar, por até 20 s; depois disso o mata.
int esperar(pid_t pid) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int estado = 0;
    // With WNOHANG, 0 means the child is still running, so this checks again every 5 ms until the
    // limit.
    while (::waitpid(pid, &estado, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limite) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &estado, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // exit(3) gives 3; death by a signal gives -1, the same value as the timeout above.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl aborts the transfer when a write callback returns a count other than the bytes it
// received.
size_t juntar_corpo(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<std::string*>(destino)->append(dados, tamanho * n);
    return tamanho * n;
}

size_t juntar_cabecalho(char* dados, size_t tamanho, size_t n, void* destino) {
    std::string linha(dados, tamanho * n);
    auto dois_pontos = linha.find(':');
    if (dois_pontos != std::string::npos) {
        std::string nome = linha.substr(0, dois_pontos);
        for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string valor = linha.substr(dois_pontos + 1);
        while (!valor.empty() && (valor.front() == ' ')) valor.erase(0, 1);
        while (!valor.empty() && (valor.back() == '\r' || valor.back() == '\n' || valor.back() == ' ')) valor.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(destino))[nome] = valor;
    }
    return tamanho * n;
}

// Gera o corpo aos poucos: nunca está inteiro na memória do teste.
struct Gerador {
    std::uint64_t falta;
};
size_t gerar_corpo(char* destino, size_t tamanho, size_t n, void* dados) {
    auto* g = static_cast<Gerador*>(dados);
    // With 100 bytes left and a 64-byte buffer, the calls return 64, 36 and then 0, which tells
    // libcurl the body is over.
    size_t quanto = static_cast<size_t>(std::min<std::uint64_t>(g->falta, tamanho * n));
    std::fill(destino, destino + quanto, 'a');
    g->falta -= quanto;
    return quanto;
}

}  // namespace

fs::path pasta_pki() { return BREJAVAL_PKI_DIR; }
std::string binario_site() { return BREJAVAL_SITE_BIN; }
std::string binario_publicar() { return BREJAVAL_PUBLICAR_BIN; }
std::string binario_contas() { return BREJAVAL_CONTAS_BIN; }

PastaTemporaria::PastaTemporaria(const std::string& nome) {
    caminho = fs::temp_directory_path() / ("brejaval_" + nome + "_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same pid may have left. Two live objects with the
    // same nome in one process would share the folder, and the second would erase the first one's
    // files.
    fs::remove_all(caminho);
    fs::create_directories(caminho);
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the test program.
    fs::remove_all(caminho, ec);
}

ResultadoComando executar(const std::vector<std::string>& argumentos, const std::string& entrada) {
    ResultadoComando r;
    fs::path erros = fs::temp_directory_path() / ("brejaval_cmd_erros_" + std::to_string(::getpid()));
    DescritorArquivo saida;
    pid_t pid = iniciar(argumentos, saida, erros, entrada);
    if (pid < 0) return r;
    char bloco[4096];
    ssize_t n;
    while ((n = ::read(saida.get(), bloco, sizeof(bloco))) > 0) r.saida.append(bloco, static_cast<size_t>(n));
    // Waiting comes after stdout is drained: a child blocked on a full pipe could not exit.
    r.codigo = esperar(pid);
    r.erros = ler_arquivo(erros);
    fs::remove(erros);
    return r;
}

ProcessoSite::~ProcessoSite() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// site must not already hold a running process, because its pid is overwritten. On false after a
// successful spawn, pid stays set, so the destructor still kills the child.
bool iniciar_site(ProcessoSite& site, const std::vector<std::string>& argumentos, const fs::path& arquivo_log) {
    std::vector<std::string> args{binario_site()};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    DescritorArquivo saida;
    site.arquivo_log = arquivo_log;
    site.pid = iniciar(args, saida, arquivo_log);
    if (site.pid < 0) return false;
    // Espera a primeira linha, por até 20 s.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string lido;
    while (lido.find('\n') == std::string::npos) {
        auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        if (falta.count() <= 0) return false;
        pollfd p{saida.get(), POLLIN, 0};
        // Waits just for the time left, so a line arriving in pieces does not extend the 20 s
        // limit.
        if (::poll(&p, 1, static_cast<int>(falta.count())) <= 0) return false;
        char bloco[256];
        ssize_t n = ::read(saida.get(), bloco, sizeof(bloco));
        if (n <= 0) return false;  // terminou sem avisar
        lido.append(bloco, static_cast<size_t>(n));
    }
    site.linha = lido.substr(0, lido.find('\n'));
    // "Servidor ouvindo em http(s)://ENDERECO:PORTA/"
    const std::string& l = site.linha;
    if (l.rfind("Servidor ouvindo em http", 0) != 0 || l.empty() || l.back() != '/') return false;
    auto dois_pontos = l.rfind(':');
    std::string porta = l.substr(dois_pontos + 1, l.size() - dois_pontos - 2);
    // At most five digits, so stoi cannot throw.
    if (porta.empty() || porta.size() > 5 || porta.find_first_not_of("0123456789") != std::string::npos) return false;
    site.porta = std::stoi(porta);
    return site.porta > 0;
}

int parar_site(ProcessoSite& site, int sinal) {
    // kill with pid 0 or -1 would signal a whole group of processes instead of one.
    if (site.pid <= 0) return -1;
    ::kill(site.pid, sinal);
    int codigo = esperar(site.pid);
    // The process has been reaped and its number may be reused; -1 keeps the destructor from
    // signalling it.
    site.pid = -1;
    return codigo;
}

RespostaRecebida requisitar(const Pedido& pedido) {
    RespostaRecebida r;
    std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
    if (!curl) return r;
    CURL* c = curl.get();
    std::string ca = (pedido.ca.empty() ? pasta_pki() / "ca.pem" : pedido.ca).string();
    curl_easy_setopt(c, CURLOPT_URL, pedido.url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    // Turns off the default certificate directory, leaving the file in ca as the source of CAs.
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    // Caminhos com "..", "//" e afins vão ao servidor como estão.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, pedido.tempo_limite_s);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, juntar_corpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, juntar_cabecalho);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.cabecalhos);
    std::unique_ptr<curl_slist, LiberaLista> resolver;
    if (pedido.porta_resolver > 0) {
        std::string regra = "www.localhost:" + std::to_string(pedido.porta_resolver) + ":127.0.0.1";
        resolver.reset(curl_slist_append(nullptr, regra.c_str()));
        curl_easy_setopt(c, CURLOPT_RESOLVE, resolver.get());
    }
    // Cada endereço 127.x.y.z é um cliente diferente para os limites do site.
    const std::string interface = "host!" + pedido.origem;
    if (!pedido.origem.empty()) curl_easy_setopt(c, CURLOPT_INTERFACE, interface.c_str());
    Gerador gerador{pedido.corpo_gerado};
    if (pedido.post && pedido.corpo_gerado > 0) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, gerar_corpo);
        curl_easy_setopt(c, CURLOPT_READDATA, &gerador);
        // Com "Expect: 100-continue", espera a resposta do site antes de mandar o corpo, mesmo com a máquina ocupada.
        curl_easy_setopt(c, CURLOPT_EXPECT_100_TIMEOUT_MS, 10000L);
        if (!pedido.chunked) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo_gerado));
        }
    } else if (pedido.post) {
        // libcurl keeps this pointer without copying, so pedido.corpo must last through
        // curl_easy_perform. The explicit size below lets the body contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(pedido.corpo.size()));
    }
    std::unique_ptr<curl_slist, LiberaLista> extras;
    // Appending returns the same head for a non-empty list. release() gives up ownership first;
    // otherwise reset would free the list it is about to hold.
    for (const auto& h : pedido.cabecalhos) extras.reset(curl_slist_append(extras.release(), h.c_str()));
    if (pedido.chunked) extras.reset(curl_slist_append(extras.release(), "Transfer-Encoding: chunked"));
    if (extras) curl_easy_setopt(c, CURLOPT_HTTPHEADER, extras.get());
    r.codigo_curl = curl_easy_perform(c);
    // Read even when the transfer failed: status holds the code if a reply had arrived, or 0 if
    // none did.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

std::string formulario(const std::vector<std::pair<std::string, std::string>>& campos) {
    std::string corpo;
    for (const auto& [nome, valor] : campos) {
        if (!corpo.empty()) corpo += '&';
        // Just the values are encoded; names go in as given. {"nome", "Ana B"} and {"onda", "1"}
        // give "nome=Ana%20B&onda=1".
        char* codificado = curl_easy_escape(nullptr, valor.data(), static_cast<int>(valor.size()));
        corpo += nome + "=" + codificado;
        curl_free(codificado);
    }
    return corpo;
}

std::string ler_arquivo(const fs::path& caminho) {
    // A file that cannot be opened yields an empty string, the same as an empty file.
    std::ifstream f(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void gravar_arquivo(const fs::path& caminho, const std::string& conteudo) {
    // Creates the missing parent folders, then replaces any previous content.
    fs::create_directories(caminho.parent_path());
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
}

}  // namespace site_teste
