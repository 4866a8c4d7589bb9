/*
 * Runs work on background threads that can be asked to stop together and waited for up to a
 * deadline. Each thread shares ownership of its group's Parada (the stop request) and Vida (the
 * running count), so it can outlive the group object. Work checks parada_pedida or sleeps in
 * pausar_ms; encerrar requests the stop, and aguardar can later wait for threads encerrar had to
 * let go. threads_ has no lock, so calls that touch it must not overlap.
 */
#include "core/segundo_plano.h"

#include "core/tempo.h"

#include <algorithm>

namespace {
thread_local std::shared_ptr<Parada> t_parada;

// Dá à thread a parada do grupo enquanto o trabalho roda.
struct ParadaDaThread {
    explicit ParadaDaThread(std::shared_ptr<Parada> parada) { t_parada = std::move(parada); }
    ~ParadaDaThread() { t_parada.reset(); }
    ParadaDaThread(const ParadaDaThread&) = delete;
    ParadaDaThread& operator=(const ParadaDaThread&) = delete;
};
}  // namespace

const std::shared_ptr<Parada>& parada_da_thread() { return t_parada; }

bool parada_pedida() { return t_parada && t_parada->pedida.load(); }

void pausar_ms(uint32_t ms) {
    const std::shared_ptr<Parada>& parada = t_parada;
    if (!parada) {
        esperar_ms(ms);
        return;
    }
    // Já parada, a thread não pausa (nem pela espera dos testes, que pode já ter sido desfeita).
    if (parada->pedida.load()) return;
    esperar_ms_com(ms, [&parada](uint32_t n) {
        std::unique_lock<std::mutex> trava(parada->trava);
        parada->acordar.wait_for(trava, std::chrono::milliseconds(n), [&parada] { return parada->pedida.load(); });
    });
}

GrupoSegundoPlano::GrupoSegundoPlano() : parada_(std::make_shared<Parada>()), vida_(std::make_shared<Vida>()) {}

// Requests no stop and waits for no unfinished work: a thread still running is detached and goes
// on with its own references.
GrupoSegundoPlano::~GrupoSegundoPlano() {
    for (Thread& t : threads_) {
        if (t.acabou->load()) {
            t.thread.join();
        } else {
            t.thread.detach();
        }
    }
}

void GrupoSegundoPlano::juntar_as_que_acabaram() {
    auto acabou = [](Thread& t) {
        if (!t.acabou->load()) return false;
        t.thread.join();
        return true;
    };
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(), acabou), threads_.end());
}

void GrupoSegundoPlano::iniciar(std::function<void()> trabalho) {
    juntar_as_que_acabaram();
    auto acabou = std::make_shared<std::atomic<bool>>(false);
    {
        // Counted before the thread exists, so a wait cannot see zero while work is starting; the
        // catch below takes it back if the start fails.
        std::lock_guard<std::mutex> trava(vida_->trava);
        ++vida_->rodando;
    }
    try {
        std::thread thread([parada = parada_, vida = vida_, acabou, trabalho = std::move(trabalho)]() mutable {
            {
                ParadaDaThread guarda(parada);
                try {
                    trabalho();
                } catch (...) {
                }
                // O que o trabalho guardou se desfaz antes de a thread contar como acabada.
                trabalho = nullptr;
            }
            // Set before the count drops: whoever sees rodando at zero finds every thread of that
            // Vida ready to join.
            acabou->store(true);
            std::lock_guard<std::mutex> trava(vida->trava);
            --vida->rodando;
            vida->fim.notify_all();
        });
        threads_.push_back({std::move(thread), std::move(acabou)});
    } catch (...) {
        std::lock_guard<std::mutex> trava(vida_->trava);
        --vida_->rodando;
        throw;
    }
}

int GrupoSegundoPlano::rodando() const {
    std::lock_guard<std::mutex> trava(vida_->trava);
    return vida_->rodando;
}

int GrupoSegundoPlano::encerrar(Prazo prazo) {
    {
        // Holding the lock keeps the request from falling between a sleeper's check of pedida and
        // its wait, which would lose the wake-up.
        std::lock_guard<std::mutex> trava(parada_->trava);
        parada_->pedida = true;
    }
    parada_->acordar.notify_all();
    {
        std::unique_lock<std::mutex> trava(vida_->trava);
        vida_->fim.wait_until(trava, prazo, [this] { return vida_->rodando == 0; });
    }
    juntar_as_que_acabaram();
    // What is left here outlasted the deadline.
    const int largadas = static_cast<int>(threads_.size());
    for (Thread& t : threads_) t.thread.detach();
    threads_.clear();
    if (largadas > 0) largadas_.push_back(vida_);
    // Fresh state lets the group start work again, while detached threads still see their old,
    // stopped Parada.
    parada_ = std::make_shared<Parada>();
    vida_ = std::make_shared<Vida>();
    return largadas;
}

bool GrupoSegundoPlano::aguardar(uint32_t limite_ms) {
    // One deadline for all groups of threads: with 500 ms, if the first takes 300, the others
    // share 200. On a timeout largadas_ stays, so a later call waits for them again.
    const Prazo prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(limite_ms);
    std::vector<std::shared_ptr<Vida>> todas = largadas_;
    todas.push_back(vida_);
    for (const std::shared_ptr<Vida>& vida : todas) {
        std::unique_lock<std::mutex> trava(vida->trava);
        if (!vida->fim.wait_until(trava, prazo, [&vida] { return vida->rodando == 0; })) return false;
    }
    largadas_.clear();
    juntar_as_que_acabaram();
    return true;
}
