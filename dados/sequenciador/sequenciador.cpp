// Sequenciador das músicas do jogo: lê uma partitura (dados/musicas/*.txt) e
// monta a faixa com o sox, nota por nota, camada por camada.
//
// Cada faixa é uma grade de semicolcheias de `passo` amostras, com camadas do
// mesmo comprimento exato: assim ela fecha o laço sem sobra. Uma camada é uma
// lista de fichas "NOTA*passos" (acorde com "+", pausa "-"); a bateria usa uma
// letra por passo; "( ... )xN" repete um trecho.
//
// A partitura, uma chave por linha ("#" comenta; linha que começa com espaço
// continua a anterior):
//   saida ARQUIVO          nome em sons/game; a extensão diz o formato
//   canais 1|2             mono ou estéreo
//   passo AMOSTRAS         uma semicolcheia (dá o andamento)
//   passos N               passos de cada camada
//   camada TIMBRE GANHO PAN: FICHAS...
//                          TIMBRE: pluck pad metal baixo baixo_dist lead bip
//                          sino ou bateria; PAN de 0 (esquerda) a 100
//   camada ruido GANHO PAN: FONTE EFEITOS...
//                          ruído do sox (pinknoise...) com efeitos, em laço
//   banda EFEITOS...       efeitos das notas antes de somar o ruído (rádio)
//   efeitos EFEITOS...     efeitos da faixa inteira (reverb...)
//
// Uso: sequenciador PARTITURA PASTA_SAIDA PASTA_TEMPORARIA
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr long TAXA = 44100;
constexpr long CAUDA = 3 * TAXA;  // fim do laço posto antes do começo: cauda do reverb

struct Camada {
    std::string tipo;  // timbre, "bateria" ou "ruido"
    double ganho = 1;
    int pan = 50;      // 0 esquerda, 100 direita
    Args fichas;       // notas; no ruído, a fonte e os efeitos do sox
};

struct Partitura {
    std::string saida;
    int canais = 2;
    long passo = 0;
    long passos = 0;
    std::vector<Camada> camadas;
    Args banda;    // efeitos da mistura das notas antes de somar o ruído
    Args efeitos;  // efeitos da faixa inteira (reverb...)
};

[[noreturn]] void falhar(const std::string& msg) { throw std::runtime_error(msg); }

Args palavras(const std::string& texto) {
    Args r;
    std::istringstream in(texto);
    for (std::string p; in >> p;) r.push_back(p);
    return r;
}

std::string amostras(long n) { return std::to_string(n) + "s"; }

