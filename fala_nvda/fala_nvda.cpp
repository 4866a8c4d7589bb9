// Biblioteca de fala do Linux: as duas funções que o jogo chama, faladas pelo
// speech-dispatcher. Conecta na primeira chamada e reconecta quando a conexão
// falhou ou caiu, no máximo uma tentativa a cada 2 s.

#include "fala_nvda/conversao.h"

#include <libspeechd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#define FALA_EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

constexpr int FALA_OK = 0;
constexpr int FALA_SEM_CONEXAO = 1;
constexpr int FALA_FALHA_ENVIO = 2;
constexpr int FALA_TEXTO_NULO = 3;

constexpr auto INTERVALO_RECONEXAO = std::chrono::seconds(2);

struct FechaConexao {
    void operator()(SPDConnection* c) const { spd_close(c); }
};
using Conexao = std::unique_ptr<SPDConnection, FechaConexao>;

struct LiberaEndereco {
    void operator()(SPDConnectionAddress* e) const { SPDConnectionAddress__free(e); }
};
using Endereco = std::unique_ptr<SPDConnectionAddress, LiberaEndereco>;

std::mutex g_trava;
Conexao g_conexao;
// Hora da última tentativa de conexão que falhou.
std::optional<std::chrono::steady_clock::time_point> g_ultima_falha;

// Escrever num socket fechado gera SIGPIPE, que derrubaria o jogo: bloqueia o
// sinal nesta thread durante a chamada e descarta o que ficou pendente.
struct SemSigpipe {
    sigset_t anterior{};
    bool ja_pendente = false;
    SemSigpipe() {
        sigset_t so_pipe;
        sigemptyset(&so_pipe);
        sigaddset(&so_pipe, SIGPIPE);
        sigset_t pendentes;
        sigemptyset(&pendentes);
        sigpending(&pendentes);
        ja_pendente = sigismember(&pendentes, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &so_pipe, &anterior);
    }
    ~SemSigpipe() {
        if (!ja_pendente) {
            sigset_t so_pipe;
            sigemptyset(&so_pipe);
            sigaddset(&so_pipe, SIGPIPE);
            timespec zero{0, 0};
            int salvo = errno;
            while (sigtimedwait(&so_pipe, nullptr, &zero) == SIGPIPE) {
            }
            errno = salvo;
        }
        pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    }
    SemSigpipe(const SemSigpipe&) = delete;
    SemSigpipe& operator=(const SemSigpipe&) = delete;
};

// true quando há alguém ouvindo no socket unix. A libspeechd perde um pouco
// de memória a cada conexão que falha; testando antes, um jogo sem o serviço
// não acumula isso a cada nova tentativa.
bool alguem_ouvindo(const char* caminho) {
    sockaddr_un end{};
    end.sun_family = AF_UNIX;
    std::string nome = caminho ? caminho : "";
    if (nome.empty() || nome.size() >= sizeof(end.sun_path)) return false;
    nome.copy(end.sun_path, sizeof(end.sun_path) - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&end), sizeof(end)) == 0;
    ::close(fd);
    return ok;
}

// Chamar com g_trava. Sem autospawn: com o serviço ausente a conexão falha na
// hora em vez de esperar um servidor subir a cada tentativa. Depois de uma
// falha, só tenta de novo passado o intervalo, para não atrasar o jogo.
bool conectar() {
    if (g_conexao) return true;
    auto agora = std::chrono::steady_clock::now();
    if (g_ultima_falha && agora - *g_ultima_falha < INTERVALO_RECONEXAO) return false;
    char* erro = nullptr;
    Endereco endereco(spd_get_default_address(&erro));
    std::free(erro);
    erro = nullptr;
    if (endereco && (endereco->method != SPD_METHOD_UNIX_SOCKET || alguem_ouvindo(endereco->unix_socket_name))) {
        g_conexao.reset(spd_open2("brejaval", "fala", nullptr, SPD_MODE_SINGLE, endereco.get(), 0, &erro));
        std::free(erro);
    }
    if (!g_conexao) {
        g_ultima_falha = agora;
        return false;
    }
    g_ultima_falha.reset();
    return true;
}

// Chamar com g_trava. Uma falha costuma ser conexão caída (serviço reiniciado):
// descarta a conexão e tenta uma vez mais com uma nova.
template <typename Acao>
int com_conexao(Acao acao) {
    SemSigpipe guarda;
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (!conectar()) return FALA_SEM_CONEXAO;
        if (acao(g_conexao.get()) == 0) return FALA_OK;
        g_conexao.reset();
    }
    return FALA_FALHA_ENVIO;
}

}  // namespace

// Para e descarta tudo o que este cliente está falando ou tem na fila.
FALA_EXPORTA int nvdaController_cancelSpeech(void) {
    std::lock_guard<std::mutex> trava(g_trava);
    return com_conexao([](SPDConnection* c) { return spd_cancel(c); });
}

// Enfileira o texto (UTF-16 terminado em NUL) sem cortar a fala anterior.
FALA_EXPORTA int nvdaController_speakText(const char16_t* texto) {
    if (!texto) return FALA_TEXTO_NULO;
    std::string utf8 = fala_nvda::utf16_para_utf8(texto);
    if (utf8.empty()) return FALA_OK;
    std::lock_guard<std::mutex> trava(g_trava);
    return com_conexao([&utf8](SPDConnection* c) {
        // spd_say devolve o id da mensagem, ou -1 na falha.
        return spd_say(c, SPD_MESSAGE, utf8.c_str()) < 0 ? -1 : 0;
    });
}
