#pragma once
// Processos filhos dos testes de falhas: iniciar com ambiente próprio, ler a
// saída de erro por um cano e matar de fora.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace falhas {

struct Filho {
    pid_t pid = -1;
    // Leitura da saída de erro do filho (a saída padrão vai para /dev/null).
    int erros = -1;
    std::string lido;

    Filho() = default;
    // Mata e recolhe o filho se ainda estiver vivo.
    ~Filho();
    Filho(const Filho&) = delete;
    Filho& operator=(const Filho&) = delete;

    // Lê a saída de erro até aparecer `texto` ou passar o prazo; false se não apareceu.
    bool esperar_texto(const std::string& texto, int prazo_ms);
    // Espera o fim por até `prazo_ms`, lendo a saída de erro enquanto isso.
    // Devolve o status do waitpid, ou nada quando o filho passou do prazo.
    std::optional<int> esperar_fim(int prazo_ms);
    // SIGKILL, espera o fim e lê o que sobrou no cano.
    void matar();
    // Com o filho já recolhido: lê o cano até o fim.
    void ler_o_resto();
};

// Inicia `argumentos` com as variáveis `ambiente` ("NOME=valor") somadas às do
// teste. false quando não conseguiu.
bool iniciar_filho(Filho& filho, const std::vector<std::string>& argumentos,
                   const std::vector<std::string>& ambiente = {});

// Copia o executável do jogo para `raiz`, sem a biblioteca de fala: a fala
// sai no console, onde o teste a lê. Devolve o caminho da cópia.
std::filesystem::path copiar_jogo(const std::filesystem::path& raiz);

}  // namespace falhas
