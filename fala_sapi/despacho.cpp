#include "despacho.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace despacho {
namespace {

enum class Tipo { falar, calar, braille, testar, esperar };

// Quanto a thread espera, depois de um cancelamento, a fala que costuma vir junto.
constexpr int JUNTAR_MS = 20;
// Quanto, no máximo, se espera uma thread de chamadas nova ficar pronta.
constexpr int PREPARO_MS = 10000;

struct Pedido {
    Tipo tipo = Tipo::falar;
    std::u16string texto;
    bool interromper = false;
    // Quem espera a resposta (testar, esperar).
    std::shared_ptr<std::promise<unsigned long>> resposta;
    std::chrono::steady_clock::time_point prazo{};
};

// O que sobrevive ao despacho: as threads de chamadas abandonadas ainda
// descontam a si mesmas quando a chamada presa finalmente volta.
struct Presas {
    explicit Presas(std::size_t n) : contagem(n) {}
    std::vector<std::atomic<unsigned>> contagem;
};

enum class Fim { entregue, falhou, travou };

// Uma thread de chamadas: roda um trabalho por vez. Quem despacha espera o
// resultado até o prazo; depois disso larga a thread, que sai sozinha quando
// (e se) a chamada voltar.
struct Executor {
    std::mutex trava;  // guarda tudo abaixo
    std::condition_variable aviso;
    std::function<Entrega()> trabalho;
    bool preparada = false;  // a thread já rodou preparar_thread
    bool pronto = false;     // o trabalho voltou e `resultado` vale
    Entrega resultado = Entrega::falhou;
    bool abandonado = false;
    std::function<void()> ao_voltar;  // roda quando um trabalho abandonado volta
};

void rodar_executor(std::shared_ptr<Executor> e, std::function<void()> preparar) {
    if (preparar) preparar();
    {
        std::lock_guard<std::mutex> trava(e->trava);
        e->preparada = true;
    }
    e->aviso.notify_all();
    for (;;) {
        std::function<Entrega()> trabalho;
        {
            std::unique_lock<std::mutex> trava(e->trava);
            e->aviso.wait(trava, [&] { return e->trabalho || e->abandonado; });
            if (!e->trabalho) return;  // largado sem nada por fazer
            trabalho = std::move(e->trabalho);
            e->trabalho = nullptr;
        }
        const Entrega r = trabalho();
        std::function<void()> ao_voltar;
        {
            std::lock_guard<std::mutex> trava(e->trava);
            e->resultado = r;
            e->pronto = true;
            if (e->abandonado) ao_voltar = std::move(e->ao_voltar);
        }
        if (ao_voltar) {
            ao_voltar();
            return;
        }
        e->aviso.notify_all();
    }
}

}  // namespace

struct Despacho {
    explicit Despacho(Opcoes o)
        : opcoes(std::move(o)),
          presas(std::make_shared<Presas>(opcoes.saidas.size())),
          pausada_ate(opcoes.saidas.size(), 0) {}

    const Opcoes opcoes;

    std::mutex trava;  // guarda a fila e os estados abaixo dela
    std::condition_variable aviso;
    std::condition_variable encerrado;
    std::deque<Pedido> fila;
    bool parar = false;
    bool terminou = false;
    int atual = -1;

    // Só a thread do despacho mexe nestes.
    std::shared_ptr<Presas> presas;
    std::vector<uint64_t> pausada_ate;
    std::shared_ptr<Executor> executor;
    int ultima_avisada = -1;
};

