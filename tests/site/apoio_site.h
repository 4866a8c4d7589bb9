#pragma once
// Apoio dos testes do site: processos filhos, pasta temporária e um cliente
// HTTP(S) com libcurl.

#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace site_teste {

namespace fs = std::filesystem;

// Pasta da PKI de teste (gerada pelo CMake) e dos executáveis do site.
fs::path pasta_pki();
std::string binario_site();
std::string binario_publicar();
std::string binario_contas();

// Pasta temporária nova, apagada no destrutor.
struct PastaTemporaria {
    fs::path caminho;
    explicit PastaTemporaria(const std::string& nome);
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
};

// Comando que roda até o fim, com entrada na entrada padrão: código de saída
// e o que escreveu.
struct ResultadoComando {
    int codigo = -1;
    std::string saida;
    std::string erros;
};
ResultadoComando executar(const std::vector<std::string>& argumentos, const std::string& entrada = {});

// brejaval_site rodando. O destrutor mata o processo se ainda estiver vivo.
struct ProcessoSite {
    pid_t pid = -1;
    int porta = 0;
    std::string linha;     // a linha "Servidor ouvindo em ..."
    fs::path arquivo_log;  // o stderr do servidor
    ProcessoSite() = default;
    ~ProcessoSite();
    ProcessoSite(const ProcessoSite&) = delete;
    ProcessoSite& operator=(const ProcessoSite&) = delete;
};

// Inicia o servidor com os argumentos dados (sem o nome do programa) e espera
// a linha de "ouvindo". false quando ele não subiu.
bool iniciar_site(ProcessoSite& site, const std::vector<std::string>& argumentos, const fs::path& arquivo_log);

// Manda o sinal e espera o fim; devolve o código de saída, ou -1 se o
// processo morreu por sinal ou não terminou.
int parar_site(ProcessoSite& site, int sinal);

struct RespostaRecebida {
    int codigo_curl = -1;  // CURLcode
    long status = 0;
    std::string corpo;
    std::map<std::string, std::string> cabecalhos;  // nomes em minúsculas
};

struct Pedido {
    std::string url;
    bool post = false;
    std::string corpo;  // application/x-www-form-urlencoded
    fs::path ca;        // vazio: a CA de teste
    int porta_resolver = 0;  // resolve www.localhost:porta para 127.0.0.1
    std::vector<std::string> cabecalhos = {};  // "Nome: valor" a mais
    // POST com tantos bytes "a" gerados aos poucos (no lugar de corpo); em
    // "chunked" quando o tamanho não é anunciado.
    std::uint64_t corpo_gerado = 0;
    bool chunked = false;
    long tempo_limite_s = 30;
    std::string origem = {};  // endereço de loopback de onde sair (vazio: o do sistema)
};

RespostaRecebida requisitar(const Pedido& pedido);

// Corpo de formulário com cada valor codificado em %XX.
std::string formulario(const std::vector<std::pair<std::string, std::string>>& campos);

// Lê um arquivo inteiro (binário).
std::string ler_arquivo(const fs::path& caminho);
void gravar_arquivo(const fs::path& caminho, const std::string& conteudo);

}  // namespace site_teste
