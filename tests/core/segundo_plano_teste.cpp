// As threads de segundo plano do jogo: a parada que a saída pede chega a
// cada uma (também no meio de uma pausa), a saída espera só até o prazo, e a
// que fica para trás acaba sozinha depois, vendo a parada.
#include "core/segundo_plano.h"
#include "core/tentativas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// Espera, de verdade e no máximo 20 s, a condição ficar verdadeira.
template <typename F>
bool chega(F&& condicao) {
    const auto limite = steady_clock::now() + seconds(20);
    while (!condicao()) {
        if (steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SegundoPlano, SaidaCortaAPausaEntreTentativas) {
    GrupoSegundoPlano grupo;
    auto tentativas = std::make_shared<std::atomic<int>>(0);
    auto resultado = std::make_shared<std::atomic<int>>(-1);
    // Pausas de um minuto de verdade: sem a parada, a saída venceria o prazo.
    grupo.iniciar([tentativas, resultado] {
        *resultado = repetir_tentativas(3, 60000, [&](int) {
            ++*tentativas;
            return false;
        });
    });
    ASSERT_TRUE(chega([&] { return tentativas->load() == 1; }));
    EXPECT_EQ(grupo.encerrar(steady_clock::now() + seconds(20)), 0);
    EXPECT_EQ(grupo.rodando(), 0);
    EXPECT_EQ(tentativas->load(), 1);
    EXPECT_EQ(resultado->load(), 0);
}

TEST(SegundoPlano, ThreadQueFicaParaTrasAcabaSozinhaVendoAParada) {
    GrupoSegundoPlano grupo;
    std::promise<void> soltar;
    std::shared_future<void> solto = soltar.get_future().share();
    auto viu_parada = std::make_shared<std::atomic<bool>>(false);
    auto comecou = std::make_shared<std::atomic<bool>>(false);
    grupo.iniciar([solto, viu_parada, comecou] {
        *comecou = true;
        solto.wait();  // presa em algo que a parada não corta
        *viu_parada = parada_pedida();
    });
    ASSERT_TRUE(chega([&] { return comecou->load(); }));
    EXPECT_EQ(grupo.encerrar(steady_clock::now()), 1);
    // O grupo recomeça: threads novas recebem uma parada nova.
    EXPECT_EQ(grupo.rodando(), 0);
    auto parada_nova = std::make_shared<std::atomic<bool>>(true);
    grupo.iniciar([parada_nova] { *parada_nova = parada_pedida(); });
    soltar.set_value();
    EXPECT_TRUE(grupo.aguardar(20000));
    EXPECT_TRUE(viu_parada->load());
    EXPECT_FALSE(parada_nova->load());
}

TEST(SegundoPlano, ExcecaoDoTrabalhoNaoDerrubaNemPrendeOGrupo) {
    GrupoSegundoPlano grupo;
    for (int i = 0; i < 3; ++i) grupo.iniciar([] { throw std::runtime_error("falhou"); });
    EXPECT_TRUE(grupo.aguardar(20000));
    EXPECT_EQ(grupo.rodando(), 0);
    EXPECT_EQ(grupo.encerrar(steady_clock::now()), 0);
}

// Fora de um grupo (a thread principal) não há parada: a pausa é a de sempre.
TEST(SegundoPlano, ThreadPrincipalNaoTemParada) {
    EXPECT_EQ(parada_da_thread(), nullptr);
    EXPECT_FALSE(parada_pedida());
    int tentativas = 0;
    EXPECT_TRUE(repetir_tentativas(3, 0, [&](int n) {
        ++tentativas;
        return n == 2;
    }));
    EXPECT_EQ(tentativas, 2);
}

}  // namespace
