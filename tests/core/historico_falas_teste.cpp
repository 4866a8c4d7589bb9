// O histórico de falas: a fila das últimas cem, o passeio com a posição, e a
// repetição que nunca volta para o histórico.
#include "apoio/raiz_temporaria.h"
#include "core/fala.h"
#include "core/fala_costura.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

HistoricoFalas com(std::vector<std::string> mensagens) {
    HistoricoFalas h;
    for (const auto& m : mensagens) registrar_fala(h, m);
    return h;
}

TEST(HistoricoFalas, GuardaAsUltimasCemNaOrdem) {
    HistoricoFalas h;
    for (int i = 1; i <= 105; ++i) registrar_fala(h, "m" + std::to_string(i));
    ASSERT_EQ(h.mensagens.size(), HISTORICO_FALAS_MAX);
    EXPECT_EQ(h.mensagens.front(), "m6");
    EXPECT_EQ(h.mensagens.back(), "m105");
    EXPECT_EQ(ultima_fala(h), "m105");
    EXPECT_EQ(andar_no_historico(h, -1), "m105. 100 de 100.");
    EXPECT_EQ(andar_no_historico(h, -1), "m104. 99 de 100.");
}

TEST(HistoricoFalas, VazioDizNenhumaMensagemETextoVazioNaoEntra) {
    HistoricoFalas h = com({""});
    EXPECT_TRUE(h.mensagens.empty());
    EXPECT_EQ(ultima_fala(h), "Nenhuma mensagem.");
    EXPECT_EQ(andar_no_historico(h, -1), "Nenhuma mensagem.");
    EXPECT_EQ(andar_no_historico(h, 1), "Nenhuma mensagem.");
    EXPECT_TRUE(h.mensagens.empty());
}

