#include "site/trabalhadores.h"

TarefaPeriodica::TarefaPeriodica(std::chrono::milliseconds intervalo, std::function<void()> passo)
    : thread_([this, intervalo, passo = std::move(passo)](std::stop_token parar) {
          // A trava só serve à espera: ninguém mais a toma, nem o pedido de parada.
          std::unique_lock<std::mutex> espera(trava_);
          while (!parar.stop_requested()) {
              // Sem condição: só o prazo ou o pedido de parada acordam a espera.
              aviso_.wait_for(espera, parar, intervalo, [] { return false; });
              if (parar.stop_requested()) break;
              passo();
          }
      }) {}
