#pragma once
// Costuras de teste: cada cabeçalho *_costura.h, ao lado do seu módulo,
// declara guardas que trocam um comportamento do módulo enquanto existem e
// devolvem o anterior no fim do escopo. Só testes e benchmarks os incluem.
// Guardas do mesmo comportamento se desfazem na ordem inversa (como escopos).

#include <mutex>
#include <utility>

namespace costura {

// Troca o valor de `alvo` por `novo` e o devolve no destrutor; com `trava`,
// as duas trocas acontecem sob ela.
template <typename T>
class Troca {
public:
    Troca(T& alvo, T novo, std::mutex* trava = nullptr) : alvo_(alvo), guardado_(std::move(novo)), trava_(trava) {
        trocar();
    }
    ~Troca() { trocar(); }
    Troca(const Troca&) = delete;
    Troca& operator=(const Troca&) = delete;

private:
    void trocar() {
        if (!trava_) {
            std::swap(alvo_, guardado_);
            return;
        }
        std::lock_guard<std::mutex> trava(*trava_);
        std::swap(alvo_, guardado_);
    }

    T& alvo_;
    T guardado_;  // o novo antes da troca; o anterior depois dela
    std::mutex* trava_;
};

}  // namespace costura
