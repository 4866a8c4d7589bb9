#include "site/banco.h"

#include "core/arquivos.h"

#include <sqlite3.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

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
    // endereco vem depois (ver acrescentar_endereco): um banco antigo não tem a coluna.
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

Resultado<ComandoSql> preparar(sqlite3* db, const char* sql) {
    sqlite3_stmt* bruto = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &bruto, nullptr) != SQLITE_OK) {
        std::string erro = sqlite3_errmsg(db);
        sqlite3_finalize(bruto);
        return Erro{std::move(erro)};
    }
    return ComandoSql(bruto);
}

// Comando fixo, sem parâmetros, executado até o fim. Devolve o erro, ou vazio.
[[nodiscard]] std::string executar(sqlite3* db, const char* sql) {
    Resultado<ComandoSql> comando = preparar(db, sql);
    if (!comando) return comando.erro;
    int rc;
    while ((rc = sqlite3_step(comando->get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return sqlite3_errmsg(db);
    return {};
}

// Devolve o comando ao estado inicial ao sair, mesmo num erro.
struct Rearma {
    sqlite3_stmt* comando;
    ~Rearma() {
        sqlite3_reset(comando);
        sqlite3_clear_bindings(comando);
    }
};

// Apaga as pontuações abaixo das guardadas, dentro da transação aberta.
[[nodiscard]] std::string podar(Banco& banco) {
    sqlite3_stmt* c = banco.podar_pontuacoes.get();
    Rearma rearma{c};
    sqlite3_bind_int64(c, 1, banco.pontuacoes_guardadas);
    if (sqlite3_step(c) != SQLITE_DONE) return sqlite3_errmsg(banco.conexao.get());
    banco.linhas_pontuacoes -= sqlite3_changes(banco.conexao.get());
    return {};
}

// Um banco de antes não tem a coluna do endereço: ela entra vazia (as
// pontuações antigas não contam para endereço nenhum), com o índice da poda.
[[nodiscard]] std::string acrescentar_endereco(sqlite3* db) {
    Resultado<ComandoSql> colunas = preparar(db, "SELECT count(*) FROM pragma_table_info('pontuacoes') WHERE name = 'endereco'");
    if (!colunas) return colunas.erro;
    if (sqlite3_step(colunas->get()) != SQLITE_ROW) return sqlite3_errmsg(db);
    if (sqlite3_column_int(colunas->get(), 0) == 0) {
        if (std::string erro = executar(db, "ALTER TABLE pontuacoes ADD COLUMN endereco TEXT"); !erro.empty()) {
            return erro;
        }
    }
    return executar(db,
                    "CREATE INDEX IF NOT EXISTS pontuacoes_endereco ON pontuacoes "
                    "(endereco, pontos DESC, onda DESC, id) WHERE endereco IS NOT NULL");
}

// Apaga as pontuações do endereço além das suas melhores, dentro da
// transação aberta.
[[nodiscard]] std::string podar_do_endereco(Banco& banco, const std::string& endereco) {
    sqlite3_stmt* c = banco.podar_endereco.get();
    Rearma rearma{c};
    sqlite3_bind_text(c, 1, endereco.data(), static_cast<int>(endereco.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(c, 2, banco.pontuacoes_por_endereco);
    if (sqlite3_step(c) != SQLITE_DONE) return sqlite3_errmsg(banco.conexao.get());
    banco.linhas_pontuacoes -= sqlite3_changes(banco.conexao.get());
    return {};
}

// O banco guarda e-mails e hashes de senha: só o dono lê. O SQLite cria o
// arquivo com 0644 (menos a umask) e dá ao -wal e ao -shm o modo do banco;
// por isso o arquivo é criado aqui já com 0600, e um banco antigo legível
// por outros (com o -wal e o -shm que tiver) é apertado antes de abrir.
[[nodiscard]] std::string restringir_permissoes(const std::string& caminho) {
    DescritorArquivo arquivo(::open(caminho.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!arquivo) return "não foi possível abrir " + caminho + ": " + std::strerror(errno);
    struct stat info {};
    bool ok = ::fstat(arquivo.get(), &info) == 0 &&
              ((info.st_mode & 077) == 0 || ::fchmod(arquivo.get(), info.st_mode & 0700) == 0);
    int erro = errno;
    arquivo.reset();
    if (!ok) return "não foi possível restringir " + caminho + " ao dono (0600): " + std::strerror(erro);
    for (const char* sufixo : {"-wal", "-shm"}) {
        const std::string irmao = caminho + sufixo;
        if (::lstat(irmao.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 077) == 0) continue;
        if (::chmod(irmao.c_str(), info.st_mode & 0700) != 0) {
            return "não foi possível restringir " + irmao + " ao dono (0600): " + std::strerror(errno);
        }
    }
    return {};
}

}  // namespace

std::string abrir_banco(Banco& banco, const std::string& caminho) {
    std::lock_guard<std::mutex> trava(banco.trava);
    if (std::string erro = restringir_permissoes(caminho); !erro.empty()) return erro;
    sqlite3* bruto = nullptr;
    int rc = sqlite3_open_v2(caminho.c_str(), &bruto, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    banco.conexao.reset(bruto);
    if (rc != SQLITE_OK) {
        std::string erro = bruto ? sqlite3_errmsg(bruto) : "sem memória";
        banco.conexao.reset();
        return erro;
    }
    sqlite3* db = banco.conexao.get();
    // Outro processo (um comando de administração) pode escrever ao mesmo tempo.
    sqlite3_busy_timeout(db, 5000);
    // Sem WAL ou sem FULL o banco ainda funciona: estas falhas são ignoradas.
    (void)executar(db, "PRAGMA journal_mode=WAL");
    // FULL: o WAL vai ao disco em cada COMMIT. Uma pontuação confirmada ao
    // jogo sobrevive a uma queda de energia; o servidor junta as que chegam
    // juntas numa transação só, e o custo fica pequeno.
    (void)executar(db, "PRAGMA synchronous=FULL");
    for (const char* sql : ESQUEMA) {
        if (std::string erro = executar(db, sql); !erro.empty()) return erro;
    }
    if (std::string erro = acrescentar_endereco(db); !erro.empty()) return erro;
    // Cada comando é preparado mesmo depois de uma falha; fica a mensagem da última.
    std::string erro;
    auto preparado = [&](const char* sql) {
        Resultado<ComandoSql> comando = preparar(db, sql);
        if (!comando) {
            erro = std::move(comando.erro);
            return ComandoSql();
        }
        return std::move(*comando);
    };
    banco.inserir_pontuacao =
        preparado("INSERT INTO pontuacoes (nome, pontos, onda, endereco) VALUES (?1, ?2, ?3, NULLIF(?4, ''))");
    banco.podar_endereco = preparado(
        "DELETE FROM pontuacoes WHERE endereco = ?1 AND id NOT IN (SELECT id FROM pontuacoes "
        "WHERE endereco = ?1 ORDER BY pontos DESC, onda DESC, id ASC LIMIT ?2)");
    banco.listar_pontuacoes =
        preparado("SELECT nome, pontos, onda FROM pontuacoes ORDER BY pontos DESC, onda DESC, id ASC LIMIT ?1");
    // Percorre o índice da ordem até a última guardada e apaga o resto.
    banco.podar_pontuacoes = preparado(
        "DELETE FROM pontuacoes WHERE id IN (SELECT id FROM pontuacoes "
        "ORDER BY pontos DESC, onda DESC, id ASC LIMIT -1 OFFSET ?1)");
    banco.buscar_conta =
        preparado("SELECT id, email, nome, moedas_kdx, moedas_vrt, senha_hash FROM contas WHERE email = ?1");
    banco.inserir_conta =
        preparado("INSERT INTO contas (email, nome, moedas_kdx, moedas_vrt, senha_hash) VALUES (?1, ?2, ?3, ?4, ?5)");
    banco.creditar_conta = preparado(
        "UPDATE contas SET moedas_kdx = moedas_kdx + ?2, moedas_vrt = moedas_vrt + ?3 "
        "WHERE email = ?1");
    return erro;
}

std::string podar_ranking(Banco& banco) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3* db = banco.conexao.get();
    Resultado<ComandoSql> contar = preparar(db, "SELECT count(*) FROM pontuacoes");
    if (!contar) return contar.erro;
    if (sqlite3_step(contar->get()) != SQLITE_ROW) return sqlite3_errmsg(db);
    banco.linhas_pontuacoes = sqlite3_column_int64(contar->get(), 0);
    if (banco.linhas_pontuacoes <= banco.pontuacoes_guardadas) return {};
    if (std::string erro = executar(db, "BEGIN IMMEDIATE"); !erro.empty()) return erro;
    if (std::string erro = podar(banco); !erro.empty()) {
        (void)executar(db, "ROLLBACK");
        return erro;
    }
    if (std::string erro = executar(db, "COMMIT"); !erro.empty()) {
        (void)executar(db, "ROLLBACK");
        return erro;
    }
    return {};
}

std::string gravar_pontuacoes(Banco& banco, const std::vector<EntradaRanking>& entradas) {
    std::lock_guard<std::mutex> trava(banco.trava);
    sqlite3* db = banco.conexao.get();
    if (std::string erro = executar(db, "BEGIN IMMEDIATE"); !erro.empty()) return erro;
    sqlite3_stmt* c = banco.inserir_pontuacao.get();
    for (const auto& entrada : entradas) {
        Rearma rearma{c};
        sqlite3_bind_text(c, 1, entrada.nome.data(), static_cast<int>(entrada.nome.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(c, 2, entrada.pontos);
        sqlite3_bind_int64(c, 3, entrada.onda);
        sqlite3_bind_text(c, 4, entrada.endereco.data(), static_cast<int>(entrada.endereco.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(c) != SQLITE_DONE) {
            std::string erro = sqlite3_errmsg(db);
            (void)executar(db, "ROLLBACK");
            return erro;
        }
    }
    const std::int64_t antes = banco.linhas_pontuacoes;
    banco.linhas_pontuacoes += static_cast<std::int64_t>(entradas.size());
    // Cada endereço do lote uma vez: o índice dele leva direto às suas linhas.
    std::set<std::string> enderecos;
    for (const auto& entrada : entradas) {
        if (!entrada.endereco.empty()) enderecos.insert(entrada.endereco);
    }
    for (const auto& endereco : enderecos) {
        if (std::string erro = podar_do_endereco(banco, endereco); !erro.empty()) {
            banco.linhas_pontuacoes = antes;
            (void)executar(db, "ROLLBACK");
            return erro;
        }
    }
    if (banco.linhas_pontuacoes > banco.pontuacoes_guardadas + std::max<std::int64_t>(1, banco.pontuacoes_guardadas / 10)) {
        if (std::string erro = podar(banco); !erro.empty()) {
            banco.linhas_pontuacoes = antes;
            (void)executar(db, "ROLLBACK");
            return erro;
        }
    }
    if (std::string erro = executar(db, "COMMIT"); !erro.empty()) {
        banco.linhas_pontuacoes = antes;
        (void)executar(db, "ROLLBACK");
        return erro;
    }
    return {};
}

Resultado<std::vector<EntradaRanking>> listar_ranking(Banco& banco, int limite) {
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
    if (rc != SQLITE_DONE) return Erro{sqlite3_errmsg(banco.conexao.get())};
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

ContaNoBanco situacao(SituacaoConta s) { return {s, {}}; }

// Chamada com a trava tomada.
Resultado<ContaNoBanco> buscar_sem_trava(Banco& banco, const std::string& email) {
    sqlite3_stmt* c = banco.buscar_conta.get();
    Rearma rearma{c};
    ligar_texto(c, 1, email);
    int rc = sqlite3_step(c);
    if (rc == SQLITE_DONE) return situacao(SituacaoConta::nao_encontrada);
    if (rc != SQLITE_ROW) return Erro{sqlite3_errmsg(banco.conexao.get())};
    ContaNoBanco achada;
    Conta& conta = achada.conta;
    conta.id = sqlite3_column_int64(c, 0);
    conta.email = coluna_texto(c, 1);
    conta.nome = coluna_texto(c, 2);
    conta.moedas_kdx = sqlite3_column_int64(c, 3);
    conta.moedas_vrt = sqlite3_column_int64(c, 4);
    conta.senha_hash = coluna_texto(c, 5);
    return achada;
}

}  // namespace

Resultado<ContaNoBanco> buscar_conta(Banco& banco, const std::string& email) {
    std::lock_guard<std::mutex> trava(banco.trava);
    return buscar_sem_trava(banco, email);
}

Resultado<ContaNoBanco> criar_conta(Banco& banco, const Conta& conta) {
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
        if (estendido == SQLITE_CONSTRAINT_UNIQUE) return situacao(SituacaoConta::email_repetido);
        if (estendido == SQLITE_CONSTRAINT_CHECK) return situacao(SituacaoConta::saldo_negativo);
    }
    if (rc != SQLITE_DONE) return Erro{sqlite3_errmsg(banco.conexao.get())};
    ContaNoBanco criada{SituacaoConta::ok, conta};
    criada.conta.id = sqlite3_last_insert_rowid(banco.conexao.get());
    return criada;
}

Resultado<ContaNoBanco> creditar_moedas(Banco& banco, const std::string& email, std::int64_t kdx, std::int64_t vrt) {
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
        if (rc == SQLITE_CONSTRAINT) return situacao(SituacaoConta::saldo_negativo);
        if (rc != SQLITE_DONE) return Erro{sqlite3_errmsg(banco.conexao.get())};
        if (sqlite3_changes(banco.conexao.get()) == 0) return situacao(SituacaoConta::nao_encontrada);
    }
    return buscar_sem_trava(banco, email);
}
