#pragma once
// Banco SQLite do site: as pontuações do ranking.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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
};

// Conexão aberta e comandos já preparados. Qualquer thread pode usar; as
// funções abaixo tomam a trava.
struct Banco {
    std::mutex trava;
    std::unique_ptr<sqlite3, FechaSqlite> conexao;
    ComandoSql inserir_pontuacao;
    ComandoSql listar_pontuacoes;
};

// Abre (ou cria) o arquivo e as tabelas que faltarem. false com o motivo em erro.
bool abrir_banco(Banco& banco, const std::string& caminho, std::string& erro);

// Grava uma pontuação já validada.
bool gravar_pontuacao(Banco& banco, const EntradaRanking& entrada, std::string& erro);

// As melhores pontuações: mais pontos, depois onda maior, depois a mais antiga.
// nullopt quando a consulta falha.
std::optional<std::vector<EntradaRanking>> listar_ranking(Banco& banco, int limite, std::string& erro);
