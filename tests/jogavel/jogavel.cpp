/*
 * Runs a virtual X server and the game as child processes, plays the game with xdotool and checks
 * what it prints. lancar starts the server, the game and the commands behind rodar; display_x
 * brings up the shared server on first use. The game writes to a file that esperar_linha_ keeps
 * rereading, moving lidas_ past the line it finds, so expectations must follow the console's
 * order. achar_janela comes before keys and fechar_janela, since it gives the focus and fills
 * janela_.
 */
#include "jogavel/jogavel.h"

#include <gtest/gtest.h>

// Depois do GoogleTest: o Xlib define macros (None, Bool) que o atrapalham.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace jogavel {

namespace {

using relogio = std::chrono::steady_clock;

// Quanto uma pessoa segura uma tecla: uns quadros do jogo (30 a 60 por segundo).
constexpr std::chrono::milliseconds TEMPO_SEGURADA{90};

// The pointers lead into the strings of `args`, which must outlive the result unchanged. The
// closing null is how execve finds the end.
std::vector<char*> argv_de(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// Abre (truncando) o arquivo que recebe a saída de um filho.
int abrir_saida(const fs::path& caminho) { return open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

// Filho com stdout e stderr no descritor dado e na pasta dada; morre com o
// teste. `fd_extra` vira o descritor 3 do filho.
pid_t lancar(std::vector<std::string> args, int fd_saida, const fs::path& pasta,
             const std::vector<std::string>& ambiente_extra, int fd_extra = -1) {
    // Both lists are complete before fork, so the child allocates nothing before execve; it could
    // hang there if another thread held the heap lock.
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool trocada = false;
        // Names are compared with their '=': DISPLAY=:5 replaces DISPLAY=:0 but leaves DISPLAY_X=1
        // alone.
        for (const auto& x : ambiente_extra) trocada |= v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1);
        if (!trocada) ambiente.push_back(v);
    }
    ambiente.insert(ambiente.end(), ambiente_extra.begin(), ambiente_extra.end());
    auto argv = argv_de(args);
    auto envp = argv_de(ambiente);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (fd_saida < 0 || (!pasta.empty() && chdir(pasta.c_str()) != 0)) _exit(127);
        // The copies don't carry O_CLOEXEC, so 1 and 2 survive execve. Descriptor 3 is filled last
        // because fd_saida may itself be 3 and must be copied first.
        dup2(fd_saida, STDOUT_FILENO);
        dup2(fd_saida, STDERR_FILENO);
        if (fd_extra >= 0) dup2(fd_extra, 3);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

struct FecharDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

std::vector<std::string> separar_linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::istringstream f(texto);
    std::string l;
    // A última linha só conta quando já terminou.
    while (std::getline(f, l)) {
        // getline reaches eof when the text runs out before a newline: "a\nb" gives just "a", and
        // b is left for a later read of the file.
        if (f.eof()) break;
        linhas.push_back(l);
    }
    return linhas;
}

}  // namespace

