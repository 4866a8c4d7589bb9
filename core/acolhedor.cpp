#include "core/acolhedor.h"

#include "core/acolhedor_costura.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/segundo_plano.h"

#include <SDL.h>

#include <exception>
#include <mutex>

namespace {
constexpr int FPS_ESPERA = 30;
// Sem janela não há relógio de quadros: a espera olha o trabalho neste passo.
constexpr uint32_t PASSO_SEM_JANELA_MS = 50;

// O que a thread do trabalho e a espera dividem. A thread guarda a sua
// cópia: numa espera cancelada, ela dura mais que quem a criou.
struct EstadoTrabalho {
    std::mutex trava;
    bool pronto = false;
    std::exception_ptr erro;
};

// As threads dos trabalhos, também as largadas por uma espera cancelada: a
// saída do jogo as para e espera (encerrar_trabalhos_soltos).
GrupoSegundoPlano g_trabalhos;

bool pronto(EstadoTrabalho& e) {
    std::lock_guard<std::mutex> trava(e.trava);
    return e.pronto;
}

// O pedido de fechar volta à fila do SDL, para a tela de baixo decidir.
void devolver_fechar() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

void aguardar_resultado(Tela& tela, Relogio& relogio) {
    if (!modo_acolhedor() || falta_ouvir_resultado_ms() == 0) return;
    // Uma tecla apertada antes da espera (um tiro no susto, durante a pausa
    // do fim) não pula o resultado: só a que vem enquanto ele é ouvido.
    descartar_teclas_pendentes();
    const uint32_t inicio = ticks_ms();
    bool adiantado = false;
    bool fechar = false;
    LacoTela laco;
    laco.fps = FPS_ESPERA;
    laco.entrada.tecla = [](const SDL_KeyboardEvent&) { return Resposta::sair; };
    laco.entrada.fechar = [&fechar] {
        fechar = true;
        return Resposta::sair;
    };
    laco.quadro = [inicio, &adiantado](uint32_t) {
        // O limite corta o que vem antes do resultado, nunca o resultado.
        if (!adiantado && ticks_ms() - inicio >= ESPERA_MAXIMA_RESULTADO_MS) {
            adiantar_resultado();
            adiantado = true;
        }
        return falta_ouvir_resultado_ms() == 0 ? Resposta::sair : Resposta::continuar;
    };
    rodar_tela(tela, relogio, laco);
    if (fechar) devolver_fechar();
}

bool aguardar_rede(Tela* tela, Relogio* relogio, std::function<void()> trabalho, bool cancelavel) {
    if (!modo_acolhedor()) {
        trabalho();
        return true;
    }
    auto estado = std::make_shared<EstadoTrabalho>();
    g_trabalhos.iniciar([estado, trabalho = std::move(trabalho)] {
        std::exception_ptr erro;
        try {
            trabalho();
        } catch (...) {
            erro = std::current_exception();
        }
        std::lock_guard<std::mutex> trava(estado->trava);
        estado->erro = erro;
        estado->pronto = true;
    });

    const uint32_t inicio = ticks_ms();
    uint32_t proximo_aviso = AVISO_REDE_PRIMEIRO_MS;
    auto avisar = [&] {
        if (ticks_ms() - inicio < proximo_aviso) return;
        falar("Aguarde…", false);
        proximo_aviso += AVISO_REDE_INTERVALO_MS;
    };
    bool cancelada = false;
    bool fechar = false;
    if (tela && relogio) {
        LacoTela laco;
        laco.fps = FPS_ESPERA;
        laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
            if (cancelavel && t.keysym.sym == SDLK_ESCAPE) {
                cancelada = true;
                return Resposta::sair;
            }
            return Resposta::continuar;
        };
        laco.entrada.fechar = [&] {
            fechar = true;
            cancelada = cancelavel;
            return cancelavel ? Resposta::sair : Resposta::continuar;
        };
        laco.quadro = [&](uint32_t) {
            if (pronto(*estado)) return Resposta::sair;
            avisar();
            return Resposta::continuar;
        };
        // Uma falha da tela não espera a rede: o trabalho segue solto.
        rodar_tela(*tela, *relogio, laco);
    } else {
        while (!pronto(*estado)) {
            avisar();
            esperar_ms(PASSO_SEM_JANELA_MS);
        }
    }
    if (fechar) devolver_fechar();

    // Cancelada: o trabalho segue solto, sem ninguém olhar o que ele devolve.
    if (cancelada && !pronto(*estado)) return false;
    std::lock_guard<std::mutex> trava(estado->trava);
    if (estado->erro) std::rethrow_exception(estado->erro);
    return true;
}

int encerrar_trabalhos_soltos(Prazo prazo) { return g_trabalhos.encerrar(prazo); }

bool costura::aguardar_trabalhos_soltos(uint32_t limite_ms) { return g_trabalhos.aguardar(limite_ms); }
