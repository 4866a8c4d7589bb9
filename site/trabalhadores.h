#pragma once
// As threads do servidor fora das da rede: filas de trabalho com as threads
// que as atendem, e uma tarefa que roda a intervalos. Cada grupo de threads é
// de um objeto cujo destrutor as para e espera.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// Trabalhos entregues pelas threads da rede. Qualquer thread pode usar.
template <class Trabalho>
class FilaTrabalho {
public:
    explicit FilaTrabalho(std::size_t maximo = std::numeric_limits<std::size_t>::max()) : maximo_(maximo) {}

    // Põe o trabalho na fila, chamando antes `ao_aceitar` sob a trava da fila
    // (ali a conexão é suspensa, antes que quem atende a possa retomar).
    // false, sem chamar nada, com a fila cheia ou fechada.
    template <class AoAceitar>
    bool entregar(Trabalho trabalho, AoAceitar&& ao_aceitar) {
        {
            std::lock_guard<std::mutex> guarda(trava_);
            if (fechada_ || fila_.size() >= maximo_) return false;
            ao_aceitar();
            fila_.push_back(std::move(trabalho));
        }
        aviso_.notify_one();
        return true;
    }

    // Espera e tira até `lote` trabalhos. Vazio só depois de a fila fechar e
    // esvaziar: o que entrou antes de fechar ainda é atendido.
    std::vector<Trabalho> esperar(std::size_t lote) {
        std::unique_lock<std::mutex> espera(trava_);
        aviso_.wait(espera, [&] { return fechada_ || !fila_.empty(); });
        std::vector<Trabalho> saida;
        while (!fila_.empty() && saida.size() < lote) {
            saida.push_back(std::move(fila_.front()));
            fila_.pop_front();
        }
        return saida;
    }

    // Nada mais entra; quem espera acorda.
    void fechar() {
        {
            std::lock_guard<std::mutex> guarda(trava_);
            fechada_ = true;
        }
        aviso_.notify_all();
    }

private:
    std::mutex trava_;  // guarda fila_ e fechada_
    std::condition_variable aviso_;
    std::deque<Trabalho> fila_;
    bool fechada_ = false;
    std::size_t maximo_;
};

// Threads que atendem uma fila, `lote` trabalhos de cada vez, até ela fechar
// e esvaziar. O destrutor fecha a fila e espera cada thread terminar o que
// pegou.
template <class Trabalho>
class Atendentes {
public:
    using Atender = std::function<void(std::vector<Trabalho>&)>;

    Atendentes(FilaTrabalho<Trabalho>& fila, std::size_t threads, std::size_t lote, Atender atender)
        : fila_(fila), atender_(std::move(atender)) {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this, lote] {
                for (;;) {
                    std::vector<Trabalho> pegos = fila_.esperar(lote);
                    if (pegos.empty()) return;
                    atender_(pegos);
                }
            });
        }
    }
    ~Atendentes() {
        fila_.fechar();
        for (auto& t : threads_) t.join();
    }
    Atendentes(const Atendentes&) = delete;
    Atendentes& operator=(const Atendentes&) = delete;

private:
    FilaTrabalho<Trabalho>& fila_;
    Atender atender_;
    std::vector<std::thread> threads_;
};

// Uma thread que chama `passo` a cada `intervalo` até o destrutor, que a
// para (sem esperar o intervalo acabar) e espera.
class TarefaPeriodica {
public:
    TarefaPeriodica(std::chrono::milliseconds intervalo, std::function<void()> passo);
    TarefaPeriodica(const TarefaPeriodica&) = delete;
    TarefaPeriodica& operator=(const TarefaPeriodica&) = delete;

private:
    std::mutex trava_;
    std::condition_variable_any aviso_;
    std::jthread thread_;  // por último: para e é esperada antes de o resto sumir
};
