// Biblioteca de fala do Linux: as duas funções que o jogo chama, faladas pelo
// speech-dispatcher. Quem chama só põe o pedido numa fila curta e volta na
// hora; uma thread desta biblioteca conversa com o serviço.
//
// A conversa é feita aqui, no protocolo de texto do serviço (SSIP) sobre o
// socket, e não pelas funções da libspeechd: elas esperam cada resposta sem
// prazo, e um serviço que aceita a conexão e nunca responde prenderia a
// thread para sempre. Uma thread presa não pode ser abandonada com segurança
// (a biblioteca pode ser descarregada, e cada uma deixaria uma conexão e
// memória para trás). Com poll() cada conexão e cada resposta têm prazo, e a
// thread sempre para quando pedido. Da libspeechd só se usa o cálculo do
// endereço do serviço (SPEECHD_ADDRESS ou o socket padrão do usuário).

#include "fala_nvda/conversao.h"

#include <libspeechd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#define FALA_EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int FALA_OK = 0;
constexpr int FALA_SEM_CONEXAO = 1;
constexpr int FALA_FALHA_ENVIO = 2;
constexpr int FALA_TEXTO_NULO = 3;

// Fila limitada: com o serviço parado, o que passa do limite perde as
// mensagens mais antigas (a mais recente é a que o jogador precisa ouvir).
constexpr size_t LIMITE_MENSAGENS = 64;
constexpr size_t LIMITE_BYTES = 64 * 1024;
// Uma resposta maior que isto não é do serviço: a conexão é descartada.
constexpr size_t LIMITE_RESPOSTA = 16 * 1024;

struct Prazos {
    milliseconds conexao{1000};
    milliseconds resposta{3000};
    // Depois de uma conexão que falhou ou travou, espera isto antes de tentar de novo.
    milliseconds reconexao{2000};
};

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { fechar(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void fechar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    explicit operator bool() const { return fd >= 0; }
};

struct LiberaEndereco {
    void operator()(SPDConnectionAddress* e) const { SPDConnectionAddress__free(e); }
};
using Endereco = std::unique_ptr<SPDConnectionAddress, LiberaEndereco>;

// Um pedido já tirado da fila: cancelar, ou falar o texto.
struct Pedido {
    bool cancelar = false;
    std::string texto;
    // Uma mensagem que estava a caminho quando a conexão caiu volta à fila uma vez.
    bool reenviada = false;
};

// Como terminou uma troca com o serviço de fala: o laço decide por ele se
// reconecta, desiste ou para. Não é falha com mensagem: é estado do protocolo.
enum class Desfecho { ok, recusado, falha, parado };

// Estado compartilhado entre quem chama e a thread de fala. O destrutor (na
// saída do processo ou ao descarregar a biblioteca) para e espera a thread,
// que nunca fica presa mais que um prazo: o aviso de parada interrompe o poll.
class Servico {
public:
    ~Servico() { encerrar(); }

    // Chamadas de quem usa a biblioteca: só mexem na fila, sob a trava.
    int cancelar();
    int falar(std::string texto);
    void definir_prazos(const Prazos& p);
    // Espera até `limite` a fila esvaziar e o pedido a caminho terminar;
    // volta antes se o serviço está fora. 0 quando tudo foi entregue.
    int esperar_fila(milliseconds limite);

private:
    std::mutex trava_;
    std::condition_variable acorda_;
    // Avisa quem espera a fila esvaziar (esperar_fila).
    std::condition_variable ocioso_;
    std::deque<Pedido> fila_;
    size_t bytes_na_fila_ = 0;
    bool cancelar_pendente_ = false;
    // A thread tirou um pedido da fila e ainda não terminou de entregá-lo.
    bool em_andamento_ = false;
    bool parar_ = false;
    // Último estado conhecido: a tentativa mais recente de falar com o serviço falhou.
    bool sem_servico_ = false;
    Prazos prazos_;
    Fd aviso_parada_;
    std::thread trabalhador_;

    // Chamar com trava_.
    bool garantir_thread();
    // Chamar com trava_. Com trabalho já pendente a thread não precisa ser
    // acordada: ou está trabalhando, ou esperando o intervalo de reconexão.
    bool tem_trabalho() const { return cancelar_pendente_ || !fila_.empty(); }
    int estado() const { return sem_servico_ ? FALA_SEM_CONEXAO : FALA_OK; }
    void encerrar();

    // Só a thread de fala usa o que vem abaixo.
    void trabalhar();
    Prazos prazos_atuais();
    Desfecho conectar(Fd& conexao, std::string& entrada, const Prazos& p);
    Desfecho executar(Fd& conexao, std::string& entrada, const Pedido& pedido, const Prazos& p);
    Desfecho aguardar(int fd, short eventos, steady_clock::time_point prazo);
    Desfecho enviar(int fd, const std::string& dados, steady_clock::time_point prazo);
    Desfecho comando(int fd, std::string& entrada, const std::string& linha, milliseconds prazo);
    Desfecho ler_resposta(int fd, std::string& entrada, steady_clock::time_point prazo, int& codigo);
};

Servico g_servico;

bool Servico::garantir_thread() {
    if (trabalhador_.joinable()) return true;
    if (parar_) return false;
    if (!aviso_parada_) aviso_parada_.fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!aviso_parada_) return false;
    // A thread nasce com todos os sinais bloqueados: SIGTERM e SIGINT ficam
    // para a thread principal do jogo, e SIGPIPE nunca chega (MSG_NOSIGNAL).
    sigset_t todos, anterior;
    sigfillset(&todos);
    pthread_sigmask(SIG_SETMASK, &todos, &anterior);
    try {
        trabalhador_ = std::thread([this] { trabalhar(); });
    } catch (...) {
    }
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    return trabalhador_.joinable();
}

