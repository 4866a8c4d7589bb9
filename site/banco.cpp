#include "site/banco.h"

#include <sqlite3.h>

void FechaSqlite::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void FinalizaComando::operator()(sqlite3_stmt* comando) const { sqlite3_finalize(comando); }

namespace {

const char* const ESQUEMA[] = {
    "CREATE TABLE IF NOT EXISTS pontuacoes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " nome TEXT NOT NULL,"
    " pontos INTEGER NOT NULL,"
    " onda INTEGER NOT NULL,"
    " recebida_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')))",
    "CREATE INDEX IF NOT EXISTS pontuacoes_ordem ON pontuacoes (pontos DESC, onda DESC, id)",
};

ComandoSql preparar(sqlite3* db, const char* sql, std::string& erro) {
    sqlite3_stmt* bruto = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &bruto, nullptr) != SQLITE_OK) {
        erro = sqlite3_errmsg(db);
        sqlite3_finalize(bruto);
        return nullptr;
    }
    return ComandoSql(bruto);
}

// Comando fixo, sem parâmetros, executado até o fim.
bool executar(sqlite3* db, const char* sql, std::string& erro) {
    ComandoSql comando = preparar(db, sql, erro);
    if (!comando) return false;
    int rc;
    while ((rc = sqlite3_step(comando.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        erro = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Devolve o comando ao estado inicial ao sair, mesmo num erro.
struct Rearma {
    sqlite3_stmt* comando;
    ~Rearma() {
        sqlite3_reset(comando);
        sqlite3_clear_bindings(comando);
    }
};

}  // namespace

bool abrir_banco(Banco& banco, const std::string& caminho, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3* bruto = nullptr;
    int rc = sqlite3_open_v2(caminho.c_str(), &bruto, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    banco.conexao.reset(bruto);
    if (rc != SQLITE_OK) {
        erro = bruto ? sqlite3_errmsg(bruto) : "sem memória";
        banco.conexao.reset();
        return false;
    }
    sqlite3* db = banco.conexao.get();
    // Outro processo (um comando de administração) pode escrever ao mesmo tempo.
    sqlite3_busy_timeout(db, 5000);
    std::string ignorado;
    executar(db, "PRAGMA journal_mode=WAL", ignorado);
    executar(db, "PRAGMA synchronous=NORMAL", ignorado);
    for (const char* sql : ESQUEMA) {
        if (!executar(db, sql, erro)) return false;
    }
    banco.inserir_pontuacao = preparar(db, "INSERT INTO pontuacoes (nome, pontos, onda) VALUES (?1, ?2, ?3)", erro);
    banco.listar_pontuacoes = preparar(
        db, "SELECT nome, pontos, onda FROM pontuacoes ORDER BY pontos DESC, onda DESC, id ASC LIMIT ?1", erro);
    return banco.inserir_pontuacao && banco.listar_pontuacoes;
}

bool gravar_pontuacao(Banco& banco, const EntradaRanking& entrada, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3_stmt* c = banco.inserir_pontuacao.get();
    Rearma rearma{c};
    sqlite3_bind_text(c, 1, entrada.nome.data(), static_cast<int>(entrada.nome.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(c, 2, entrada.pontos);
    sqlite3_bind_int64(c, 3, entrada.onda);
    if (sqlite3_step(c) != SQLITE_DONE) {
        erro = sqlite3_errmsg(banco.conexao.get());
        return false;
    }
    return true;
}

std::optional<std::vector<EntradaRanking>> listar_ranking(Banco& banco, int limite, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3_stmt* c = banco.listar_pontuacoes.get();
    Rearma rearma{c};
    sqlite3_bind_int(c, 1, limite);
    std::vector<EntradaRanking> lista;
    int rc;
    while ((rc = sqlite3_step(c)) == SQLITE_ROW) {
        EntradaRanking e;
        const unsigned char* nome = sqlite3_column_text(c, 0);
        if (nome) e.nome.assign(reinterpret_cast<const char*>(nome), static_cast<size_t>(sqlite3_column_bytes(c, 0)));
        e.pontos = sqlite3_column_int64(c, 1);
        e.onda = sqlite3_column_int64(c, 2);
        lista.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) {
        erro = sqlite3_errmsg(banco.conexao.get());
        return std::nullopt;
    }
    return lista;
}