namespace {

uint64_t agora(const Despacho& d) {
    if (d.opcoes.agora_ms) return d.opcoes.agora_ms();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool disponivel(const Despacho& d, std::size_t i) {
    return agora(d) >= d.pausada_ate[i] && d.presas->contagem[i].load() < d.opcoes.max_presas;
}

// Roda `trabalho` (uma chamada à saída i) numa thread de chamadas e espera até
// `prazo`. Se ele não voltar, a thread é largada e a saída fica de fora por
// um tempo.
Fim chamar(Despacho& d, std::size_t i, std::function<Entrega()> trabalho, std::chrono::milliseconds prazo) {
    if (!d.executor) {
        d.executor = std::make_shared<Executor>();
        std::thread(rodar_executor, d.executor, d.opcoes.preparar_thread).detach();
    }
    std::shared_ptr<Executor> e = d.executor;
    std::unique_lock<std::mutex> trava(e->trava);
    // O começo da thread (o COM, lento num Wine ocupado) não conta no prazo
    // da chamada: senão a primeira saída pareceria travada.
    e->aviso.wait_for(trava, std::chrono::milliseconds(PREPARO_MS), [&] { return e->preparada; });
    e->pronto = false;
    e->trabalho = std::move(trabalho);
    e->aviso.notify_all();
    if (e->aviso.wait_for(trava, prazo, [&] { return e->pronto; }))
        return e->resultado == Entrega::entregue ? Fim::entregue : Fim::falhou;
    // Contada antes de marcar o abandono: a volta da chamada só desconta depois.
    d.presas->contagem[i].fetch_add(1);
    e->abandonado = true;
    e->ao_voltar = [presas = d.presas, i] { presas->contagem[i].fetch_sub(1); };
    trava.unlock();
    d.executor.reset();
    d.pausada_ate[i] = agora(d) + d.opcoes.pausa_ms;
    return Fim::travou;
}

std::chrono::milliseconds prazo_normal(const Despacho& d) { return std::chrono::milliseconds(d.opcoes.prazo_ms); }

void calar_saida(Despacho& d, int i) {
    if (i < 0 || !d.opcoes.saidas[i].calar || !disponivel(d, i)) return;
    auto calar = d.opcoes.saidas[i].calar;
    chamar(d, i, [calar] { calar(); return Entrega::entregue; }, prazo_normal(d));
}

void marcar_atual(Despacho& d, int i) {
    std::lock_guard<std::mutex> trava(d.trava);
    d.atual = i;
}

void avisar(Despacho& d, int saida, const std::string& texto) {
    if (saida == d.ultima_avisada) return;
    d.ultima_avisada = saida;
    if (d.opcoes.ao_trocar) d.opcoes.ao_trocar(texto);
}

void falar_pedido(Despacho& d, const Pedido& p) {
    std::string tentativas;
    for (std::size_t i = 0; i < d.opcoes.saidas.size(); ++i) {
        const Saida& saida = d.opcoes.saidas[i];
        if (!tentativas.empty()) tentativas += "; ";
        if (!disponivel(d, i)) {
            tentativas += saida.nome + " em pausa";
            continue;
        }
        auto falar = saida.falar;
        const std::u16string texto = p.texto;
        const bool interromper = p.interromper;
        const Fim fim = chamar(d, i, [falar, texto, interromper] { return falar(texto, interromper); }, prazo_normal(d));
        if (fim != Fim::entregue) {
            tentativas += saida.nome + (fim == Fim::travou ? " travou" : " falhou");
            continue;
        }
        const int anterior = d.atual;
        marcar_atual(d, static_cast<int>(i));
        // Duas vozes ao mesmo tempo não se entendem: a de antes se cala.
        if (anterior >= 0 && anterior != static_cast<int>(i)) calar_saida(d, anterior);
        avisar(d, static_cast<int>(i), "fala pelo " + saida.nome + ".");
        return;
    }
    // Nenhuma saída aceitou: a fala se perde, como se perderia sem leitor.
    avisar(d, -2, "sem fala: " + tentativas + ".");
}

void tratar(Despacho& d, Pedido& p) {
    switch (p.tipo) {
        case Tipo::falar:
            falar_pedido(d, p);
            break;
        case Tipo::calar:
            calar_saida(d, d.atual);
            break;
        case Tipo::braille:
            for (std::size_t i = 0; i < d.opcoes.saidas.size(); ++i) {
                auto braille = d.opcoes.saidas[i].braille;
                if (!braille || !disponivel(d, i)) continue;
                const std::u16string texto = p.texto;
                chamar(d, i, [braille, texto] { return braille(texto); }, prazo_normal(d));
                break;
            }
            break;
        case Tipo::testar: {
            unsigned long valor = 1;
            for (std::size_t i = 0; i < d.opcoes.saidas.size(); ++i) {
                auto testar = d.opcoes.saidas[i].testar;
                if (!testar) continue;
                if (disponivel(d, i) && chamar(d, i, testar, prazo_normal(d)) == Fim::entregue) valor = 0;
                break;
            }
            p.resposta->set_value(valor);
            break;
        }
        case Tipo::esperar: {
            const int i = d.atual;
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                p.prazo - std::chrono::steady_clock::now());
            if (i >= 0 && resta.count() > 0 && d.opcoes.saidas[i].esperar_terminar && disponivel(d, i)) {
                auto esperar = d.opcoes.saidas[i].esperar_terminar;
                const unsigned ms = static_cast<unsigned>(resta.count());
                // A própria espera tem o prazo dela; a folga é para não a dar como travada.
                chamar(d, i, [esperar, ms] { esperar(ms); return Entrega::entregue; }, resta + prazo_normal(d));
            }
            p.resposta->set_value(0);
            break;
        }
    }
}

void rodar_despacho(std::shared_ptr<Despacho> d) {
    for (;;) {
        Pedido p;
        {
            std::unique_lock<std::mutex> trava(d->trava);
            d->aviso.wait(trava, [&] { return !d->fila.empty() || d->parar; });
            if (d->fila.empty()) break;
            p = std::move(d->fila.front());
            d->fila.pop_front();
            // O jogo chama cancelar e logo depois falar; se a thread acordou
            // entre os dois, espera a fala um instante para os juntar numa só
            // que interrompe (senão o outro leitor ouviria parar e depois falar).
            if (p.tipo == Tipo::calar) {
                d->aviso.wait_for(trava, std::chrono::milliseconds(JUNTAR_MS), [&] { return !d->fila.empty(); });
                if (!d->fila.empty() && d->fila.front().tipo == Tipo::falar) {
                    p = std::move(d->fila.front());
                    d->fila.pop_front();
                    p.interromper = true;
                }
            }
        }
        tratar(*d, p);
    }
    // A thread de chamadas ociosa sai junto.
    if (d->executor) {
        {
            std::lock_guard<std::mutex> trava(d->executor->trava);
            d->executor->abandonado = true;
        }
        d->executor->aviso.notify_all();
        d->executor.reset();
    }
    std::lock_guard<std::mutex> trava(d->trava);
    d->terminou = true;
    d->encerrado.notify_all();
}

void enfileirar(Despacho& d, Pedido p) {
    {
        std::lock_guard<std::mutex> trava(d.trava);
        d.fila.push_back(std::move(p));
    }
    d.aviso.notify_one();
}

// Espera a resposta de um pedido com prazo; `sem_resposta` quando não veio.
unsigned long pedir_e_esperar(Despacho& d, Pedido p, std::chrono::milliseconds prazo, unsigned long sem_resposta) {
    p.resposta = std::make_shared<std::promise<unsigned long>>();
    p.prazo = std::chrono::steady_clock::now() + prazo;
    std::future<unsigned long> futuro = p.resposta->get_future();
    enfileirar(d, std::move(p));
    if (futuro.wait_for(prazo) != std::future_status::ready) return sem_resposta;
    return futuro.get();
}

}  // namespace