int Servico::cancelar() {
    std::lock_guard<std::mutex> trava(trava_);
    bool havia_trabalho = tem_trabalho();
    // O que ainda não saiu nunca será dito; o que o serviço já tem é cancelado lá.
    fila_.clear();
    bytes_na_fila_ = 0;
    cancelar_pendente_ = true;
    if (!garantir_thread()) return FALA_SEM_CONEXAO;
    if (!havia_trabalho) acorda_.notify_one();
    return estado();
}

int Servico::falar(std::string texto) {
    std::lock_guard<std::mutex> trava(trava_);
    bool havia_trabalho = tem_trabalho();
    while (!fila_.empty() && (fila_.size() >= LIMITE_MENSAGENS || bytes_na_fila_ + texto.size() > LIMITE_BYTES)) {
        bytes_na_fila_ -= fila_.front().texto.size();
        fila_.pop_front();
    }
    bytes_na_fila_ += texto.size();
    fila_.push_back(Pedido{false, std::move(texto), false});
    if (!garantir_thread()) return FALA_SEM_CONEXAO;
    if (!havia_trabalho) acorda_.notify_one();
    return estado();
}

void Servico::definir_prazos(const Prazos& p) {
    std::lock_guard<std::mutex> trava(trava_);
    prazos_ = p;
}

int Servico::esperar_fila(milliseconds limite) {
    std::unique_lock<std::mutex> trava(trava_);
    auto entregue = [&] { return !tem_trabalho() && !em_andamento_; };
    ocioso_.wait_for(trava, limite, [&] { return entregue() || sem_servico_ || parar_; });
    return entregue() ? FALA_OK : FALA_SEM_CONEXAO;
}

void Servico::encerrar() {
    {
        std::lock_guard<std::mutex> trava(trava_);
        parar_ = true;
    }
    acorda_.notify_all();
    if (aviso_parada_) {
        uint64_t um = 1;
        [[maybe_unused]] ssize_t r = ::write(aviso_parada_.fd, &um, sizeof um);
    }
    if (trabalhador_.joinable()) trabalhador_.join();
}

Prazos Servico::prazos_atuais() {
    std::lock_guard<std::mutex> trava(trava_);
    return prazos_;
}

// Espera o socket ficar pronto até o prazo; o aviso de parada interrompe.
Desfecho Servico::aguardar(int fd, short eventos, steady_clock::time_point prazo) {
    for (;;) {
        auto falta = std::chrono::duration_cast<milliseconds>(prazo - steady_clock::now()).count();
        if (falta <= 0) return Desfecho::falha;
        pollfd fds[2] = {{fd, eventos, 0}, {aviso_parada_.fd, POLLIN, 0}};
        int n = ::poll(fds, 2, static_cast<int>(falta));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Desfecho::falha;
        if (fds[1].revents) return Desfecho::parado;
        if (fds[0].revents) return Desfecho::ok;
    }
}

