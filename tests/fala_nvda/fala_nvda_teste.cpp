// Biblioteca de fala do Linux: conversão de texto e as duas funções exportadas,
// contra um speech-dispatcher ausente e contra um falso que registra o protocolo.

#include "fala_nvda/conversao.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CasoConversao {
    const char* nome;
    std::u16string entrada;
    std::string esperado;
};

TEST(FalaNvdaConversao, Utf16ParaUtf8) {
    const CasoConversao casos[] = {
        {"vazio", u"", ""},
        {"ascii", u"Olá? não: ok", "Olá? não: ok"},
        {"acentos", u"Até a próxima caçada!", "Até a próxima caçada!"},
        {"tres_bytes", u"\u20AC5", "\xE2\x82\xAC" "5"},
        {"par_substituto", u"pato \U0001F986!", "pato \xF0\x9F\xA6\x86!"},
        {"alto_sozinho_no_meio", std::u16string{u'a', char16_t(0xD83E), u'b'}, "a\xEF\xBF\xBD" "b"},
        {"alto_sozinho_no_fim", std::u16string{u'a', char16_t(0xD83E)}, "a\xEF\xBF\xBD"},
        {"baixo_sozinho", std::u16string{char16_t(0xDD86), u'x'}, "\xEF\xBF\xBDx"},
        {"dois_altos_e_um_baixo", std::u16string{char16_t(0xD83E), char16_t(0xD83E), char16_t(0xDD86)},
         "\xEF\xBF\xBD\xF0\x9F\xA6\x86"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(fala_nvda::utf16_para_utf8(c.entrada.c_str()), c.esperado) << c.nome;
    }
    EXPECT_EQ(fala_nvda::utf16_para_utf8(nullptr), "");
}

struct FechaFd {
    int fd = -1;
    explicit FechaFd(int f = -1) : fd(f) {}
    ~FechaFd() { fechar(); }
    void fechar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    FechaFd(const FechaFd&) = delete;
    FechaFd& operator=(const FechaFd&) = delete;
};

// Um speech-dispatcher falso num socket unix: responde OK a tudo, aceita
// várias conexões em sequência e guarda as linhas recebidas.
struct ServidorSsipFalso {
    std::string caminho;
    FechaFd escuta;
    FechaFd cliente;
    FechaFd aviso_leitura, aviso_escrita;
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> linhas;
    int comandos_atendidos = 0;

    explicit ServidorSsipFalso(std::string c) : caminho(std::move(c)) {
        ::unlink(caminho.c_str());
        escuta.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un end{};
        end.sun_family = AF_UNIX;
        caminho.copy(end.sun_path, sizeof(end.sun_path) - 1);
        if (::bind(escuta.fd, reinterpret_cast<sockaddr*>(&end), sizeof(end)) != 0 || ::listen(escuta.fd, 4) != 0) {
            ADD_FAILURE() << "não abriu o socket " << caminho;
        }
        int p[2];
        if (::pipe(p) == 0) {
            aviso_leitura.fd = p[0];
            aviso_escrita.fd = p[1];
        }
        thread = std::thread([this] { laco(); });
    }
    ~ServidorSsipFalso() {
        comando('x');
        thread.join();
        ::unlink(caminho.c_str());
    }
    ServidorSsipFalso(const ServidorSsipFalso&) = delete;
    ServidorSsipFalso& operator=(const ServidorSsipFalso&) = delete;

    // Envia um comando à thread e espera que ela o cumpra.
    void comando(char c) {
        std::unique_lock<std::mutex> trava(m);
        int alvo = comandos_atendidos + 1;
        if (::write(aviso_escrita.fd, &c, 1) != 1) return;
        cv.wait(trava, [&] { return comandos_atendidos >= alvo; });
    }
    // Fecha a conexão do cliente, como um serviço que reiniciou.
    void derrubar_cliente() { comando('d'); }
    // Fecha tudo: o serviço some de vez.
    void parar() { comando('q'); }

    std::vector<std::string> recebidas() {
        std::lock_guard<std::mutex> trava(m);
        return linhas;
    }
    // Sessões abertas pela biblioteca (conexões que se apresentaram).
    int sessoes() {
        std::lock_guard<std::mutex> trava(m);
        return static_cast<int>(std::count_if(linhas.begin(), linhas.end(), [](const std::string& l) {
            return l.rfind("SET SELF CLIENT_NAME", 0) == 0;
        }));
    }

    void enviar(const char* s) {
        std::string t(s);
        if (::send(cliente.fd, t.data(), t.size(), MSG_NOSIGNAL) < 0) cliente.fechar();
    }

    void laco() {
        std::string buffer;
        bool em_dados = false;
        bool parado = false;
        for (;;) {
            pollfd fds[3] = {{aviso_leitura.fd, POLLIN, 0}, {escuta.fd, POLLIN, 0}, {cliente.fd, POLLIN, 0}};
            int n = parado ? 1 : (cliente.fd >= 0 ? 3 : 2);
            if (::poll(fds, n, -1) < 0) return;
            if (fds[0].revents & POLLIN) {
                char c = 0;
                if (::read(aviso_leitura.fd, &c, 1) != 1) return;
                cliente.fechar();
                buffer.clear();
                em_dados = false;
                if (c != 'd') {
                    escuta.fechar();
                    ::unlink(caminho.c_str());
                    parado = true;
                }
                std::lock_guard<std::mutex> trava(m);
                ++comandos_atendidos;
                cv.notify_all();
                if (c == 'x') return;
                continue;
            }
            if (n >= 2 && (fds[1].revents & POLLIN)) {
                cliente.fechar();
                cliente.fd = ::accept(escuta.fd, nullptr, nullptr);
                buffer.clear();
                em_dados = false;
                continue;
            }
            if (n == 3 && (fds[2].revents & (POLLIN | POLLHUP))) {
                char bloco[512];
                ssize_t lidos = ::recv(cliente.fd, bloco, sizeof(bloco), 0);
                if (lidos <= 0) {
                    cliente.fechar();
                    continue;
                }
                buffer.append(bloco, static_cast<size_t>(lidos));
                size_t fim;
                while ((fim = buffer.find("\r\n")) != std::string::npos) {
                    std::string linha = buffer.substr(0, fim);
                    buffer.erase(0, fim + 2);
                    {
                        std::lock_guard<std::mutex> trava(m);
                        linhas.push_back(linha);
                    }
                    if (em_dados) {
                        if (linha == ".") {
                            em_dados = false;
                            enviar("225-1\r\n225 OK MESSAGE QUEUED\r\n");
                        }
                    } else if (linha == "speak" || linha == "SPEAK") {
                        em_dados = true;
                        enviar("230 OK RECEIVING DATA\r\n");
                    } else {
                        enviar("200 OK\r\n");
                    }
                }
            }
        }
    }
};

struct FechaBiblioteca {
    void operator()(void* h) const { dlclose(h); }
};

using FnCancelar = int (*)();
using FnFalar = int (*)(const char16_t*);

// Carrega uma cópia nova da biblioteca, para que cada teste comece sem
// conexão e sem o intervalo de reconexão de um teste anterior.
class FalaNvdaBiblioteca : public ::testing::Test {
protected:
    fs::path pasta;
    std::unique_ptr<void, FechaBiblioteca> biblioteca;
    FnCancelar cancelar = nullptr;
    FnFalar falar = nullptr;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        pasta = fs::temp_directory_path() / ("fala_nvda_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(pasta);
        fs::create_directories(pasta);
        fs::path origem = fs::path(BREJAVAL_JOGO_DIR) / "library" / "nvdaControllerClient64.dll";
        ASSERT_TRUE(fs::exists(origem)) << origem;
        fs::copy_file(origem, pasta / "nvdaControllerClient64.dll");
        biblioteca.reset(dlopen((pasta / "nvdaControllerClient64.dll").c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_TRUE(biblioteca) << dlerror();
        cancelar = reinterpret_cast<FnCancelar>(dlsym(biblioteca.get(), "nvdaController_cancelSpeech"));
        falar = reinterpret_cast<FnFalar>(dlsym(biblioteca.get(), "nvdaController_speakText"));
        ASSERT_NE(cancelar, nullptr);
        ASSERT_NE(falar, nullptr);
    }
    void TearDown() override {
        biblioteca.reset();
        ::unsetenv("SPEECHD_ADDRESS");
        fs::remove_all(pasta);
    }
    void apontar_para(const fs::path& socket) {
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket.string()).c_str(), 1);
    }
};

TEST_F(FalaNvdaBiblioteca, SemServicoFalhaSemTravar) {
    apontar_para(pasta / "nao_existe.sock");
    EXPECT_NE(falar(u"Até a próxima caçada!"), 0);
    EXPECT_NE(cancelar(), 0);
    // As chamadas seguintes caem no intervalo de reconexão e voltam na hora.
    for (int i = 0; i < 50; ++i) EXPECT_NE(falar(u"Até a próxima caçada!"), 0);
    EXPECT_NE(falar(nullptr), 0);
}

TEST_F(FalaNvdaBiblioteca, FalaEmUtf8ComPrioridadeMensagemECancela) {
    ServidorSsipFalso servidor((pasta / "ssip.sock").string());
    apontar_para(servidor.caminho);
    ASSERT_EQ(falar(u"Até a próxima caçada! \U0001F986"), 0);
    ASSERT_EQ(cancelar(), 0);
    auto linhas = servidor.recebidas();
    auto tem = [&](const std::string& l) { return std::find(linhas.begin(), linhas.end(), l) != linhas.end(); };
    EXPECT_TRUE(tem("SET SELF PRIORITY MESSAGE"));
    EXPECT_TRUE(tem("Até a próxima caçada! \xF0\x9F\xA6\x86"));
    EXPECT_TRUE(tem("CANCEL SELF"));
    EXPECT_EQ(servidor.sessoes(), 1);
}

TEST_F(FalaNvdaBiblioteca, ReconectaQuandoOServicoReiniciaESobreviveQuandoSome) {
    ServidorSsipFalso servidor((pasta / "ssip.sock").string());
    apontar_para(servidor.caminho);
    ASSERT_EQ(falar(u"primeira"), 0);

    // Conexão caída: a mesma chamada reconecta e a mensagem não se perde.
    servidor.derrubar_cliente();
    EXPECT_EQ(falar(u"segunda"), 0);
    EXPECT_EQ(servidor.sessoes(), 2);
    auto linhas = servidor.recebidas();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "segunda"), linhas.end());

    // Serviço fora do ar: falha sem derrubar o processo (SIGPIPE) nem travar.
    servidor.parar();
    EXPECT_NE(falar(u"terceira"), 0);
    EXPECT_NE(cancelar(), 0);
}

}  // namespace
