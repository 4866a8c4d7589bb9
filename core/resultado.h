#pragma once
// Falha que o jogo (ou o site) sobrevive é um valor: quem só dá certo ou errado devolve
// [[nodiscard]] std::string, o erro (vazio no sucesso); quem também produz um valor devolve
// Resultado<T> quando o motivo importa a alguém, ou std::optional<T> quando não importa.

#include <optional>
#include <string>
#include <utility>

// A falha de um Resultado, com a mensagem: `return Erro{"..."};`.
struct Erro {
    std::string mensagem;
};

// O valor, ou a mensagem que explica a falta dele.
template <class T>
struct [[nodiscard]] Resultado {
    std::optional<T> valor;
    std::string erro;

    Resultado(T v) : valor(std::move(v)) {}
    Resultado(Erro e) : erro(std::move(e.mensagem)) {}

    explicit operator bool() const { return valor.has_value(); }
    T& operator*() { return *valor; }
    const T& operator*() const { return *valor; }
    T* operator->() { return &*valor; }
    const T* operator->() const { return &*valor; }
};