Desfecho Servico::enviar(int fd, const std::string& dados, steady_clock::time_point prazo) {
    size_t enviado = 0;
    while (enviado < dados.size()) {
        ssize_t n = ::send(fd, dados.data() + enviado, dados.size() - enviado, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            enviado += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Serviço que não lê: o buffer do socket enche e o prazo vence.
            Desfecho r = aguardar(fd, POLLOUT, prazo);
            if (r != Desfecho::ok) return r;
            continue;
        }
        return Desfecho::falha;
    }
    return Desfecho::ok;
}

// Lê uma resposta inteira: linhas "NNN-..." de continuação e a final "NNN ...".
Desfecho Servico::ler_resposta(int fd, std::string& entrada, steady_clock::time_point prazo, int& codigo) {
    for (;;) {
        size_t fim;
        while ((fim = entrada.find('\n')) != std::string::npos) {
            std::string linha = entrada.substr(0, fim);
            entrada.erase(0, fim + 1);
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            if (linha.size() < 4 || linha[0] < '0' || linha[0] > '9' || linha[1] < '0' || linha[1] > '9' ||
                linha[2] < '0' || linha[2] > '9') {
                return Desfecho::falha;
            }
            // Avisos de eventos (7xx) não são resposta; não os pedimos, mas não atrapalham.
            if (linha[0] == '7') continue;
            if (linha[3] == '-') continue;
            if (linha[3] != ' ') return Desfecho::falha;
            codigo = (linha[0] - '0') * 100 + (linha[1] - '0') * 10 + (linha[2] - '0');
            return Desfecho::ok;
        }
        if (entrada.size() > LIMITE_RESPOSTA) return Desfecho::falha;
        Desfecho r = aguardar(fd, POLLIN, prazo);
        if (r != Desfecho::ok) return r;
        char bloco[1024];
        ssize_t n = ::recv(fd, bloco, sizeof bloco, MSG_DONTWAIT);
        if (n > 0) {
            entrada.append(bloco, static_cast<size_t>(n));
        } else if (n == 0) {
            return Desfecho::falha;  // o serviço fechou a conexão
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return Desfecho::falha;
        }
    }
}

// Envia uma linha de comando e lê a resposta; 2xx é sucesso, outro código é recusa.
Desfecho Servico::comando(int fd, std::string& entrada, const std::string& linha, milliseconds prazo) {
    auto ate = steady_clock::now() + prazo;
    Desfecho r = enviar(fd, linha, ate);
    if (r != Desfecho::ok) return r;
    int codigo = 0;
    r = ler_resposta(fd, entrada, ate, codigo);
    if (r != Desfecho::ok) return r;
    return codigo / 100 == 2 ? Desfecho::ok : Desfecho::recusado;
}

// Nome de usuário para o nome de cliente (usuário:programa:componente), sem
// os separadores do protocolo.
std::string nome_usuario() {
    const char* u = std::getenv("USER");
    std::string nome;
    for (const char* p = u ? u : ""; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (ok) nome.push_back(c);
    }
    return nome.empty() ? "jogador" : nome;
}