std::shared_ptr<Despacho> criar(Opcoes opcoes) {
    auto d = std::make_shared<Despacho>(std::move(opcoes));
    std::thread(rodar_despacho, d).detach();
    return d;
}

void cancelar(Despacho& d) {
    {
        std::lock_guard<std::mutex> trava(d.trava);
        // As falas que ainda não saíram perdem a vez; quem espera resposta, não.
        std::erase_if(d.fila, [](const Pedido& p) { return p.tipo == Tipo::falar || p.tipo == Tipo::calar; });
        Pedido p;
        p.tipo = Tipo::calar;
        d.fila.push_back(std::move(p));
    }
    d.aviso.notify_one();
}

void falar(Despacho& d, std::u16string texto) {
    if (texto.empty()) return;
    {
        std::lock_guard<std::mutex> trava(d.trava);
        // Cancelar e falar chegam em duas chamadas: se o cancelamento ainda
        // está na fila, os dois viram uma fala que interrompe.
        if (!d.fila.empty() && d.fila.back().tipo == Tipo::calar) {
            d.fila.back().tipo = Tipo::falar;
            d.fila.back().texto = std::move(texto);
            d.fila.back().interromper = true;
        } else {
            Pedido p;
            p.texto = std::move(texto);
            d.fila.push_back(std::move(p));
        }
    }
    d.aviso.notify_one();
}

void braille(Despacho& d, std::u16string texto) {
    if (texto.empty()) return;
    Pedido p;
    p.tipo = Tipo::braille;
    p.texto = std::move(texto);
    enfileirar(d, std::move(p));
}

unsigned long testar(Despacho& d, unsigned long sem_resposta) {
    Pedido p;
    p.tipo = Tipo::testar;
    // O pedido pode esperar a vez atrás de uma chamada que vai travar.
    const unsigned long r =
        pedir_e_esperar(d, std::move(p), std::chrono::milliseconds(2 * d.opcoes.prazo_ms + 100), sem_resposta);
    return r == 0 ? 0 : sem_resposta;
}

bool esperar_fila(Despacho& d, unsigned ms) {
    Pedido p;
    p.tipo = Tipo::esperar;
    return pedir_e_esperar(d, std::move(p), std::chrono::milliseconds(ms), 1) == 0;
}

int saida_atual(Despacho& d) {
    std::lock_guard<std::mutex> trava(d.trava);
    return d.atual;
}

unsigned presas(Despacho& d, std::size_t saida) { return d.presas->contagem.at(saida).load(); }

void encerrar(Despacho& d) {
    std::unique_lock<std::mutex> trava(d.trava);
    d.parar = true;
    d.aviso.notify_all();
    d.encerrado.wait(trava, [&] { return d.terminou; });
}

}  // namespace despacho