// Cada passo, de um histórico "A", "B.", "C!": o que se ouve.
TEST(HistoricoFalas, PasseioParaNasPontasERecomecaNaMaisNova) {
    struct Caso {
        std::string nome;
        std::vector<int> passos;
        std::vector<std::string> ouvidas;
    } casos[] = {
        {"na mais antiga, voltar repete ela", {-1, -1, -1, -1}, {"C! 3 de 3.", "B. 2 de 3.", "A. 1 de 3.", "A. 1 de 3."}},
        {"avançar sem passeio fica na mais nova", {1, 1}, {"C! 3 de 3.", "C! 3 de 3."}},
        {"vai e volta", {-1, -1, -1, 1, 1, 1}, {"C! 3 de 3.", "B. 2 de 3.", "A. 1 de 3.", "B. 2 de 3.", "C! 3 de 3.", "C! 3 de 3."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        HistoricoFalas h = com({"A", "B.", "C!"});
        std::vector<std::string> ouvidas;
        for (int p : c.passos) ouvidas.push_back(andar_no_historico(h, p));
        EXPECT_EQ(ouvidas, c.ouvidas);
    }

    // Uma mensagem nova no meio do passeio: voltar recomeça por ela.
    HistoricoFalas h = com({"A", "B"});
    andar_no_historico(h, -1);
    andar_no_historico(h, -1);
    registrar_fala(h, "Aguarde…");
    EXPECT_EQ(andar_no_historico(h, -1), "Aguarde… 3 de 3.");
    EXPECT_EQ(andar_no_historico(h, -1), "B. 2 de 3.");
}

class HistoricoDoJogo : public apoio::RaizTemporaria {
protected:
    costura::HistoricoFalasVazio vazio;
    apoio::CapturaFala fala;
};

TEST_F(HistoricoDoJogo, RepetirEAndarFalamInterrompendoSemEntrarNoHistorico) {
    repetir_ultima_fala();
    percorrer_historico(-1);
    falar("Menu principal.");
    falar("Jogar", false);
    repetir_ultima_fala();
    percorrer_historico(-1);
    percorrer_historico(-1);
    percorrer_historico(1);
    // Depois de um passo, F3 repete a mensagem em que o passeio parou.
    percorrer_historico(-1);
    repetir_ultima_fala();
    EXPECT_EQ(fala.falas, (std::vector<std::pair<std::string, bool>>{
                              {"Nenhuma mensagem.", true},
                              {"Nenhuma mensagem.", true},
                              {"Menu principal.", true},
                              {"Jogar", false},
                              {"Jogar", true},
                              {"Jogar. 2 de 2.", true},
                              {"Menu principal. 1 de 2.", true},
                              {"Jogar. 2 de 2.", true},
                              {"Menu principal. 1 de 2.", true},
                              {"Menu principal. 1 de 2.", true},
                          }));
    EXPECT_EQ(falas_do_historico(), (std::vector<std::string>{"Menu principal.", "Jogar"}));
    // O console também ouve a repetição.
    EXPECT_EQ(linhas.back(), "[TTS Offline]: Menu principal. 1 de 2.");
}

// As threads de envio falam enquanto o jogador percorre o histórico: cada
// fala entra inteira e uma vez só, e de cada thread ficam as últimas que ela
// disse, na ordem em que disse. O passeio também só ouve falas inteiras.
TEST_F(HistoricoDoJogo, FalasDeVariasThreadsEntramInteiras) {
    constexpr int THREADS = 3;
    constexpr int FALAS = 50;
    // Longa, para uma fala cortada ou misturada com outra não passar por inteira.
    auto texto = [](int t, int i) {
        return "thread " + std::to_string(t) + " fala " + std::to_string(i) + ": a pontuação foi guardada e o " +
               "ranking espera pela próxima tentativa de envio.";
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &texto] {
            for (int i = 0; i < FALAS; ++i) falar(texto(t, i));
        });
    for (int i = 0; i < 50; ++i) percorrer_historico(i % 2 == 0 ? -1 : 1);
    for (auto& t : threads) t.join();

    // Qual fala é esta: (thread, número), ou (-1, -1) se não é uma fala inteira.
    const std::regex forma(R"(thread (\d) fala (\d+): .*)");
    auto qual = [&](const std::string& m) {
        std::smatch partes;
        if (!std::regex_match(m, partes, forma)) return std::pair{-1, -1};
        const int t = std::stoi(partes[1]), i = std::stoi(partes[2]);
        if (t >= THREADS || i >= FALAS || m != texto(t, i)) return std::pair{-1, -1};
        return std::pair{t, i};
    };

    const auto guardadas = falas_do_historico();
    ASSERT_EQ(guardadas.size(), HISTORICO_FALAS_MAX);
    std::map<int, std::vector<int>> por_thread;
    for (const auto& m : guardadas) {
        const auto [t, i] = qual(m);
        ASSERT_NE(t, -1) << "fala cortada ou misturada no histórico: " << m;
        por_thread[t].push_back(i);
    }
    // O histórico guarda as últimas falas: de cada thread, uma sequência sem
    // buracos que acaba na última que ela disse.
    for (const auto& [t, numeros] : por_thread) {
        SCOPED_TRACE("thread " + std::to_string(t));
        for (std::size_t k = 0; k < numeros.size(); ++k)
            EXPECT_EQ(numeros[k], FALAS - static_cast<int>(numeros.size() - k));
    }

    // O que saiu para o jogador: cada fala das threads uma vez, inteira; o
    // passeio, uma fala inteira com a posição.
    std::map<std::pair<int, int>, int> ditas;
    const std::regex passeio(R"((.*) \d+ de \d+\.)");
    int passos = 0;
    for (const auto& [dita, interromper] : fala.falas) {
        EXPECT_TRUE(interromper) << dita;
        std::smatch partes;
        if (std::regex_match(dita, partes, passeio)) {
            ++passos;
            EXPECT_NE(qual(partes[1]).first, -1) << "passeio por uma fala cortada ou misturada: " << dita;
        } else if (dita != HISTORICO_VAZIO) {
            const auto chave = qual(dita);
            EXPECT_NE(chave.first, -1) << "fala cortada ou misturada: " << dita;
            ++ditas[chave];
        } else {
            ++passos;
        }
    }
    EXPECT_EQ(passos, 50);
    EXPECT_EQ(ditas.size(), static_cast<std::size_t>(THREADS * FALAS));
    for (const auto& [chave, vezes] : ditas) EXPECT_EQ(vezes, 1) << chave.first << " " << chave.second;
}

}  // namespace
