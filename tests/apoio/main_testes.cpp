// Ponto de entrada dos testes: drivers "dummy" do SDL quando nada foi pedido.
#include <gtest/gtest.h>

#include "core/plataforma.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t g_sigterm_recebidos = 0;

// Nova imagem de um teste de reinício: conta se SIGTERM chegou bloqueado, manda um
// a si mesmo (fica pendente, como um pedido de fechar na troca de imagem), põe um
// tratador e libera; o tratador tem de recebê-lo.
int relatar_reinicio() {
    sigset_t atual;
    sigprocmask(SIG_BLOCK, nullptr, &atual);
    std::printf("%s", sigismember(&atual, SIGTERM) ? "bloqueado" : "livre");
    if (sigismember(&atual, SIGTERM)) raise(SIGTERM);
    std::signal(SIGTERM, [](int) { g_sigterm_recebidos = g_sigterm_recebidos + 1; });
    liberar_sinais_de_fechar();
    sigprocmask(SIG_BLOCK, nullptr, &atual);
    std::printf(" %s %d", sigismember(&atual, SIGTERM) ? "bloqueado" : "livre", static_cast<int>(g_sigterm_recebidos));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("BREJAVAL_TESTE_REINICIO")) return relatar_reinicio();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
