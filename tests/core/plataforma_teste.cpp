// A camada de plataforma no Linux. Reinício do processo: um pedido de fechar
// que chega na troca de imagem não mata o jogo antes de o SDL da nova imagem
// tratá-lo, e não se perde. Hora local: no fuso do sistema.
#include "core/plataforma.h"

#include "apoio/apoio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(Plataforma, ReinicioGuardaSigtermAteANovaImagemLiberar) {
    apoio::PastaTemp pasta;
    auto saida = pasta.caminho / "saida.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) _exit(98);
        dup2(fd, STDOUT_FILENO);
        setenv("BREJAVAL_TESTE_REINICIO", "1", 1);
        [[maybe_unused]] std::string erro = reexecutar_processo();
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "sinal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(apoio::ler(saida), "bloqueado livre 1");
}

// A data e a hora saem no fuso do sistema, com zeros à esquerda e relógio de 24 horas.
TEST(Plataforma, DataHoraLocalNoFusoDoSistema) {
    struct Caso {
        const char* fuso;
        std::time_t quando;
        const char* esperado;
    };
    const Caso casos[] = {
        {"UTC", 0, "1970-01-01 00:00:00"},
        {"UTC", 1709622489, "2024-03-05 07:08:09"},
        {"UTC", 1735689599, "2024-12-31 23:59:59"},
        // Três horas a oeste, ainda é o dia anterior; nove a leste, já é o ano seguinte.
        {"BRT3", 1709604000, "2024-03-04 23:00:00"},
        {"JST-9", 1735689599, "2025-01-01 08:59:59"},
    };
    for (const Caso& c : casos) {
        apoio::FusoTemporario fuso(c.fuso);
        EXPECT_EQ(data_hora_local(c.quando), c.esperado) << c.fuso << " " << c.quando;
    }
}