// Abre o socket do serviço sem bloquear e espera a conexão até o prazo.
Desfecho abrir_socket(Fd& conexao, const SPDConnectionAddress& endereco, steady_clock::time_point prazo,
                      int aviso_parada) {
    sockaddr_storage armazenamento{};
    socklen_t tamanho = 0;
    int familia = AF_UNIX;
    if (endereco.method == SPD_METHOD_UNIX_SOCKET) {
        auto* un = reinterpret_cast<sockaddr_un*>(&armazenamento);
        std::string nome = endereco.unix_socket_name ? endereco.unix_socket_name : "";
        if (nome.empty() || nome.size() >= sizeof(un->sun_path)) return Desfecho::falha;
        un->sun_family = AF_UNIX;
        nome.copy(un->sun_path, sizeof(un->sun_path) - 1);
        tamanho = sizeof(sockaddr_un);
    } else {
        // Só endereços numéricos (e "localhost"): resolver um nome poderia
        // esperar o DNS sem prazo.
        auto* in = reinterpret_cast<sockaddr_in*>(&armazenamento);
        std::string host = endereco.inet_socket_host ? endereco.inet_socket_host : "127.0.0.1";
        if (host == "localhost") host = "127.0.0.1";
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<uint16_t>(endereco.inet_socket_port));
        if (::inet_pton(AF_INET, host.c_str(), &in->sin_addr) != 1) return Desfecho::falha;
        familia = AF_INET;
        tamanho = sizeof(sockaddr_in);
    }
    conexao.fd = ::socket(familia, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (!conexao) return Desfecho::falha;
    if (::connect(conexao.fd, reinterpret_cast<const sockaddr*>(&armazenamento), tamanho) == 0) return Desfecho::ok;
    if (errno != EINPROGRESS) return Desfecho::falha;
    for (;;) {
        auto falta = std::chrono::duration_cast<milliseconds>(prazo - steady_clock::now()).count();
        if (falta <= 0) return Desfecho::falha;
        pollfd fds[2] = {{conexao.fd, POLLOUT, 0}, {aviso_parada, POLLIN, 0}};
        int n = ::poll(fds, 2, static_cast<int>(falta));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Desfecho::falha;
        if (fds[1].revents) return Desfecho::parado;
        if (fds[0].revents) break;
    }
    int erro = 0;
    socklen_t tam_erro = sizeof erro;
    if (::getsockopt(conexao.fd, SOL_SOCKET, SO_ERROR, &erro, &tam_erro) != 0 || erro != 0) return Desfecho::falha;
    return Desfecho::ok;
}

// Conecta e se apresenta: nome de cliente e prioridade MESSAGE, que põe cada
// mensagem depois da anterior (a prioridade TEXT cortaria a anterior).
Desfecho Servico::conectar(Fd& conexao, std::string& entrada, const Prazos& p) {
    conexao.fechar();
    entrada.clear();
    char* erro = nullptr;
    Endereco endereco(spd_get_default_address(&erro));
    std::free(erro);
    if (!endereco) return Desfecho::falha;
    Desfecho r = abrir_socket(conexao, *endereco, steady_clock::now() + p.conexao, aviso_parada_.fd);
    if (r == Desfecho::ok) {
        r = comando(conexao.fd, entrada, "SET SELF CLIENT_NAME " + nome_usuario() + ":brejaval:fala\r\n", p.resposta);
    }
    if (r == Desfecho::ok) r = comando(conexao.fd, entrada, "SET SELF PRIORITY MESSAGE\r\n", p.resposta);
    if (r != Desfecho::ok) {
        conexao.fechar();
        return r == Desfecho::parado ? r : Desfecho::falha;
    }
    return Desfecho::ok;
}

// Corpo de uma mensagem: linhas terminadas em CRLF, um ponto no início de
// linha dobrado, e a linha com só um ponto no fim.
std::string corpo_mensagem(const std::string& texto) {
    std::string corpo;
    bool inicio = true;
    for (char c : texto) {
        if (c == '\r') continue;
        if (c == '\n') {
            corpo += "\r\n";
            inicio = true;
            continue;
        }
        if (inicio && c == '.') corpo.push_back('.');
        corpo.push_back(c);
        inicio = false;
    }
    corpo += "\r\n.\r\n";
    return corpo;
}

Desfecho Servico::executar(Fd& conexao, std::string& entrada, const Pedido& pedido, const Prazos& p) {
    if (pedido.cancelar) return comando(conexao.fd, entrada, "CANCEL SELF\r\n", p.resposta);
    Desfecho r = comando(conexao.fd, entrada, "SPEAK\r\n", p.resposta);
    if (r != Desfecho::ok) return r;
    return comando(conexao.fd, entrada, corpo_mensagem(pedido.texto), p.resposta);
}

