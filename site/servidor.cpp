#include "site/servidor.h"

#include "site/entrada.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int RANKING_MAXIMO = 50;
constexpr std::size_t CORPO_MAXIMO = 64 * 1024;
const char* const TIPO_JSON = "application/json; charset=utf-8";

std::mutex g_trava_log;

// Uma linha por requisição: método, caminho e status. Nunca o corpo.
void registrar_requisicao(const std::string& metodo, const std::string& caminho, int status) {
    std::string linha = metodo + " ";
    // O caminho vem decodificado do cliente: nada de quebras de linha no log.
    for (char c : caminho.substr(0, 300)) {
        auto u = static_cast<unsigned char>(c);
        linha.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    linha += " " + std::to_string(status) + "\n";
    std::lock_guard<std::mutex> trava(g_trava_log);
    std::fputs(linha.c_str(), stderr);
    std::fflush(stderr);
}

void registrar_erro(const std::string& texto) {
    std::lock_guard<std::mutex> trava(g_trava_log);
    std::fprintf(stderr, "%s\n", texto.c_str());
    std::fflush(stderr);
}

void responder_json(httplib::Response& res, int status, const std::string& corpo) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(corpo, TIPO_JSON);
}

std::string json_erro(const std::string& mensagem) {
    return "{\"status\": \"erro\", \"mensagem\": " + nlohmann::json(mensagem).dump() + "}";
}

void receber_pontuacao(Banco& banco, const httplib::Request& req, httplib::Response& res) {
    ResultadoEntrada r = entrada_do_formulario(ler_formulario(req.body));
    if (!r.entrada) {
        responder_json(res, 400, json_erro(r.erro));
        return;
    }
    std::string erro;
    if (!gravar_pontuacao(banco, *r.entrada, erro)) {
        registrar_erro("Erro ao gravar pontuação: " + erro);
        responder_json(res, 500, json_erro("Erro ao gravar a pontuação."));
        return;
    }
    responder_json(res, 200, "{\"status\": \"sucesso\"}");
}

void enviar_ranking(Banco& banco, httplib::Response& res) {
    std::string erro;
    auto lista = listar_ranking(banco, RANKING_MAXIMO, erro);
    if (!lista) {
        registrar_erro("Erro ao ler o ranking: " + erro);
        responder_json(res, 500, json_erro("Erro ao ler o ranking."));
        return;
    }
    nlohmann::ordered_json saida = nlohmann::ordered_json::array();
    for (const auto& e : *lista) {
        saida.push_back({{"nome", e.nome}, {"pontos", e.pontos}, {"onda", e.onda}});
    }
    responder_json(res, 200, saida.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Só nomes fixos chegam aqui; nada do caminho pedido vira caminho no disco.
void servir_arquivo(const fs::path& pasta, const char* nome, const char* tipo, httplib::Response& res) {
    std::unique_ptr<std::FILE, FechaArquivo> aberto(std::fopen((pasta / nome).c_str(), "rb"));
    struct stat info {};
    if (!aberto || fstat(fileno(aberto.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        res.status = 404;
        return;
    }
    res.set_header("Cache-Control", "no-cache");
    auto tamanho = static_cast<std::size_t>(info.st_size);
    if (tamanho == 0) {
        res.set_content("", tipo);
        return;
    }
    // O arquivo fica aberto até o fim da resposta: uma publicação nova troca o
    // nome no disco, mas esta resposta termina com o conteúdo antigo inteiro.
    std::shared_ptr<std::FILE> arquivo(std::move(aberto));
    res.set_content_provider(tamanho, tipo, [arquivo](std::size_t inicio, std::size_t quanto, httplib::DataSink& sink) {
        std::vector<char> bloco(std::min<std::size_t>(quanto, 64 * 1024));
        if (fseeko(arquivo.get(), static_cast<off_t>(inicio), SEEK_SET) != 0) return false;
        std::size_t lidos = std::fread(bloco.data(), 1, bloco.size(), arquivo.get());
        if (lidos == 0) return false;
        return sink.write(bloco.data(), lidos);
    });
}

bool ler_porta(const std::string& texto, int& porta) {
    if (texto.empty() || texto.size() > 5 || !std::all_of(texto.begin(), texto.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return false;
    }
    porta = std::stoi(texto);
    return porta <= 65535;
}

}  // namespace

bool ler_opcoes_servidor(int argc, char** argv, OpcoesServidor& opcoes, std::string& erro) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--http") {
            opcoes.http = true;
            continue;
        }
        std::string* destino = nullptr;
        std::string porta_texto;
        if (arg == "--porta") destino = &porta_texto;
        else if (arg == "--banco") destino = &opcoes.banco;
        else if (arg == "--arquivos") destino = &opcoes.arquivos;
        else if (arg == "--cert") destino = &opcoes.cert;
        else if (arg == "--chave") destino = &opcoes.chave;
        else if (arg == "--endereco") destino = &opcoes.endereco;
        if (!destino) {
            erro = "Opção desconhecida: " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            erro = "Falta o valor de " + arg;
            return false;
        }
        *destino = argv[++i];
        if (arg == "--porta" && !ler_porta(porta_texto, opcoes.porta)) {
            erro = "Porta inválida: " + porta_texto;
            return false;
        }
    }
    if (opcoes.porta < 0 || opcoes.banco.empty() || opcoes.arquivos.empty()) {
        erro = "--porta, --banco e --arquivos são obrigatórios.";
        return false;
    }
    if (opcoes.endereco.empty()) {
        erro = "Endereço vazio.";
        return false;
    }
    if (opcoes.http && (!opcoes.cert.empty() || !opcoes.chave.empty())) {
        erro = "Use --http ou --cert e --chave, não os dois.";
        return false;
    }
    if (!opcoes.http && (opcoes.cert.empty() || opcoes.chave.empty())) {
        erro = "HTTPS precisa de --cert e --chave (ou use --http).";
        return false;
    }
    return true;
}

void configurar_rotas(httplib::Server& servidor, Banco& banco, const fs::path& arquivos) {
    servidor.Post("/brejaval/ranking\\.php",
                  [&banco](const httplib::Request& req, httplib::Response& res) { receber_pontuacao(banco, req, res); });
    // Toda forma de GET (formato=json, acao=listar, v=n, sem nada) devolve a lista.
    auto lista = [&banco](const httplib::Request&, httplib::Response& res) { enviar_ranking(banco, res); };
    servidor.Get("/brejaval/ranking\\.php", lista);
    servidor.Get("/brejaval/ranking\\.json", lista);
    servidor.Get("/brejaval/ver\\.txt", [arquivos](const httplib::Request&, httplib::Response& res) {
        servir_arquivo(arquivos, "ver.txt", "text/plain; charset=utf-8", res);
    });
    servidor.Get("/brejaval/brejaval\\.zip", [arquivos](const httplib::Request&, httplib::Response& res) {
        servir_arquivo(arquivos, "brejaval.zip", "application/zip", res);
    });
    servidor.Get("/brejaval/brejaval\\.zip\\.sig", [arquivos](const httplib::Request&, httplib::Response& res) {
        servir_arquivo(arquivos, "brejaval.zip.sig", "application/octet-stream", res);
    });
    servidor.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404 && res.body.empty()) res.set_content("Não encontrado.\n", "text/plain; charset=utf-8");
    });
    servidor.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        registrar_requisicao(req.method, req.path, res.status);
    });
    servidor.set_payload_max_length(CORPO_MAXIMO);
    // Respostas pequenas: sem o atraso de Nagle somado ao ACK atrasado do cliente.
    servidor.set_tcp_nodelay(true);
}

