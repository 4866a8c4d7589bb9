#pragma once
// Cliente HTTP(S) do jogo sobre a libcurl: GET para a memória ou para um
// arquivo e POST de formulário. Nunca lança: devolve a resposta ou a falha.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Pares nome -> valor, na ordem em que vão na requisição.
using CamposHttp = std::vector<std::pair<std::string, std::string>>;

struct OpcoesHttp {
    // Cabeçalhos extras ("Connection: close" vai sempre).
    CamposHttp cabecalhos;
    // Segundos para conectar (inclui o TLS).
    long prazo_conexao_s = 10;
    // Segundos de cada espera pelo servidor depois de conectado (até o
    // primeiro byte e entre dois bytes), e segundos abaixo de
    // `bytes_por_s_minimo` antes de desistir.
    long prazo_leitura_s = 10;
    long bytes_por_s_minimo = 1;
    // Prazo da requisição inteira em milissegundos; 0 = conexão mais leitura.
    // Um servidor que pinga um byte por vez não segura ninguém além dele.
    long prazo_total_ms = 0;
    // Maior corpo de resposta aceito, em bytes; passar dele é falha.
    long long limite_corpo = 1 << 20;
};

struct RespostaHttp {
    // true quando chegou uma resposta (de qualquer status); false é falha sem resposta.
    bool ok = false;
    // Status da última resposta (depois dos redirecionamentos).
    long status = 0;
    // Corpo como texto (bytes recebidos; vazio no GET para arquivo).
    std::string corpo;
    // Mensagem da falha quando ok é false.
    std::string erro;
    // Endereço da última resposta.
    std::string url_final;
    // Content-Length anunciado (-1 sem anúncio) e bytes realmente recebidos.
    long long tamanho_anunciado = -1;
    long long bytes_recebidos = 0;
};

// GET com o corpo na memória.
RespostaHttp http_get(const std::string& url, const OpcoesHttp& opcoes);
// GET gravado em `destino` (substituído). Um corpo menor que o tamanho
// anunciado é falha. O arquivo fica com o que chegou; quem chama decide apagá-lo.
RespostaHttp http_get_arquivo(const std::string& url, const std::filesystem::path& destino,
                              const OpcoesHttp& opcoes);
// POST application/x-www-form-urlencoded (UTF-8, campos na ordem dada).
RespostaHttp http_post_formulario(const std::string& url, const CamposHttp& campos, const OpcoesHttp& opcoes);

// Corpo x-www-form-urlencoded: não reservados ficam, espaço vira "+", o resto %XX.
std::string codificar_formulario(const CamposHttp& campos);
