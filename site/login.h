#pragma once
// Login do clube: conferência da senha (Argon2id da libsodium), limite de
// tentativas (site/limites.h), a API do jogo e a página HTML.

#include "site/banco.h"
#include "site/entrada.h"
#include "site/limites.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>

constexpr std::size_t EMAIL_MAXIMO = 254;  // bytes
constexpr std::size_t SENHA_MAXIMA = 512;  // bytes: 80 caracteres de até 4 bytes cabem
constexpr std::size_t SENHA_MINIMA_NOVA = 8;  // caracteres, só ao criar a conta

// Limites de tentativas (ver RegrasTentativas) e das conferências de senha.
struct RegrasLogin {
    RegrasTentativas tentativas;
    // Conferências de senha ao mesmo tempo (cada uma usa 64 MiB).
    std::ptrdiff_t conferencias_simultaneas = 2;
    std::chrono::milliseconds espera_vaga{5000};
};

// Estado do login: o banco, os limites e o hash de mentira que iguala o tempo
// de um e-mail desconhecido ao de uma senha errada. Qualquer thread pode usar.
struct Login {
    Login(Banco& banco, RegrasLogin regras);
    Banco& banco;
    RegrasLogin regras;
    std::string hash_falso;
    std::counting_semaphore<64> vagas;
    LimiteTentativas limite;
};

enum class DesfechoLogin { sucesso, recusado, limitado, ocupado, invalido, erro };

struct ResultadoLogin {
    DesfechoLogin desfecho = DesfechoLogin::erro;
    Conta conta;           // só no sucesso
    std::string mensagem;  // em português, para o jogador
};

// Tenta entrar com os campos do formulário (email e senha, uma vez cada);
// endereco é a chave de chave_endereco.
ResultadoLogin entrar(Login& login, const CamposFormulario& campos, const std::string& endereco);

// A recusa que não precisa conferir senha nenhuma (formulário inválido, ou
// endereço ou conta limitados), sem contar nada: a thread da rede responde
// na hora, sem ocupar a fila das conferências. Nada quando o pedido segue.
std::optional<ResultadoLogin> recusa_imediata(Login& login, const CamposFormulario& campos,
                                              const std::string& endereco);

// "Muitas tentativas de login. Aguarde {n} minuto(s) e tente novamente.", com
// a espera arredondada para cima em minutos.
std::string mensagem_limite(RelogioMonotono::duration espera);

// Corpo JSON da API: {"status": "sucesso", "id", "nome", "moedas_kdx",
// "moedas_vrt"} ou {"status": "erro", "mensagem"}.
std::string json_login(const ResultadoLogin& r);

// A página de login: formulário vazio (resultado nulo), a recusa com o
// e-mail digitado de volta, ou o nome e os saldos depois de entrar.
std::string pagina_login(const ResultadoLogin* r, const std::string& email_digitado);

// Escapa &, <, >, " e ' para HTML.
std::string escapar_html(const std::string& texto);

// E-mail aceitável (tamanho, UTF-8, um @ com algo dos dois lados, sem
// espaços nem controles); vazio quando serve, senão a mensagem.
[[nodiscard]] std::string validar_email(const std::string& email);

// Hash Argon2id da senha; nullopt se faltar memória.
std::optional<std::string> calcular_hash_senha(const std::string& senha);
