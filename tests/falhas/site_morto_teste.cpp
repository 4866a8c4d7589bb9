// O site morto com SIGKILL enquanto as pontuações chegam: toda pontuação que
// o jogo julgou aceita está no banco quando o site volta.

#include "online/http.h"
#include "online/ranking.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using Pontuacao = std::tuple<std::string, long long, long long>;

struct FechaBanco {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Multiset, not set, so a row stored twice stays visible to count(). If the database can't be
// opened or the query can't be prepared the result is empty, which makes the caller's checks fail
// rather than pass.
std::multiset<Pontuacao> pontuacoes_no_banco(const fs::path& arquivo) {
    std::multiset<Pontuacao> todas;
    sqlite3* bruto = nullptr;
    int rc = sqlite3_open_v2(arquivo.c_str(), &bruto, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed, so
    // ownership is taken before rc is checked.
    std::unique_ptr<sqlite3, FechaBanco> db(bruto);
    if (rc != SQLITE_OK) return todas;
    sqlite3_stmt* comando = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT nome, pontos, onda FROM pontuacoes", -1, &comando, nullptr) != SQLITE_OK)
        return todas;
    while (sqlite3_step(comando) == SQLITE_ROW) {
        todas.emplace(reinterpret_cast<const char*>(sqlite3_column_text(comando, 0)), sqlite3_column_int64(comando, 1),
                      sqlite3_column_int64(comando, 2));
    }
    // The statement has to be finalized before db goes out of scope, because sqlite3_close refuses
    // a connection with pending statements.
    sqlite3_finalize(comando);
    return todas;
}

}  // namespace

// Every round reuses one database and the comparison happens once, after a ninth start, so a score
// accepted in round 0 must also survive the seven later kills.
TEST(FalhasSiteMorto, TodaPontuacaoAceitaEstaNoBancoDepoisDaQueda) {
    site_teste::PastaTemporaria pasta("falhas_site");
    const fs::path banco = pasta.caminho / "site.db";
    fs::create_directories(pasta.caminho / "publicado");
    const std::vector<std::string> argumentos = {
        "--porta", "0", "--banco", banco.string(), "--arquivos", (pasta.caminho / "publicado").string(),
        "--cert", (site_teste::pasta_pki() / "servidor.pem").string(),
        "--chave", (site_teste::pasta_pki() / "servidor.key").string(),
        // Os quatro clientes saem do mesmo endereço e nenhuma aceita pode
        // sair do banco: sem limite por endereço nem poda aqui.
        "--rajada-pontuacoes", "1000000", "--pontuacoes-guardadas", "1000000000",
        "--pontuacoes-por-endereco", "1000000000"};

    std::mt19937 rng(std::random_device{}());
    std::mutex trava;
    std::vector<Pontuacao> aceitas;
    int recusas = 0;
    const int quedas = 8, clientes = 4;
    for (int queda = 0; queda < quedas; ++queda) {
        SCOPED_TRACE("queda " + std::to_string(queda));
        site_teste::ProcessoSite site;
        // ASSERT_TRUE returns from the test, so it has to run while no client thread exists:
        // destroying a joinable std::thread terminates the process.
        ASSERT_TRUE(site_teste::iniciar_site(site, argumentos, pasta.caminho / "site.log"))
            << site_teste::ler_arquivo(pasta.caminho / "site.log");
        const std::string url = "https://127.0.0.1:" + std::to_string(site.porta) + "/brejaval/ranking.php";

        // Cada cliente manda pontuações em sequência, como as threads de
        // envio do jogo, até o site cair.
        std::atomic<bool> caiu{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < clientes; ++c) {
            // c is copied because the loop changes it. The rest can go by reference, since the
            // threads are joined before the round's variables die.
            threads.emplace_back([&, c] {
                for (int i = 0; !caiu; ++i) {
                    nlohmann::ordered_json e = nlohmann::ordered_json::object();
                    // Round, client and sequence number make each tuple unique: client 0's third
                    // post in round 2 is "Queda 2 cliente 0 nº 2", with 2 points and wave 1.
                    e["nome"] = "Queda " + std::to_string(queda) + " cliente " + std::to_string(c) + " nº " + std::to_string(i);
                    e["pontos"] = i;
                    e["onda"] = c + 1;
                    OpcoesHttp op;
                    op.prazo_conexao_s = 5;
                    op.prazo_leitura_s = 5;
                    RespostaHttp r = http_post_formulario(url, {{"ranking", ranking::texto_json(e)}}, op);
                    // Locked only after the reply, so the posts themselves overlap.
                    std::lock_guard<std::mutex> guarda(trava);
                    if (ranking::_resposta_indica_sucesso(r)) {
                        aceitas.emplace_back(e["nome"], e["pontos"], e["onda"]);
                    } else {
                        // An unconfirmed score may still have been stored if the kill fell between
                        // the write and the reply, so these are only counted.
                        ++recusas;
                    }
                }
            });
        }
        // The random wait moves the kill to a different point of the traffic each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 600)(rng)));
        ::kill(site.pid, SIGKILL);
        ::waitpid(site.pid, nullptr, 0);
        site.pid = -1;
        // Set only after the kill, so clients are still posting when the process dies.
        caiu = true;
        for (auto& t : threads) t.join();
    }

    // O site volta sobre o mesmo banco e abre normalmente.
    site_teste::ProcessoSite de_volta;
    ASSERT_TRUE(site_teste::iniciar_site(de_volta, argumentos, pasta.caminho / "site.log"))
        << site_teste::ler_arquivo(pasta.caminho / "site.log");
    std::multiset<Pontuacao> gravadas = pontuacoes_no_banco(banco);
    std::cout << "[ FALHAS   ] " << quedas << " quedas, " << aceitas.size() << " pontuações aceitas, "
              << gravadas.size() << " no banco, " << recusas << " sem confirmação\n";
    // Without this, an empty list would let the loop below pass having checked nothing.
    ASSERT_GT(aceitas.size(), 0u) << "nenhuma pontuação chegou antes das quedas";
    for (const auto& p : aceitas) {
        // A count of 0 is a lost score and 2 a repeated one; extra rows that were never confirmed
        // are not an error.
        EXPECT_EQ(gravadas.count(p), 1u) << "aceita e perdida (ou repetida): " << std::get<0>(p);
    }
}
