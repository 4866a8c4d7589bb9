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
    // NOCASE compara as letras ASCII sem caixa: Ana@X.com e ana@x.com são a mesma conta.
    "CREATE TABLE IF NOT EXISTS contas ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " nome TEXT NOT NULL,"
    " moedas_kdx INTEGER NOT NULL DEFAULT 0 CHECK (typeof(moedas_kdx) = 'integer' AND moedas_kdx >= 0),"
    " moedas_vrt INTEGER NOT NULL DEFAULT 0 CHECK (typeof(moedas_vrt) = 'integer' AND moedas_vrt >= 0),"
    " senha_hash TEXT NOT NULL,"
    " criada_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')))",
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
    // FULL: o WAL vai ao disco em cada COMMIT. Uma pontuação confirmada ao
    // jogo sobrevive a uma queda de energia; o servidor junta as que chegam
    // juntas numa transação só, e o custo fica pequeno.
    executar(db, "PRAGMA synchronous=FULL", ignorado);
    for (const char* sql : ESQUEMA) {
        if (!executar(db, sql, erro)) return false;
    }
    banco.inserir_pontuacao = preparar(db, "INSERT INTO pontuacoes (nome, pontos, onda) VALUES (?1, ?2, ?3)", erro);
    banco.listar_pontuacoes = preparar(
        db, "SELECT nome, pontos, onda FROM pontuacoes ORDER BY pontos DESC, onda DESC, id ASC LIMIT ?1", erro);
    banco.buscar_conta = preparar(
        db, "SELECT id, email, nome, moedas_kdx, moedas_vrt, senha_hash FROM contas WHERE email = ?1", erro);
    banco.inserir_conta =
        preparar(db, "INSERT INTO contas (email, nome, moedas_kdx, moedas_vrt, senha_hash) VALUES (?1, ?2, ?3, ?4, ?5)",
                 erro);
    banco.creditar_conta = preparar(db,
                                    "UPDATE contas SET moedas_kdx = moedas_kdx + ?2, moedas_vrt = moedas_vrt + ?3 "
                                    "WHERE email = ?1",
                                    erro);
    return banco.inserir_pontuacao && banco.listar_pontuacoes && banco.buscar_conta && banco.inserir_conta &&
           banco.creditar_conta;
}

bool gravar_pontuacoes(Banco& banco, const std::vector<EntradaRanking>& entradas, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3* db = banco.conexao.get();
    if (!executar(db, "BEGIN IMMEDIATE", erro)) return false;
    sqlite3_stmt* c = banco.inserir_pontuacao.get();
    for (const auto& entrada : entradas) {
        Rearma rearma{c};
        sqlite3_bind_text(c, 1, entrada.nome.data(), static_cast<int>(entrada.nome.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(c, 2, entrada.pontos);
        sqlite3_bind_int64(c, 3, entrada.onda);
        if (sqlite3_step(c) != SQLITE_DONE) {
            erro = sqlite3_errmsg(db);
            std::string ignorado;
            executar(db, "ROLLBACK", ignorado);
            return false;
        }
    }
    if (!executar(db, "COMMIT", erro)) {
        std::string ignorado;
        executar(db, "ROLLBACK", ignorado);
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

namespace {

void ligar_texto(sqlite3_stmt* c, int indice, const std::string& texto) {
    sqlite3_bind_text(c, indice, texto.data(), static_cast<int>(texto.size()), SQLITE_TRANSIENT);
}

std::string coluna_texto(sqlite3_stmt* c, int coluna) {
    const unsigned char* t = sqlite3_column_text(c, coluna);
    if (!t) return {};
    return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(c, coluna)));
}

// Chamada com a trava tomada.
ResultadoConta buscar_sem_trava(Banco& banco, const std::string& email, Conta& conta, std::string& erro) {
    sqlite3_stmt* c = banco.buscar_conta.get();
    Rearma rearma{c};
    ligar_texto(c, 1, email);
    int rc = sqlite3_step(c);
    if (rc == SQLITE_DONE) return ResultadoConta::nao_encontrada;
    if (rc != SQLITE_ROW) {
        erro = sqlite3_errmsg(banco.conexao.get());
        return ResultadoConta::erro;
    }
    conta.id = sqlite3_column_int64(c, 0);
    conta.email = coluna_texto(c, 1);
    conta.nome = coluna_texto(c, 2);
    conta.moedas_kdx = sqlite3_column_int64(c, 3);
    conta.moedas_vrt = sqlite3_column_int64(c, 4);
    conta.senha_hash = coluna_texto(c, 5);
    return ResultadoConta::ok;
}

}  // namespace

ResultadoConta buscar_conta(Banco& banco, const std::string& email, Conta& conta, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    return buscar_sem_trava(banco, email, conta, erro);
}

ResultadoConta criar_conta(Banco& banco, Conta& conta, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3_stmt* c = banco.inserir_conta.get();
    Rearma rearma{c};
    ligar_texto(c, 1, conta.email);
    ligar_texto(c, 2, conta.nome);
    sqlite3_bind_int64(c, 3, conta.moedas_kdx);
    sqlite3_bind_int64(c, 4, conta.moedas_vrt);
    ligar_texto(c, 5, conta.senha_hash);
    int rc = sqlite3_step(c);
    if (rc == SQLITE_CONSTRAINT) {
        int estendido = sqlite3_extended_errcode(banco.conexao.get());
        if (estendido == SQLITE_CONSTRAINT_UNIQUE) return ResultadoConta::email_repetido;
        if (estendido == SQLITE_CONSTRAINT_CHECK) return ResultadoConta::saldo_negativo;
    }
    if (rc != SQLITE_DONE) {
        erro = sqlite3_errmsg(banco.conexao.get());
        return ResultadoConta::erro;
    }
    conta.id = sqlite3_last_insert_rowid(banco.conexao.get());
    return ResultadoConta::ok;
}

ResultadoConta creditar_moedas(Banco& banco, const std::string& email, std::int64_t kdx, std::int64_t vrt,
                               Conta& conta, std::string& erro) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3_stmt* c = banco.creditar_conta.get();
    {
        Rearma rearma{c};
        ligar_texto(c, 1, email);
        sqlite3_bind_int64(c, 2, kdx);
        sqlite3_bind_int64(c, 3, vrt);
        int rc = sqlite3_step(c);
        // O CHECK da tabela recusa um saldo negativo e a soma que estoura
        // (o SQLite a faria virar número real).
        if (rc == SQLITE_CONSTRAINT) return ResultadoConta::saldo_negativo;
        if (rc != SQLITE_DONE) {
            erro = sqlite3_errmsg(banco.conexao.get());
            return ResultadoConta::erro;
        }
        if (sqlite3_changes(banco.conexao.get()) == 0) return ResultadoConta::nao_encontrada;
    }
    return buscar_sem_trava(banco, email, conta, erro);
}