ServidorX::ServidorX() {
    int tubo[2];
    // No O_CLOEXEC here: if the write end is already descriptor 3, dup2 onto itself changes
    // nothing and the flag would close it at execve.
    if (pipe(tubo) != 0) {
        erro_ = "pipe";
        return;
    }
    // -displayfd: o Xvfb escolhe um display livre e escreve o número no fd 3.
    static int contador = 0;
    log_ = fs::temp_directory_path() /
           ("brejaval_xvfb_" + std::to_string(getpid()) + "_" + std::to_string(contador++) + ".log");
    int fd_log = abrir_saida(log_);
    pid_ = lancar({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset"},
                  fd_log, {}, {}, tubo[1]);
    if (fd_log >= 0) close(fd_log);
    // With the parent's write end closed, read returns 0 if the server dies, and the loop ends
    // without using up the deadline.
    close(tubo[1]);
    std::string lido;
    auto limite = relogio::now() + PRAZO;
    while (lido.find('\n') == std::string::npos && relogio::now() < limite) {
        pollfd p{tubo[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char bloco[64];
        ssize_t n = read(tubo[0], bloco, sizeof bloco);
        if (n <= 0) break;
        lido.append(bloco, static_cast<size_t>(n));
    }
    close(tubo[0]);
    // The newline marks the number as complete, since it may come in pieces: "9" and then "9\n"
    // give ":99". On failure pid_ stays set, so the destructor still stops the child.
    if (lido.find('\n') == std::string::npos) {
        erro_ = "o Xvfb não subiu: " + apoio::ler(log_);
        return;
    }
    display_ = ":" + lido.substr(0, lido.find('\n'));
}

ServidorX::~ServidorX() {
    parar();
    std::error_code ec;
    fs::remove(log_, ec);
}

void ServidorX::parar() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Makes a second call do nothing, which the destructor relies on after an explicit parar.
    pid_ = -1;
}

const std::string& display_x() {
    // O DISPLAY vai para o ambiente uma vez, quando o servidor sobe.
    struct XDaRodada {
        ServidorX x;
        XDaRodada() {
            if (x.erro().empty()) setenv("DISPLAY", x.display().c_str(), 1);
        }
    };
    // Built once, even if several threads call, and destroyed at normal process exit, which stops
    // the server. A failed start isn't retried: later calls throw the same error.
    static const XDaRodada rodada;
    if (!rodada.x.erro().empty()) throw std::runtime_error(rodada.x.erro());
    return rodada.x.display();
}

bool pedir_fechamento(unsigned long janela) {
    std::unique_ptr<Display, FecharDisplay> d(XOpenDisplay(display_x().c_str()));
    if (!d) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = janela;
    ev.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window,
    // whatever events it selected.
    bool ok = XSendEvent(d.get(), janela, False, NoEventMask, &ev) != 0;
    XSync(d.get(), False);
    return ok;
}

// Needs a root without the sound links: the executable is overwritten, but create_symlink throws
// if the name is taken.
void montar_raiz(const fs::path& raiz) {
    const fs::path jogo = BREJAVAL_JOGO_DIR;
    fs::create_directories(raiz);
    fs::copy_file(jogo / "brejaval", raiz / "brejaval", fs::copy_options::overwrite_existing);
    for (const char* pasta : {"sons/game", "sons/passos"}) {
        fs::create_directories(raiz / pasta);
        for (const auto& e : fs::directory_iterator(jogo / pasta))
            fs::create_symlink(fs::canonical(e.path()), raiz / pasta / e.path().filename());
    }
}

std::pair<int, std::string> rodar(const std::vector<std::string>& argumentos) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return {-1, "pipe"};
    pid_t pid = lancar(argumentos, tubo[1], {}, {});
    // If the parent kept the write end, read would never see the end of the output. Reading it all
    // before waitpid matters too: a child blocked on a full pipe would never exit.
    close(tubo[1]);
    std::string saida;
    char bloco[4096];
    ssize_t n;
    while ((n = read(tubo[0], bloco, sizeof bloco)) > 0) saida.append(bloco, static_cast<size_t>(n));
    close(tubo[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return {-1, saida};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, saida};
}

Jogo::Jogo(const fs::path& raiz, const fs::path& appdata, const fs::path& trabalho,
           const std::vector<std::string>& ambiente) {
    saida_ = trabalho / "console.txt";
    int fd = abrir_saida(saida_);
    std::vector<std::string> variaveis = {"DISPLAY=" + display_x(), "APPDATA=" + appdata.string(),
                                          "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    // An entry replaces the default of the same name: SDL_AUDIODRIVER=disk removes
    // SDL_AUDIODRIVER=dummy. Entries need their '=', since an empty name would match every
    // default.
    for (const std::string& v : ambiente) {
        const std::string nome = v.substr(0, v.find('=') + 1);
        std::erase_if(variaveis, [&](const std::string& x) { return x.rfind(nome, 0) == 0; });
        variaveis.push_back(v);
    }
    pid_ = lancar({(raiz / "brejaval").string()}, fd, trabalho, variaveis);
    if (fd >= 0) close(fd);
}

// After esperar_fim has reaped the game, pid_ is -1, so no signal goes to a number the system may
// have reused.
Jogo::~Jogo() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string Jogo::console() const { return apoio::ler(saida_); }

std::vector<std::string> Jogo::linhas_pendentes() {
    auto linhas = separar_linhas(console());
    if (lidas_ >= linhas.size()) return {};
    return {linhas.begin() + static_cast<std::ptrdiff_t>(lidas_), linhas.end()};
}

bool Jogo::esperar_linha_(const std::string& linha, bool so_o_inicio) {
    auto confere = [&](const std::string& l) { return so_o_inicio ? l.rfind(linha, 0) == 0 : l == linha; };
    auto achar = [&] {
        auto linhas = separar_linhas(console());
        for (std::size_t i = lidas_; i < linhas.size(); ++i) {
            if (confere(linhas[i])) {
                lidas_ = i + 1;
                ultima_ = linhas[i];
                return true;
            }
        }
        return false;
    };
    auto limite = relogio::now() + PRAZO;
    while (!achar()) {
        // WNOWAIT: o status fica para esperar_fim.
        siginfo_t info{};
        // With WNOHANG, waitid returns 0 even when nothing has ended and leaves si_pid at 0, the
        // sign of a running game. Once pid_ is -1, the loop searches one last time instead of
        // waiting.
        bool vivo = pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == 0;
        if (!vivo || relogio::now() > limite) {
            // Uma última leitura: a linha pode ter chegado junto com o fim.
            if (achar()) return true;
            ADD_FAILURE() << "não chegou a linha \"" << linha << (so_o_inicio ? "...\"" : "\"")
                          << (vivo ? " no prazo" : " (o jogo terminou)") << "; console:\n"
                          << console();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool Jogo::ouvir(const std::string& texto) { return esperar_linha_("[TTS Offline]: " + texto, false); }

std::string Jogo::ouvir_comecando(const std::string& inicio) {
    return esperar_linha_("[TTS Offline]: " + inicio, true) ? ultima_.substr(std::string("[TTS Offline]: ").size())
                                                             : std::string();
}

bool Jogo::ler_linha(const std::string& linha) { return esperar_linha_(linha, false); }

bool Jogo::achar_janela() {
    // --sync waits for the window to appear; timeout cuts that wait at 30 s with a nonzero status.
    auto [status, saida] = rodar({"/usr/bin/timeout", std::to_string(PRAZO.count()), "/usr/bin/xdotool", "search",
                                  "--sync", "--pid", std::to_string(pid_)});
    if (status != 0 || saida.empty()) {
        ADD_FAILURE() << "janela do jogo não achada: " << saida;
        return false;
    }
    janela_ = std::stoul(saida.substr(0, saida.find('\n')));
    // Sem gerenciador de janelas, o foco vai direto para a janela do jogo.
    rodar({"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(janela_)});
    return true;
}

void Jogo::tecla(const std::string& nome) { segurar(nome, TEMPO_SEGURADA); }

// The release is followed by 90 ms whatever `quanto` is, so the next press falls in a later frame:
// at 30 per second, a frame lasts about 33 ms.
void Jogo::segurar(const std::string& nome, std::chrono::milliseconds quanto) {
    rodar({"/usr/bin/xdotool", "keydown", nome});
    std::this_thread::sleep_for(quanto);
    rodar({"/usr/bin/xdotool", "keyup", nome});
    std::this_thread::sleep_for(TEMPO_SEGURADA);
}

void Jogo::tecla_com(const std::string& modificador, const std::string& nome) {
    rodar({"/usr/bin/xdotool", "keydown", modificador});
    std::this_thread::sleep_for(TEMPO_SEGURADA);
    tecla(nome);
    rodar({"/usr/bin/xdotool", "keyup", modificador});
    std::this_thread::sleep_for(TEMPO_SEGURADA);
}

// xdotool runs the whole chain in one process: {"Left", "n"} holds each key for 35 ms with no
// pause between them, about 70 ms in all.
void Jogo::teclas_seguidas(const std::vector<std::string>& nomes) {
    std::vector<std::string> comando = {"/usr/bin/xdotool"};
    for (const std::string& nome : nomes) comando.insert(comando.end(), {"keydown", nome, "sleep", "0.035", "keyup", nome});
    rodar(comando);
    std::this_thread::sleep_for(TEMPO_SEGURADA);
}

void Jogo::teclas(const std::string& nome, int vezes) {
    for (int i = 0; i < vezes; ++i) tecla(nome);
}

void Jogo::digitar(const std::string& texto) {
    rodar({"/usr/bin/xdotool", "type", "--delay", std::to_string(2 * TEMPO_SEGURADA.count()), texto});
}

bool Jogo::fechar_janela() { return janela_ != 0 && pedir_fechamento(janela_); }

int Jogo::esperar_fim() {
    auto limite = relogio::now() + PRAZO;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (relogio::now() > limite) {
            ADD_FAILURE() << "o jogo não terminou no prazo; console:\n" << console();
            // pid_ stays set here, so the destructor still kills the game.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace jogavel