void Servico::trabalhar() {
    Fd conexao;
    std::string entrada;
    auto proxima_tentativa = steady_clock::time_point::min();
    // A conexão atual já completou um pedido (não é um serviço que só aceita).
    bool comprovada = false;
    for (;;) {
        Pedido pedido;
        {
            std::unique_lock<std::mutex> trava(trava_);
            acorda_.wait(trava, [&] { return parar_ || cancelar_pendente_ || !fila_.empty(); });
            if (parar_) return;
            if (!conexao && steady_clock::now() < proxima_tentativa) {
                acorda_.wait_until(trava, proxima_tentativa, [&] { return parar_; });
                continue;
            }
        }
        Prazos p = prazos_atuais();
        if (!conexao) {
            Desfecho r = conectar(conexao, entrada, p);
            if (r == Desfecho::parado) return;
            comprovada = false;
            bool falhou = r != Desfecho::ok;
            {
                std::lock_guard<std::mutex> trava(trava_);
                sem_servico_ = falhou;
            }
            ocioso_.notify_all();
            if (falhou) {
                proxima_tentativa = steady_clock::now() + p.reconexao;
                continue;
            }
        }
        {
            std::lock_guard<std::mutex> trava(trava_);
            if (cancelar_pendente_) {
                cancelar_pendente_ = false;
                pedido.cancelar = true;
            } else if (!fila_.empty()) {
                pedido = std::move(fila_.front());
                fila_.pop_front();
                bytes_na_fila_ -= pedido.texto.size();
            } else {
                continue;
            }
            em_andamento_ = true;
        }
        Desfecho r = executar(conexao, entrada, pedido, p);
        if (r == Desfecho::parado) return;
        // Recusa: o serviço respondeu, só não aceitou este pedido; segue adiante.
        bool falhou = r == Desfecho::falha;
        if (falhou) {
            // Serviço caído, reiniciado ou travado: larga a conexão. Uma que já
            // funcionou é refeita na hora (serviço reiniciado); uma recém-aberta
            // que travou espera o intervalo, como uma recusada.
            conexao.fechar();
            if (!comprovada) proxima_tentativa = steady_clock::now() + p.reconexao;
        } else {
            comprovada = true;
        }
        {
            std::lock_guard<std::mutex> trava(trava_);
            em_andamento_ = false;
            if (falhou) {
                sem_servico_ = !comprovada;
                // A mensagem a caminho volta à frente da fila, uma vez, se nada a cancelou.
                if (!pedido.cancelar && !pedido.reenviada && !cancelar_pendente_) {
                    pedido.reenviada = true;
                    bytes_na_fila_ += pedido.texto.size();
                    fila_.push_front(std::move(pedido));
                }
            }
        }
        ocioso_.notify_all();
    }
}

}  // namespace

// Para e descarta tudo o que este cliente está falando ou tem na fila.
// Volta na hora; devolve 1 quando a última tentativa de falar com o serviço falhou.
FALA_EXPORTA int nvdaController_cancelSpeech(void) {
    try {
        return g_servico.cancelar();
    } catch (...) {
        return FALA_FALHA_ENVIO;
    }
}

// Enfileira o texto (UTF-16 terminado em NUL) sem cortar a fala anterior.
// Volta na hora; devolve 1 quando a última tentativa de falar com o serviço falhou.
FALA_EXPORTA int nvdaController_speakText(const char16_t* texto) {
    if (!texto) return FALA_TEXTO_NULO;
    try {
        std::string utf8 = fala_nvda::utf16_para_utf8(texto);
        if (utf8.empty()) return FALA_OK;
        return g_servico.falar(std::move(utf8));
    } catch (...) {
        return FALA_FALHA_ENVIO;
    }
}

// Espera até `ms` milissegundos a fala na fila chegar ao serviço (para a
// saída do jogo, que não roda destrutores); volta antes se o serviço está
// fora. Devolve 0 quando tudo foi entregue.
FALA_EXPORTA int fala_nvda_esperar_fila(int ms) {
    try {
        return g_servico.esperar_fila(milliseconds(ms));
    } catch (...) {
        return FALA_FALHA_ENVIO;
    }
}

// Gancho de teste: prazos curtos (em ms) para os testes contra serviços falsos.
FALA_EXPORTA void fala_nvda_prazos_para_teste(int conexao_ms, int resposta_ms, int reconexao_ms) {
    g_servico.definir_prazos(Prazos{milliseconds(conexao_ms), milliseconds(resposta_ms), milliseconds(reconexao_ms)});
}