int executar_servidor(const OpcoesServidor& opcoes) {
    // Um cliente que some no meio da resposta não pode derrubar o servidor.
    std::signal(SIGPIPE, SIG_IGN);

    Banco banco;
    std::string erro;
    if (!abrir_banco(banco, opcoes.banco, erro)) {
        registrar_erro("Erro ao abrir o banco " + opcoes.banco + ": " + erro);
        return 1;
    }

    std::unique_ptr<httplib::Server> servidor;
    if (opcoes.http) {
        servidor = std::make_unique<httplib::Server>();
    } else {
        servidor = std::make_unique<httplib::SSLServer>(opcoes.cert.c_str(), opcoes.chave.c_str());
    }
    if (!servidor->is_valid()) {
        registrar_erro("Erro ao carregar o certificado " + opcoes.cert + " ou a chave " + opcoes.chave);
        return 1;
    }
    configurar_rotas(*servidor, banco, opcoes.arquivos);

    // Os sinais de parada ficam bloqueados em todas as threads (as do servidor
    // herdam a máscara) e só esta os recebe, com sigwait: parar o servidor de
    // dentro de um tratador de sinal não seria seguro. SIGUSR1 avisa que o
    // laço do servidor terminou sozinho.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    int porta = opcoes.porta;
    if (porta == 0) {
        porta = servidor->bind_to_any_port(opcoes.endereco);
    } else if (!servidor->bind_to_port(opcoes.endereco, porta)) {
        porta = -1;
    }
    if (porta <= 0) {
        registrar_erro("Erro ao abrir " + opcoes.endereco + ":" + std::to_string(opcoes.porta));
        return 1;
    }

    std::string host = opcoes.endereco.find(':') == std::string::npos ? opcoes.endereco : "[" + opcoes.endereco + "]";
    std::printf("Servidor ouvindo em %s://%s:%d/\n", opcoes.http ? "http" : "https", host.c_str(), porta);
    std::fflush(stdout);

    std::thread laco([&servidor] {
        servidor->listen_after_bind();
        kill(getpid(), SIGUSR1);
    });
    int sinal = 0;
    sigwait(&sinais, &sinal);
    servidor->stop();
    laco.join();
    if (sinal == SIGUSR1) {
        registrar_erro("O servidor parou de aceitar conexões.");
        return 1;
    }
    return 0;
}
