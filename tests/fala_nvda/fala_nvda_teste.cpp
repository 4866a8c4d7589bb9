// Biblioteca de fala do Linux: conversão de texto e as duas funções exportadas,
// contra um speech-dispatcher ausente e contra falsos que registram o protocolo:
// um que responde, um que aceita e nunca responde, um lento e um que morre no
// meio da mensagem. Quem chama nunca espera o serviço.

#include "apoio/apoio.h"
#include "fala_nvda/conversao.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// Roda f e aborta o processo se não voltar em 10 s: uma chamada presa no
// serviço deixaria os testes parados para sempre, que é justamente a falha.
void volta_logo(const std::function<void()>& f, const char* o_que) {
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
    std::thread t([&] {
        f();
        std::lock_guard<std::mutex> trava(m);
        pronto = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> trava(m);
        if (!cv.wait_for(trava, 10s, [&] { return pronto; })) {
            std::fprintf(stderr, "FALHA: %s ficou preso esperando o serviço de fala\n", o_que);
            std::abort();
        }
    }
    t.join();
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

// Um speech-dispatcher falso num socket unix: aceita várias conexões em
// sequência e guarda as linhas recebidas. Normalmente responde OK a tudo;
// pode ficar mudo (recebe e nunca responde), responder com atraso, ou
// fechar a conexão no meio do texto de uma mensagem.
struct ServidorSsipFalso {
    std::string caminho;
    FechaFd escuta;
    FechaFd cliente;
    FechaFd aviso_leitura, aviso_escrita;
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> linhas;
    // Textos de mensagens completas (entre SPEAK e o ponto final).
    std::vector<std::string> mensagens;
    int comandos_atendidos = 0;
    std::atomic<bool> mudo{false};
    std::atomic<int> atraso_ms{0};
    std::atomic<bool> morrer_no_texto{false};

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
    std::vector<std::string> textos() {
        std::lock_guard<std::mutex> trava(m);
        return mensagens;
    }
    // Sessões abertas pela biblioteca (conexões que se apresentaram).
    int sessoes() {
        std::lock_guard<std::mutex> trava(m);
        return static_cast<int>(std::count_if(linhas.begin(), linhas.end(), [](const std::string& l) {
            return l.rfind("SET SELF CLIENT_NAME", 0) == 0;
        }));
    }
    // Espera (até 10 s) o que o servidor recebeu satisfazer a condição.
    bool esperar(const std::function<bool()>& condicao) {
        std::unique_lock<std::mutex> trava(m);
        return cv.wait_for(trava, 10s, [&] {
            trava.unlock();
            bool ok = condicao();
            trava.lock();
            return ok;
        });
    }
    bool esperar_texto(const std::string& t) {
        return esperar([&] {
            auto v = textos();
            return std::find(v.begin(), v.end(), t) != v.end();
        });
    }

    void responder(const char* s, bool calado) {
        if (calado) return;
        if (int ms = atraso_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::string t(s);
        if (::send(cliente.fd, t.data(), t.size(), MSG_NOSIGNAL) < 0) cliente.fechar();
    }

    void laco() {
        std::string buffer;
        std::string texto;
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
                while (cliente.fd >= 0 && (fim = buffer.find("\r\n")) != std::string::npos) {
                    std::string linha = buffer.substr(0, fim);
                    buffer.erase(0, fim + 2);
                    if (em_dados && linha != "." && morrer_no_texto.exchange(false)) {
                        // Morre com a mensagem pela metade: nada dela conta.
                        cliente.fechar();
                        buffer.clear();
                        em_dados = false;
                        break;
                    }
                    // Mudo ou não, decide-se ao guardar a linha: quem a vê já sabe a resposta.
                    bool calado = false;
                    {
                        std::lock_guard<std::mutex> trava(m);
                        calado = mudo;
                        linhas.push_back(linha);
                        if (em_dados && linha == ".") mensagens.push_back(texto);
                        cv.notify_all();
                    }
                    if (em_dados) {
                        if (linha == ".") {
                            em_dados = false;
                            responder("225-1\r\n225 OK MESSAGE QUEUED\r\n", calado);
                        } else {
                            // Um ponto dobrado no início de linha é um ponto do texto.
                            std::string parte = linha.rfind("..", 0) == 0 ? linha.substr(1) : linha;
                            texto += texto.empty() ? parte : "\n" + parte;
                        }
                    } else if (linha == "speak" || linha == "SPEAK") {
                        em_dados = true;
                        texto.clear();
                        responder("230 OK RECEIVING DATA\r\n", calado);
                    } else {
                        responder("200 OK\r\n", calado);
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
using FnPrazos = void (*)(int, int, int);
using FnEsperarFila = int (*)(int);

// Carrega uma cópia nova da biblioteca, para que cada teste comece sem
// conexão e sem o intervalo de reconexão de um teste anterior. Prazos curtos:
// conexão 1 s, resposta 500 ms, nova tentativa 50 ms depois de uma falha.
class FalaNvdaBiblioteca : public ::testing::Test {
protected:
    apoio::PastaTemp pasta;
    std::unique_ptr<void, FechaBiblioteca> biblioteca;
    FnCancelar cancelar = nullptr;
    FnFalar falar = nullptr;
    FnEsperarFila esperar_fila = nullptr;

    void SetUp() override {
        fs::path origem = fs::path(BREJAVAL_JOGO_DIR) / "library" / "nvdaControllerClient64.dll";
        ASSERT_TRUE(fs::exists(origem)) << origem;
        fs::copy_file(origem, pasta.caminho / "nvdaControllerClient64.dll");
        biblioteca.reset(dlopen((pasta.caminho / "nvdaControllerClient64.dll").c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_TRUE(biblioteca) << dlerror();
        cancelar = reinterpret_cast<FnCancelar>(dlsym(biblioteca.get(), "nvdaController_cancelSpeech"));
        falar = reinterpret_cast<FnFalar>(dlsym(biblioteca.get(), "nvdaController_speakText"));
        auto prazos = reinterpret_cast<FnPrazos>(dlsym(biblioteca.get(), "fala_nvda_prazos_para_teste"));
        ASSERT_NE(cancelar, nullptr);
        ASSERT_NE(falar, nullptr);
        esperar_fila = reinterpret_cast<FnEsperarFila>(dlsym(biblioteca.get(), "fala_nvda_esperar_fila"));
        ASSERT_NE(prazos, nullptr);
        ASSERT_NE(esperar_fila, nullptr);
        prazos(1000, 500, 50);
    }
    void TearDown() override {
        // Descarregar com o serviço travado também volta: é o caminho da saída do processo.
        volta_logo([&] { biblioteca.reset(); }, "descarregar a biblioteca");
        ::unsetenv("SPEECHD_ADDRESS");
    }
    void apontar_para(const fs::path& socket) {
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket.string()).c_str(), 1);
    }
    // Repete a pergunta até ela dar certo (no máximo 10 s).
    static bool ate_que(const std::function<bool()>& condicao) {
        auto limite = std::chrono::steady_clock::now() + 10s;
        while (!condicao()) {
            if (std::chrono::steady_clock::now() > limite) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(FalaNvdaBiblioteca, SemServicoVoltaNaHoraEAvisa) {
    apontar_para(pasta.caminho / "nao_existe.sock");
    volta_logo(
        [&] {
            for (int i = 0; i < 50; ++i) {
                cancelar();
                falar(u"Até a próxima caçada!");
            }
        },
        "falar sem serviço");
    // Depois que a tentativa falha, as chamadas dizem que não há serviço.
    EXPECT_TRUE(ate_que([&] { return falar(u"Até a próxima caçada!") != 0 && cancelar() != 0; }));
    EXPECT_NE(falar(nullptr), 0);
}

TEST_F(FalaNvdaBiblioteca, FalaEmUtf8ComPrioridadeMensagemECancela) {
    ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
    apontar_para(servidor.caminho);
    EXPECT_EQ(falar(u"Até a próxima caçada! \U0001F986"), 0);
    EXPECT_EQ(falar(u".ponto no início\nsegunda linha"), 0);
    // Cancelar descarta o que ainda está na fila: espera as duas saírem.
    ASSERT_TRUE(servidor.esperar_texto(".ponto no início\nsegunda linha"));
    EXPECT_EQ(cancelar(), 0);
    ASSERT_TRUE(servidor.esperar([&] {
        auto v = servidor.recebidas();
        return !v.empty() && v.back() == "CANCEL SELF";
    }));
    auto linhas = servidor.recebidas();
    auto pos = [&](const std::string& l) { return std::find(linhas.begin(), linhas.end(), l) - linhas.begin(); };
    EXPECT_LT(pos("SET SELF PRIORITY MESSAGE"), pos("Até a próxima caçada! \xF0\x9F\xA6\x86"));
    EXPECT_LT(pos("..ponto no início"), pos("CANCEL SELF"));
    EXPECT_EQ(servidor.textos(), (std::vector<std::string>{"Até a próxima caçada! \xF0\x9F\xA6\x86",
                                                           ".ponto no início\nsegunda linha"}));
    EXPECT_EQ(servidor.sessoes(), 1);
}

TEST_F(FalaNvdaBiblioteca, ReconectaQuandoOServicoReiniciaESobreviveQuandoSome) {
    ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
    apontar_para(servidor.caminho);
    falar(u"primeira");
    ASSERT_TRUE(servidor.esperar_texto("primeira"));

    // Conexão caída: reconecta e a mensagem não se perde.
    servidor.derrubar_cliente();
    falar(u"segunda");
    ASSERT_TRUE(servidor.esperar_texto("segunda"));
    EXPECT_EQ(servidor.sessoes(), 2);

    // Serviço fora do ar: nada trava nem derruba o processo (SIGPIPE).
    servidor.parar();
    volta_logo([&] { falar(u"terceira"); cancelar(); }, "falar com o serviço parado");
    EXPECT_TRUE(ate_que([&] { return falar(u"quarta") != 0; }));
}

TEST_F(FalaNvdaBiblioteca, ServicoMudoNaoPrendeQuemChamaECancelarDescartaAFila) {
    ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
    servidor.mudo = true;
    apontar_para(servidor.caminho);
    // O serviço aceita e nunca responde: cada chamada volta mesmo assim.
    volta_logo(
        [&] {
            for (int i = 0; i < 100; ++i) {
                cancelar();
                falar((u"mensagem " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10))).c_str());
            }
        },
        "falar com o serviço mudo");
    ASSERT_TRUE(servidor.esperar([&] { return servidor.sessoes() >= 1; }));

    // O serviço volta a responder: a conexão travada cai pelo prazo, uma nova
    // é aberta e só o que veio depois do último cancelamento é dito.
    servidor.mudo = false;
    falar(u"de volta");
    ASSERT_TRUE(servidor.esperar_texto("de volta"));
    EXPECT_EQ(servidor.textos(), (std::vector<std::string>{"mensagem 9", "de volta"}));
    EXPECT_GE(servidor.sessoes(), 2);

    // Mudo de novo, com um pedido a caminho: descarregar (a saída) não espera o serviço.
    servidor.mudo = true;
    int antes = static_cast<int>(servidor.recebidas().size());
    falar(u"presa");
    ASSERT_TRUE(servidor.esperar([&] { return static_cast<int>(servidor.recebidas().size()) > antes; }));
}

TEST_F(FalaNvdaBiblioteca, ServicoLentoRecebeTudoEmOrdemSemSegurarQuemChama) {
    ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
    servidor.atraso_ms = 40;
    apontar_para(servidor.caminho);
    std::vector<std::string> esperado;
    for (int i = 0; i < 10; ++i) {
        std::string t = "lenta " + std::to_string(i);
        esperado.push_back(t);
        falar(std::u16string(t.begin(), t.end()).c_str());
    }
    // Cada mensagem leva três respostas lentas: quem chamou já voltou antes.
    EXPECT_LT(servidor.textos().size(), esperado.size());
    ASSERT_TRUE(servidor.esperar_texto("lenta 9"));
    EXPECT_EQ(servidor.textos(), esperado);
    EXPECT_EQ(servidor.sessoes(), 1);
}

TEST_F(FalaNvdaBiblioteca, ServicoQueMorreNoMeioDaMensagemEVoltaDepois) {
    auto servidor = std::make_unique<ServidorSsipFalso>((pasta.caminho / "ssip.sock").string());
    apontar_para(servidor->caminho);
    falar(u"primeira");
    ASSERT_TRUE(servidor->esperar_texto("primeira"));

    // A conexão cai com a mensagem pela metade: ela vai inteira numa nova.
    servidor->morrer_no_texto = true;
    falar(u"interrompida");
    ASSERT_TRUE(servidor->esperar_texto("interrompida"));
    EXPECT_EQ(servidor->textos(), (std::vector<std::string>{"primeira", "interrompida"}));
    EXPECT_EQ(servidor->sessoes(), 2);

    // O serviço some e volta no mesmo endereço: a fala continua de onde parou.
    fs::path caminho = servidor->caminho;
    servidor.reset();
    volta_logo([&] { falar(u"sem ninguém"); }, "falar com o serviço caído");
    ServidorSsipFalso novo(caminho.string());
    falar(u"voltou");
    ASSERT_TRUE(novo.esperar_texto("voltou"));
    EXPECT_EQ(novo.textos(), (std::vector<std::string>{"sem ninguém", "voltou"}));
}

// A saída do jogo espera a fila chegar ao serviço, mas nunca além do limite.
TEST_F(FalaNvdaBiblioteca, EsperarAFilaEntregaOuDesisteNoLimite) {
    ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
    apontar_para(servidor.caminho);
    falar(u"primeira");
    falar(u"Encerrando o sistema.");
    EXPECT_EQ(esperar_fila(5000), 0);
    EXPECT_EQ(servidor.textos(), (std::vector<std::string>{"primeira", "Encerrando o sistema."}));

    // Serviço que para de responder: a espera volta no limite, sem entregar.
    servidor.mudo = true;
    servidor.derrubar_cliente();
    falar(u"presa");
    volta_logo([&] { EXPECT_NE(esperar_fila(200), 0); }, "esperar a fila com o serviço mudo");
}

TEST_F(FalaNvdaBiblioteca, FilaLimitadaGuardaAsMensagensMaisRecentes) {
    ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
    servidor.mudo = true;
    apontar_para(servidor.caminho);
    falar(u"n 0");
    ASSERT_TRUE(servidor.esperar([&] { return servidor.sessoes() >= 1; }));
    for (int i = 1; i < 200; ++i) {
        std::string t = "n " + std::to_string(i);
        falar(std::u16string(t.begin(), t.end()).c_str());
    }
    servidor.mudo = false;
    ASSERT_TRUE(servidor.esperar_texto("n 199"));
    auto textos = servidor.textos();
    ASSERT_EQ(textos.size(), 64u);
    for (size_t i = 0; i < textos.size(); ++i) EXPECT_EQ(textos[i], "n " + std::to_string(136 + i));
}

// O jogo inteiro diante do serviço de fala: com um que aceita e nunca
// responde, o menu segue vivo e o jogo fecha com SIGTERM como sempre; com um
// que responde, tudo chega a ele, até a despedida dita logo antes de sair.
TEST(FalaNvdaJogo, FechaComSigtermEADespedidaChegaAoServico) {
    for (bool mudo : {true, false}) {
        SCOPED_TRACE(mudo ? "serviço mudo" : "serviço que responde");
        apoio::PastaTemp pasta;
        ServidorSsipFalso servidor((pasta.caminho / "ssip.sock").string());
        servidor.mudo = mudo;
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + servidor.caminho).c_str(), 1);
        auto [status, saida] = apoio::rodar_ate_fechar(std::string(BREJAVAL_JOGO_DIR) + "/brejaval", pasta.caminho,
                                                       pasta.caminho / "ad");
        ::unsetenv("SPEECHD_ADDRESS");
        EXPECT_EQ(status, 0) << saida;
        EXPECT_NE(saida.find("Sucesso: DLL do NVDA carregada"), std::string::npos) << saida;
        EXPECT_GE(servidor.sessoes(), 1);
        if (!mudo) {
            auto textos = servidor.textos();
            ASSERT_FALSE(textos.empty());
            EXPECT_NE(std::find(textos.begin(), textos.end(),
                                "Menu principal. Bem-vindo, Herói. Use as setas para navegar."),
                      textos.end());
            EXPECT_EQ(textos.back(), "Encerrando o sistema. Até a próxima caçada!");
        }
    }
}

}  // namespace
