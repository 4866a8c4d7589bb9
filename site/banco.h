#pragma once
// Banco SQLite do site: as pontuações do ranking e as contas do clube.

#include "core/resultado.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct FechaSqlite {
    void operator()(sqlite3* db) const;
};
struct FinalizaComando {
    void operator()(sqlite3_stmt* comando) const;
};
using ComandoSql = std::unique_ptr<sqlite3_stmt, FinalizaComando>;

// Uma pontuação como o jogo a envia e o ranking a devolve.
struct EntradaRanking {
    std::string nome;
    std::int64_t pontos = 0;
    std::int64_t onda = 0;
    // De onde veio (chave_endereco); gravado, nunca servido. Vazio: nenhum.
    std::string endereco;
};

// Uma conta do clube. senha_hash é a cadeia do crypto_pwhash_str (Argon2id);
// a senha nunca é guardada.
struct Conta {
    std::int64_t id = 0;
    std::string email;
    std::string nome;
    std::int64_t moedas_kdx = 0;
    std::int64_t moedas_vrt = 0;
    std::string senha_hash;
};

// Conexão aberta e comandos já preparados. Qualquer thread pode usar; as
// funções abaixo tomam a trava.
struct Banco {
    std::mutex trava;
    std::unique_ptr<sqlite3, FechaSqlite> conexao;
    ComandoSql inserir_pontuacao;
    ComandoSql listar_pontuacoes;
    ComandoSql podar_pontuacoes;
    // O ranking guarda só as melhores pontuações (a lista servida mostra 50, o
    // jogo lê 10): as de baixo nunca seriam vistas, e uma enxurrada não faz o
    // banco crescer. Vale a partir de podar_ranking.
    std::int64_t pontuacoes_guardadas = 1000;
    // Linhas do ranking, contadas na abertura e a cada gravação: a poda roda
    // quando passam um décimo das guardadas, e não a cada lote.
    std::int64_t linhas_pontuacoes = 0;
    // Das guardadas, quantas um mesmo endereço (/64 no IPv6) pode ter: as
    // suas melhores. Com 5, um endereço nunca passa de um décimo das 50
    // servidas, e uma rajada não empurra ninguém para fora.
    std::int64_t pontuacoes_por_endereco = 5;
    ComandoSql podar_endereco;
    ComandoSql buscar_conta;
    ComandoSql inserir_conta;
    ComandoSql creditar_conta;
};

// Abre (ou cria) o arquivo e as tabelas que faltarem. Devolve o motivo da
// falha, ou vazio.
[[nodiscard]] std::string abrir_banco(Banco& banco, const std::string& caminho);

// Conta as linhas do ranking e já poda um banco antigo (ou cheio de uma
// enxurrada). Só o servidor chama, depois de abrir_banco: o comando de contas
// não sabe quantas o servidor guarda. Devolve o erro, ou vazio.
[[nodiscard]] std::string podar_ranking(Banco& banco);

// Grava pontuações já validadas numa só transação: todas ou nenhuma, com a
// poda das que caíram abaixo das guardadas e das que passam das melhores
// pontuacoes_por_endereco de cada endereço. Com synchronous=FULL, ao voltar
// sem erro elas sobrevivem a uma queda de energia. Devolve o erro, ou vazio.
[[nodiscard]] std::string gravar_pontuacoes(Banco& banco, const std::vector<EntradaRanking>& entradas);

// As melhores pontuações: mais pontos, depois onda maior, depois a mais antiga.
Resultado<std::vector<EntradaRanking>> listar_ranking(Banco& banco, int limite);

// O que o banco respondeu a um pedido de conta que chegou ao fim; a falha do
// próprio banco é o erro do Resultado.
enum class SituacaoConta { ok, nao_encontrada, email_repetido, saldo_negativo };

// A situação e, quando ela é ok, a conta como está no banco.
struct ContaNoBanco {
    SituacaoConta situacao = SituacaoConta::ok;
    Conta conta;
};

// A conta do e-mail (letras ASCII comparadas sem caixa).
Resultado<ContaNoBanco> buscar_conta(Banco& banco, const std::string& email);

// Cria a conta com o hash já calculado; a conta devolvida traz o id criado.
Resultado<ContaNoBanco> criar_conta(Banco& banco, const Conta& conta);

// Soma kdx e vrt (podem ser negativos) aos saldos; nenhum saldo fica abaixo
// de zero. A conta devolvida traz os saldos novos.
Resultado<ContaNoBanco> creditar_moedas(Banco& banco, const std::string& email, std::int64_t kdx, std::int64_t vrt);
