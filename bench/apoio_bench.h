#pragma once
// O executável do jogo rodando à parte para os benchmarks, com a fala no console.

#include <filesystem>
#include <string>
#include <sys/types.h>

// Um processo do jogo com APPDATA temporário; o destrutor mata o processo e
// apaga a pasta.
struct JogoRodando {
    pid_t pid = -1;
    int console = -1;  // lado de leitura do console, aberto até o fim: escrever nele não derruba o jogo
    std::filesystem::path appdata;
    // Milissegundos do lançamento até a linha esperada aparecer no console.
    double ms_ate_a_linha = -1;
    JogoRodando() = default;
    ~JogoRodando();
    JogoRodando(const JogoRodando&) = delete;
    JogoRodando& operator=(const JogoRodando&) = delete;
};

// Lança o executável da pasta do jogo com `config_json` nas configurações e
// lê o console até `linha`; false quando ela não aparece (o processo saiu).
bool lancar_jogo_ate(JogoRodando& jogo, const std::string& config_json, const std::string& linha);

// Continua lendo o console de um jogo já lançado até `trecho` aparecer numa
// saída nova; false depois de `segundos` ou quando o processo sai.
bool esperar_no_console(JogoRodando& jogo, const std::string& trecho, double segundos);

// Memória residente do processo, em MB (-1 quando não dá para ler).
double rss_mb(pid_t pid);
