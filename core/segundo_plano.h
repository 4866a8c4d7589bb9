#pragma once
// Threads de segundo plano que o jogo possui (envios de pontuação, esperas
// pela rede largadas) e o pedido de parar que a saída lhes faz. Cada thread
// guarda cópias do que divide com o grupo (a parada e a contagem): se a saída
// desistir de esperá-la, ao voltar da rede ela vê a parada e acaba sem tocar
// em mais nada do jogo, e o que ela ainda segura vive enquanto ela viver.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// O pedido de parar de um grupo de threads.
struct Parada {
    std::atomic<bool> pedida{false};
    std::mutex trava;
    std::condition_variable acordar;
};

// A parada da thread atual: a do grupo que a criou, ou nula (a thread
// principal, que nunca é parada por ninguém).
const std::shared_ptr<Parada>& parada_da_thread();
// true quando a saída pediu à thread atual que pare: o trabalho acaba sem
// escrever, falar nem guardar mais nada.
bool parada_pedida();
// Pausa de `ms` como esperar_ms (a dos testes, quando trocada). Numa thread
// de segundo plano, a pausa de verdade acaba quando a parada é pedida, e uma
// thread já parada não pausa.
void pausar_ms(uint32_t ms);

using Prazo = std::chrono::steady_clock::time_point;

// Um grupo de threads de segundo plano. Só a thread principal (ou o teste)
// mexe no grupo; as threads só tocam no que levaram dele.
class GrupoSegundoPlano {
public:
    GrupoSegundoPlano();
    // Sem esperar ninguém: junta as que acabaram e solta as outras.
    ~GrupoSegundoPlano();
    GrupoSegundoPlano(const GrupoSegundoPlano&) = delete;
    GrupoSegundoPlano& operator=(const GrupoSegundoPlano&) = delete;

    // Roda `trabalho` numa thread nova do grupo; uma exceção dele é engolida.
    // Lança std::system_error quando a thread não pode ser criada.
    void iniciar(std::function<void()> trabalho);
    // Threads do grupo ainda rodando (sem contar as largadas numa saída).
    int rodando() const;
    // Pede a parada, espera as threads até `prazo` e devolve quantas ficaram
    // rodando (largadas). O grupo recomeça vazio, com uma parada nova.
    int encerrar(Prazo prazo);
    // Espera as threads do grupo, e as largadas numa saída, acabarem, sem
    // pedir a parada; true quando acabaram antes de `limite_ms` (testes).
    bool aguardar(uint32_t limite_ms);

private:
    // A contagem que as threads dividem com o grupo.
    struct Vida {
        std::mutex trava;
        std::condition_variable fim;
        int rodando = 0;
    };
    struct Thread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> acabou;
    };
    void juntar_as_que_acabaram();

    std::shared_ptr<Parada> parada_;
    std::shared_ptr<Vida> vida_;
    std::vector<Thread> threads_;
    // As contagens das gerações encerradas com threads largadas.
    std::vector<std::shared_ptr<Vida>> largadas_;
};
