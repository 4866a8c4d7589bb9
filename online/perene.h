#pragma once
// Objeto global que nunca é destruído: threads de envio soltas podem usá-lo
// até o processo acabar (a saída não espera por elas).

#include <utility>

template <typename T>
union Perene {
    T valor;
    template <typename... A>
    explicit Perene(A&&... a) : valor(std::forward<A>(a)...) {}
    ~Perene() {}
};
