// Reinício do processo: um pedido de fechar que chega na troca de imagem não mata
// o jogo antes de o SDL da nova imagem tratá-lo, e não se perde.
#include "core/plataforma.h"

#include "apoio/apoio.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
