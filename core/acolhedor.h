#pragma once
// Esperas do modo acolhedor: deixar um resultado ser ouvido antes da tela
// seguinte falar, e não deixar o jogador no silêncio enquanto a rede responde.
// Com o modo desligado, nada aqui muda o que o jogo faz.

#include "core/segundo_plano.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Quanto uma espera por resultado aguarda o que vem antes dele, contado do
// começo dela; depois disso, o resultado passa na frente (adiantar_resultado).
inline constexpr uint32_t ESPERA_MAXIMA_RESULTADO_MS = 6000;
// Numa espera pela rede, o primeiro "Aguarde…" e o intervalo entre os seguintes.
inline constexpr uint32_t AVISO_REDE_PRIMEIRO_MS = 3000;
inline constexpr uint32_t AVISO_REDE_INTERVALO_MS = 5000;

// Com o modo acolhedor e um resultado ainda sendo dito (falar_resultado):
// espera a estimativa de quando ele acaba. O que vem antes dele tem
// ESPERA_MAXIMA_RESULTADO_MS; depois, é cortado e o resultado dito inteiro.
// As teclas já na fila ao começar são descartadas; uma tecla apertada durante
// a espera a pula (as do histórico não). Nada é desenhado. Um pedido de
// fechar a janela encerra a espera e volta à fila para a tela de baixo.
// Thread principal.
void aguardar_resultado(Tela& tela, Relogio& relogio);

// Roda `trabalho` (pedidos à rede que podem demorar). Sem o modo acolhedor,
// roda aqui mesmo e devolve true. Com ele, roda numa thread própria enquanto
// esta lê as teclas a 30 quadros por segundo e diz "Aguarde…" (enfileirado)
// aos 3 s e a cada 5 s depois. Com `cancelavel`, Escape ou o pedido de fechar
// (que volta à fila para a tela de baixo) encerram a espera: a função devolve
// false e o trabalho segue em segundo plano até acabar (ou até a saída do
// jogo pará-lo: encerrar_trabalhos_soltos), sem ninguém olhar o que ele
// devolve. Sem `tela` (antes da janela abrir) só há os avisos.
// `trabalho` só pode guardar cópias (a thread pode durar mais que quem
// chamou), e uma exceção dele volta lançada aqui.
bool aguardar_rede(Tela* tela, Relogio* relogio, std::function<void()> trabalho, bool cancelavel);

// Na saída do jogo: pede aos trabalhos que ainda rodam (os de esperas
// canceladas) que parem, espera cada um até `prazo` e devolve quantos ficaram
// rodando. Thread principal.
int encerrar_trabalhos_soltos(Prazo prazo);

// Como a de cima, com o valor que o trabalho devolve; nada quando cancelada.
template <typename T>
std::optional<T> aguardar_rede(Tela* tela, Relogio* relogio, std::function<T()> trabalho, bool cancelavel) {
    auto caixa = std::make_shared<std::optional<T>>();
    if (!aguardar_rede(tela, relogio, [caixa, trabalho] { *caixa = trabalho(); }, cancelavel)) return std::nullopt;
    return std::move(*caixa);
}
