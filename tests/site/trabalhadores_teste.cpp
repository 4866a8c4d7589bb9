// As filas de trabalho do site e as threads que as atendem: o que foi aceito
// é atendido mesmo na parada, nada entra depois dela, e o destrutor espera.

#include "site/trabalhadores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <vector>

namespace {

TEST(FilaTrabalho, CheiaOuFechadaRecusaSemChamarQuemAceita) {
    struct Caso {
        const char* descricao;
        std::size_t maximo;
        bool fechar;
        int aceitos;  // de três entregas
    };
    const Caso casos[] = {
        {"sem teto", std::numeric_limits<std::size_t>::max(), false, 3},
        {"teto de dois", 2, false, 2},
        {"fechada", 5, true, 0},
    };
    for (const auto& caso : casos) {
        FilaTrabalho<int> fila(caso.maximo);
        if (caso.fechar) fila.fechar();
        int chamadas = 0, aceitos = 0;
        for (int i = 0; i < 3; ++i) aceitos += fila.entregar(i, [&] { ++chamadas; });
        EXPECT_EQ(aceitos, caso.aceitos) << caso.descricao;
        EXPECT_EQ(chamadas, caso.aceitos) << caso.descricao;
    }
}

TEST(FilaTrabalho, EsperarTiraEmOrdemAteOLoteEDepoisDeFecharEsvazia) {
    FilaTrabalho<int> fila;
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(fila.entregar(i, [] {}));
    EXPECT_EQ(fila.esperar(2), (std::vector<int>{1, 2}));
    fila.fechar();
    // O que entrou antes de fechar ainda sai; depois, vazio (e não espera).
    EXPECT_EQ(fila.esperar(10), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(fila.esperar(10).empty());
}

// Um atendente preso no primeiro trabalho: os que chegam enquanto isso saem
// juntos no lote seguinte, e o destrutor (a parada do servidor) ainda atende
// tudo o que foi aceito antes de voltar.
TEST(Atendentes, LoteJuntaOQueChegouEAParadaAtendeTudoAntesDeVoltar) {
    FilaTrabalho<int> fila;
    std::promise<void> soltar;
    std::shared_future<void> solto = soltar.get_future().share();
    std::latch primeiro_pego(1);
    std::vector<std::vector<int>> lotes;  // só a thread atendente escreve até o destrutor voltar
    {
        Atendentes<int> atendentes(fila, 1, std::numeric_limits<std::size_t>::max(), [&](std::vector<int>& lote) {
            lotes.push_back(lote);
            if (lotes.size() == 1) {
                primeiro_pego.count_down();
                solto.wait();
            }
        });
        ASSERT_TRUE(fila.entregar(1, [] {}));
        primeiro_pego.wait();
        for (int i = 2; i <= 4; ++i) ASSERT_TRUE(fila.entregar(i, [] {}));
        soltar.set_value();
    }
    EXPECT_EQ(lotes, (std::vector<std::vector<int>>{{1}, {2, 3, 4}}));
    EXPECT_FALSE(fila.entregar(5, [] {})) << "depois da parada nada entra";
}

// Com várias threads e lote de um, cada trabalho é atendido uma vez só.
TEST(Atendentes, VariasThreadsAtendemCadaTrabalhoUmaVez) {
    FilaTrabalho<int> fila(1000);
    std::vector<std::atomic<int>> vezes(200);
    {
        Atendentes<int> atendentes(fila, 3, 1, [&](std::vector<int>& um) {
            ASSERT_EQ(um.size(), 1u);
            ++vezes[static_cast<std::size_t>(um.front())];
        });
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(fila.entregar(i, [] {}));
    }
    for (std::size_t i = 0; i < vezes.size(); ++i) EXPECT_EQ(vezes[i].load(), 1) << i;
}

TEST(TarefaPeriodica, RepeteOPassoEParaSemEsperarOIntervalo) {
    std::latch tres_passos(3);
    std::atomic<int> passos{0};
    {
        TarefaPeriodica tarefa(std::chrono::milliseconds(1), [&] {
            if (++passos <= 3) tres_passos.count_down();
        });
        tres_passos.wait();
    }
    const int ao_parar = passos.load();
    EXPECT_GE(ao_parar, 3);
    // Um intervalo de uma hora: a parada não espera por ele, e nenhum passo roda.
    {
        TarefaPeriodica longa(std::chrono::hours(1), [&] { ++passos; });
    }
    EXPECT_EQ(passos.load(), ao_parar) << "nenhum passo depois do destrutor";
}

}  // namespace