std::string decimal(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// Expande "( ... )xN", aninhados, a partir de `i`; para no ")" que fecha.
Args expandir(const Args& fichas, std::size_t& i, bool dentro) {
    Args r;
    while (i < fichas.size()) {
        const std::string& f = fichas[i++];
        if (f == "(") {
            Args trecho = expandir(fichas, i, true);  // para logo depois do ")xN"
            const int vezes = std::stoi(fichas[i - 1].substr(2));
            for (int v = 0; v < vezes; ++v) r.insert(r.end(), trecho.begin(), trecho.end());
        } else if (f.rfind(")x", 0) == 0) {
            if (!dentro) falhar("\")xN\" sem \"(\"");
            return r;
        } else {
            r.push_back(f);
        }
    }
    if (dentro) falhar("\"(\" sem \")xN\"");
    return r;
}

// Lê a partitura: "chave valores..." por linha, "#" comenta, linha que começa
// com espaço continua a anterior.
Partitura ler_partitura(const fs::path& arquivo) {
    std::ifstream in(arquivo);
    if (!in) falhar("não abre " + arquivo.string());
    std::vector<std::string> linhas;
    for (std::string l; std::getline(in, l);) {
        if (auto c = l.find('#'); c != std::string::npos && (c == 0 || l[c - 1] == ' ')) l.erase(c);
        if (palavras(l).empty()) continue;
        if ((l[0] == ' ' || l[0] == '\t') && !linhas.empty()) {
            linhas.back() += " " + l;
        } else {
            linhas.push_back(l);
        }
    }
    Partitura p;
    for (const std::string& linha : linhas) {
        std::string cabeca = linha, corpo;
        if (auto dois = linha.find(':'); palavras(linha)[0] == "camada" && dois != std::string::npos) {
            cabeca = linha.substr(0, dois);
            corpo = linha.substr(dois + 1);
        }
        Args c = palavras(cabeca);
        const std::string& chave = c[0];
        if (chave == "saida" && c.size() == 2) {
            p.saida = c[1];
        } else if (chave == "canais" && c.size() == 2) {
            p.canais = std::stoi(c[1]);
        } else if (chave == "passo" && c.size() == 2) {
            p.passo = std::stol(c[1]);
        } else if (chave == "passos" && c.size() == 2) {
            p.passos = std::stol(c[1]);
        } else if (chave == "banda") {
            p.banda.assign(c.begin() + 1, c.end());
        } else if (chave == "efeitos") {
            p.efeitos.assign(c.begin() + 1, c.end());
        } else if (chave == "camada" && c.size() == 4) {
            Camada cam{c[1], std::stod(c[2]), std::stoi(c[3]), {}};
            Args fichas = palavras(corpo);
            std::size_t i = 0;
            cam.fichas = cam.tipo == "ruido" ? fichas : expandir(fichas, i, false);
            p.camadas.push_back(cam);
        } else {
            falhar("linha não entendida: " + linha);
        }
    }
    if (p.saida.empty() || p.passo <= 0 || p.passos <= 0 || p.camadas.empty() || (p.canais != 1 && p.canais != 2))
        falhar("faltam saida, passo, passos, canais ou camadas");
    return p;
}

// Roda o sox com ruído de semente fixa (-R, saída repetível), sem shell.
// Avisos saem com o comando que os causou; uma falha interrompe tudo.
void sox(const Args& args) {
    Args todos = {"sox", "-R", "-V2"};
    todos.insert(todos.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : todos) argv.push_back(a.data());
    argv.push_back(nullptr);
    int cano[2];
    if (pipe(cano) != 0) falhar("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, cano[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&acoes, cano[0]);
    pid_t pid = 0;
    const int erro = posix_spawnp(&pid, "sox", &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(cano[1]);
    std::string msg;
    char buf[512];
    for (ssize_t n; (n = read(cano[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<std::size_t>(n));
    close(cano[0]);
    int status = 0;
    if (erro == 0) waitpid(pid, &status, 0);
    std::string linha = "sox";
    for (std::size_t i = 3; i < todos.size(); ++i) linha += " " + todos[i];
    if (erro != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) falhar(msg + "falhou: " + linha);
    if (!msg.empty()) std::cerr << msg << "  em: " << linha << "\n";
}

const Args FLOAT = {"-e", "floating-point", "-b", "32"};

Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sintetiza em mono do nada; a síntese sai em 0 dBFS, então os efeitos
// recebem 6 dB de folga.
void sintetizar(const fs::path& arq, const Args& sintese, const Args& efeitos) {
    sox(Args{"-r", std::to_string(TAXA), "-n", "-c", "1"} + FLOAT + Args{arq} + sintese + Args{"vol", "0.5"} + efeitos);
}

// Soma as entradas com os ganhos dados, divididos pelo número de entradas.
void misturar(const fs::path& arq, const std::vector<std::pair<double, fs::path>>& entradas) {
    Args a = {"-m"};
    for (const auto& [ganho, ent] : entradas) a = a + Args{"-v", decimal(ganho / entradas.size()), ent};
    sox(a + FLOAT + Args{arq});
}

void juntar(const fs::path& arq, const std::vector<fs::path>& entradas) {
    Args a(entradas.begin(), entradas.end());
    sox(a + FLOAT + Args{arq});
}

// Uma nota (ou acorde) do timbre `tipo`, com `n` amostras.
void instrumento(const std::string& tipo, const std::string& notas, long n, const fs::path& arq) {
    Args ondas;
    std::istringstream in(notas);
    for (std::string nt; std::getline(in, nt, '+');) {
        if (tipo == "pluck") ondas = ondas + Args{"pluck", nt};
        else if (tipo == "pad" || tipo == "metal" || tipo == "baixo_dist") ondas = ondas + Args{"sawtooth", nt};
        else if (tipo == "baixo") ondas = ondas + Args{"sine", nt, "triangle", nt};
        else if (tipo == "lead" || tipo == "bip") ondas = ondas + Args{"square", nt};
        else if (tipo == "sino") ondas = ondas + Args{"sine", nt};
        else falhar("timbre desconhecido: " + tipo);
    }
    const Args s = Args{"synth", amostras(n)} + ondas;
    const std::string N = amostras(n);
    if (tipo == "pluck") sintetizar(arq, s, {"fade", "q", "40s", N, amostras(n / 3)});
    if (tipo == "pad") sintetizar(arq, s, {"lowpass", "1300", "lowpass", "2000", "fade", "h", amostras(n / 4), N, amostras(n * 2 / 5)});
    if (tipo == "metal") sintetizar(arq, s, {"overdrive", "25", "vol", "0.5", "lowpass", "3200", "fade", "q", "60s", N, amostras(n / 4)});
    if (tipo == "baixo_dist") sintetizar(arq, s, {"overdrive", "18", "vol", "0.5", "lowpass", "1100", "fade", "q", "40s", N, amostras(n / 3)});
    if (tipo == "baixo") sintetizar(arq, s, {"lowpass", "700", "fade", "q", "120s", N, amostras(n / 2)});
    if (tipo == "lead") sintetizar(arq, s, {"lowpass", "2400", "fade", "q", "150s", N, amostras(n / 3)});
    if (tipo == "bip")
        sintetizar(arq, s, {"lowpass", "4000", "fade", "q", "40s", amostras(n / 3), amostras(n / 3 - 40), "pad", "0", amostras(n - n / 3)});
    if (tipo == "sino") sintetizar(arq, s, {"fade", "l", "30s", N, amostras(n - 30)});
}

// Um passo de bateria, `n` amostras: k bumbo, o bumbo baixo, s caixa,
// h chimbal, f tom abafado, b bipe de monitor; K, S e X são combinações.
void percussao(char letra, long n, const fs::path& arq) {
    const std::string N = amostras(n);
    const fs::path a = arq.string() + ".a.wav", b = arq.string() + ".b.wav";
    switch (letra) {
        case 'k': sintetizar(arq, {"synth", N, "sine", "150:42"}, {"fade", "l", "20s", N, amostras(n - 20)}); break;
        case 'o': sintetizar(arq, {"synth", N, "sine", "110:70"}, {"fade", "l", "20s", N, amostras(n - 20), "vol", "0.6"}); break;
        case 's':
            sintetizar(a, {"synth", N, "whitenoise"},
                       {"sinc", "900-9000", "fade", "l", "10s", amostras(n * 2 / 3), amostras(n * 2 / 3 - 10), "pad", "0", amostras(n - n * 2 / 3)});
            sintetizar(b, {"synth", N, "sine", "200:160"},
                       {"fade", "l", "10s", amostras(n / 2), amostras(n / 2 - 10), "pad", "0", amostras(n - n / 2)});
            misturar(arq, {{1, a}, {0.6, b}});
            break;
        case 'h':
            sintetizar(arq, {"synth", N, "whitenoise"},
                       {"sinc", "6500-14000", "fade", "l", "5s", "1500s", "1495s", "pad", "0", amostras(n - 1500), "vol", "0.5"});
            break;
        case 'f':
            sintetizar(arq, {"synth", N, "square", "190:130"},
                       {"sinc", "300-1500", "overdrive", "10", "fade", "q", "60s", amostras(n / 2), amostras(n / 3), "pad", "0", amostras(n - n / 2), "vol", "0.5"});
            break;
        case 'b':
            sintetizar(arq, {"synth", N, "sine", "1000"}, {"fade", "q", "40s", "2600s", "400s", "pad", "0", amostras(n - 2600), "vol", "0.6"});
            break;
        case 'K': percussao('k', n, a); percussao('h', n, b); misturar(arq, {{1, a}, {0.5, b}}); break;
        case 'S': percussao('s', n, a); percussao('h', n, b); misturar(arq, {{1, a}, {0.5, b}}); break;
        case 'X': percussao('k', n, a); percussao('s', n, b); misturar(arq, {{1, a}, {1, b}}); break;
        default: falhar(std::string("letra de bateria desconhecida: ") + letra);
    }
}

// Nome de arquivo sem "#" nem "+".
std::string limpo(std::string s) {
    for (char& c : s) {
        if (c == '#') c = 's';
        if (c == '+') c = 'x';
    }
    return s;
}

// Junta as fichas numa camada de exatamente `passos` passos.
void tocar_camada(const Partitura& p, const Camada& cam, const fs::path& dir, const fs::path& arq) {
    std::vector<fs::path> pecas;
    long conta = 0;
    for (const std::string& ficha : cam.fichas) {
        std::string nota = ficha;
        long k = 1;
        if (auto x = ficha.rfind('*'); x != std::string::npos) {
            nota = ficha.substr(0, x);
            k = std::stol(ficha.substr(x + 1));
        }
        const long n = k * p.passo;
        const fs::path peca = dir / (cam.tipo + "." + limpo(nota) + "." + std::to_string(k) + ".wav");
        if (!fs::exists(peca)) {
            if (nota == "-") {
                sintetizar(peca, {"trim", "0", amostras(n)}, {});
            } else if (cam.tipo == "bateria") {
                if (nota.size() != 1) falhar("bateria usa uma letra por passo: " + ficha);
                const fs::path um = peca.string() + ".1.wav";
                percussao(nota[0], p.passo, um);
                if (k > 1) {
                    sox(Args{um} + FLOAT + Args{peca, "pad", "0", amostras(n - p.passo)});
                } else {
                    fs::rename(um, peca);
                }
            } else {
                instrumento(cam.tipo, nota, n, peca);
            }
        }
        pecas.push_back(peca);
        conta += k;
    }
    if (conta != p.passos)
        falhar("camada " + cam.tipo + " tem " + std::to_string(conta) + " passos, esperava " + std::to_string(p.passos));
    juntar(arq, pecas);
}

// Ruído filtrado que fecha o laço sem degrau: filtra o dobro e fica com a
// segunda metade.
void tocar_ruido(const Camada& cam, long n, const fs::path& arq) {
    if (cam.fichas.empty()) falhar("ruído sem fonte");
    const fs::path dobro = arq.string() + ".2x.wav";
    sintetizar(dobro, {"synth", amostras(2 * n), cam.fichas[0]}, Args(cam.fichas.begin() + 1, cam.fichas.end()));
    sox(Args{dobro} + FLOAT + Args{arq, "trim", amostras(n), amostras(n)});
}

// Normaliza o pico em -3 dBFS e grava no formato da extensão.
void gravar(const fs::path& ent, const fs::path& dest, int canais, const Args& efeitos) {
    const std::string ext = dest.extension().string();
    Args enc = {"-e", "signed-integer", "-b", "16"};
    if (ext == ".mp3") enc = {"-C", canais == 2 ? "112" : "128"};
    if (ext == ".ogg") enc = {"-C", "4"};
    const fs::path tmp = dest.string() + ".tmp" + ext;
    sox(Args{ent, "-r", std::to_string(TAXA), "-c", std::to_string(canais)} + enc + Args{tmp, "vol", "0.5"} + efeitos +
        Args{"norm", "-3"});
    fs::rename(tmp, dest);
}

void montar(const Partitura& p, const fs::path& saida, const fs::path& d) {
    const long n = p.passos * p.passo;
    // Cada camada num arquivo; as notas (com ganho e posição) separadas do ruído.
    struct Pronta {
        const Camada* cam;
        fs::path arq;
    };
    std::vector<Pronta> notas, ruidos;
    for (std::size_t i = 0; i < p.camadas.size(); ++i) {
        const Camada& cam = p.camadas[i];
        const fs::path arq = d / ("camada" + std::to_string(i) + ".wav");
        if (cam.tipo == "ruido") {
            tocar_ruido(cam, n, arq);
            ruidos.push_back({&cam, arq});
        } else {
            tocar_camada(p, cam, d, arq);
            notas.push_back({&cam, arq});
        }
    }
    // Sem banda, o ruído entra na mesma mistura que as notas.
    if (p.banda.empty()) {
        notas.insert(notas.end(), ruidos.begin(), ruidos.end());
        ruidos.clear();
    }
    // Um canal por lado; pan linear de 0 a 100. Em mono só vale o ganho.
    std::vector<fs::path> lados;
    for (int lado = 0; lado < p.canais; ++lado) {
        std::vector<std::pair<double, fs::path>> ent;
        for (const Pronta& c : notas) {
            const double pan = p.canais == 1 ? 1.0 : (lado == 0 ? 100 - c.cam->pan : c.cam->pan) / 50.0;
            ent.push_back({c.cam->ganho * pan, c.arq});
        }
        const fs::path arq = d / ("lado" + std::to_string(lado) + ".wav");
        misturar(arq, ent);
        if (!p.banda.empty()) {
            const fs::path banda = d / ("banda" + std::to_string(lado) + ".wav");
            sox(Args{arq} + FLOAT + Args{banda} + p.banda);
            std::vector<std::pair<double, fs::path>> soma = {{1.0, banda}};
            for (const Pronta& r : ruidos) soma.push_back({r.cam->ganho, r.arq});
            misturar(arq, soma);
        }
        lados.push_back(arq);
    }
    const fs::path lr = d / "lr.wav";
    if (p.canais == 2) {
        sox(Args{"-M", lados[0], lados[1]} + FLOAT + Args{lr});
    } else {
        fs::copy_file(lados[0], lr, fs::copy_options::overwrite_existing);
    }
    // Os efeitos (reverb...) passam pelo laço precedido do seu próprio fim, e
    // fica só o laço, cuja cauda de reverb já vem do fim: a emenda não estala.
    const fs::path cauda = d / "cauda.wav", lr2 = d / "lr2.wav", lr2f = d / "lr2f.wav";
    sox(Args{lr} + FLOAT + Args{cauda, "trim", amostras(n - CAUDA)});
    juntar(lr2, {cauda, lr});
    sox(Args{lr2} + FLOAT + Args{lr2f, "vol", "0.5"} + p.efeitos);
    gravar(lr2f, saida / p.saida, p.canais,
           {"trim", amostras(CAUDA), amostras(n), "fade", "q", "350s", amostras(n), "350s"});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "uso: " << argv[0] << " PARTITURA PASTA_SAIDA PASTA_TEMPORARIA\n";
        return 2;
    }
    try {
        const Partitura p = ler_partitura(argv[1]);
        const fs::path d = argv[3];
        fs::create_directories(d);
        montar(p, argv[2], d);
    } catch (const std::exception& e) {
        std::cerr << "sequenciador: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
