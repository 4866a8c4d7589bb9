// O gancho de erros diante de falhas que pegam o heap no meio do caminho:
// com a trava do heap presa (por outra thread ou pela própria que falhou), o
// relatório sai inteiro e o processo morre pelo sinal, sem travar.

#include "apoio/apoio.h"
#include "falhas/processo_falhas.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Prazo para o filho terminar: só detecta um processo travado, não mede nada.
constexpr int PRAZO_MS = 10000;

const std::string CABECALHO = "--- LOG DE ERRO CRITICO ---\n";
const std::string INICIO_DA_PILHA = "Pilha de chamadas (a mais externa primeiro):\n";

bool sob_sanitizador() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

struct CasoSinal {
    const char* modo;
    int sinal;
    const char* ultima_linha;
    // Função do auxiliar onde a falha acontece: aparece na pilha depois do main.
    const char* funcao;
};

// O nome do modo no lugar dos bytes, quando um caso falha.
void PrintTo(const CasoSinal& caso, std::ostream* saida) { *saida << caso.modo; }

class FalhasSinalFatal : public testing::TestWithParam<CasoSinal> {};

TEST_P(FalhasSinalFatal, RelatorioInteiroEMortePeloSinalSemTravar) {
    // O ASan e o TSan trocam o malloc e tratam esses sinais eles mesmos.
    if (sob_sanitizador()) GTEST_SKIP() << "o alocador sob teste é o da glibc";
    const CasoSinal& caso = GetParam();
    apoio::PastaTemp pasta;
    falhas::Filho filho;
    ASSERT_TRUE(falhas::iniciar_filho(filho, {BREJAVAL_FALHAS_SINAL, caso.modo, pasta.caminho.string()},
                                      {"LIBC_FATAL_STDERR_=1"}));
    const std::optional<int> status = filho.esperar_fim(PRAZO_MS);
    const std::string console = apoio::ler(pasta.caminho / "console.txt");
    ASSERT_TRUE(status.has_value()) << "o processo travou; console:\n" << console;
    ASSERT_NE(console.find("pronto para falhar\n"), std::string::npos) << console << filho.lido;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == caso.sinal) << "status " << *status;

    const std::string log = apoio::ler(pasta.caminho / "brejaval.log");
    ASSERT_EQ(log.rfind(CABECALHO + INICIO_DA_PILHA, 0), 0u) << log;
    ASSERT_GE(log.size(), std::string(caso.ultima_linha).size());
    EXPECT_EQ(log.substr(log.size() - std::string(caso.ultima_linha).size()), caso.ultima_linha) << log;
    // Um quadro por linha, recuado, do main até a função que falhou.
    std::istringstream linhas(log.substr(CABECALHO.size() + INICIO_DA_PILHA.size()));
    std::string linha;
    int quadros = 0;
    while (std::getline(linhas, linha) && linha + "\n" != caso.ultima_linha) {
        EXPECT_EQ(linha.rfind("  ", 0), 0u) << linha;
        ++quadros;
    }
    EXPECT_GE(quadros, 3) << log;
    const auto main = log.find("(main+");
    const auto funcao = log.find(caso.funcao);
    EXPECT_NE(main, std::string::npos) << log;
    EXPECT_NE(funcao, std::string::npos) << log;
    EXPECT_LT(main, funcao) << log;
    // O console traz o aviso e o mesmo relatório.
    EXPECT_NE(console.find("\nOcorreu um erro critico. Detalhes salvos em brejaval.log:\n" + log.substr(CABECALHO.size())),
              std::string::npos)
        << console;
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhasSinalFatal,
    testing::Values(CasoSinal{"heap_travado", SIGSEGV, "Sinal 11: Segmentation fault\n", "falhar_com_o_heap_travado"},
                    CasoSinal{"liberar_duas_vezes", SIGABRT, "Sinal 6: Aborted\n", "liberar_duas_vezes"}),
    [](const testing::TestParamInfo<CasoSinal>& i) {
        return i.param.sinal == SIGSEGV ? "OutraThreadPrendeOHeap" : "AbortDeDentroDoFree";
    });

}  // namespace
