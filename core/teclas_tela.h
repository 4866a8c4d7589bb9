#pragma once
// A tabela de teclas de uma tela: cada linha diz que teclas atende, o nome
// delas e o que fazem (o que o F1 do modo acolhedor fala e o manual mostra) e
// a ação. O tratador de teclas da tela despacha pela tabela, então uma linha
// tirada some ao mesmo tempo do tratador, da ajuda falada e (pelo teste do
// manual) do manual.

#include "core/ajuda_teclas.h"
#include "core/config.h"
#include "core/laco_tela.h"

#include <SDL_keyboard.h>

#include <functional>
#include <string>
#include <vector>

// Uma tecla que a linha atende.
struct Atalho {
    SDL_Keycode tecla;
    // Modificadores exigidos (Control, Shift, Alt; vale qualquer um dos
    // lados). KMOD_NONE: a tecla vale com qualquer modificador.
    Uint16 exige = KMOD_NONE;
};

// A tecla como o despacho a entrega à ação.
struct TeclaApertada {
    SDL_Keycode tecla;
    // Os modificadores que a tela escolheu considerar (os do evento, os do
    // momento do tratamento, ou os dois juntos).
    Uint16 mod;
};

// Uma linha da tabela de teclas de uma tela cujo estado é `C`.
template <typename C>
struct LinhaTecla {
    // Vazio: a linha só aparece na ajuda, porque quem a atende não é o
    // tratador de teclas da tela (o texto digitado, a espera pela rede).
    std::vector<Atalho> atalhos;
    std::string tecla;  // o nome dito na ajuda e escrito no manual
    std::string acao;   // o que ela faz, com as palavras da ajuda
    std::function<Resposta(C&, const TeclaApertada&)> agir = {};
    // Vazio: vale sempre. Uma linha que não vale agora deixa a tecla para as
    // linhas seguintes (a vitrine da cabana toma as setas da sala).
    std::function<bool(const C&)> vale = {};
    // A linha do F1: com o modo acolhedor, fala a ajuda da tabela; sem ele,
    // roda `agir` (se houver).
    bool fala_a_ajuda = false;
};

// As teclas de uma tela, na ordem em que a ajuda as diz.
template <typename C>
struct TabelaTeclas {
    std::string tela;  // o nome dito no começo da ajuda (ajuda::*)
    std::vector<LinhaTecla<C>> linhas;
};

// A linha "F1: esta ajuda", a mesma em toda tela.
template <typename C>
LinhaTecla<C> linha_f1(std::function<Resposta(C&, const TeclaApertada&)> sem_o_modo = {}) {
    LinhaTecla<C> l;
    l.atalhos = {{SDLK_F1}};
    l.tecla = "F1";
    l.acao = "esta ajuda";
    l.agir = std::move(sem_o_modo);
    l.fala_a_ajuda = true;
    return l;
}

// Uma linha que só está na ajuda: quem a atende não é o tratador de teclas da
// tela (o texto digitado, a espera pela rede).
template <typename C>
LinhaTecla<C> linha_so_na_ajuda(std::string tecla, std::string acao) {
    LinhaTecla<C> l;
    l.tecla = std::move(tecla);
    l.acao = std::move(acao);
    return l;
}

// A tecla atende o atalho com estes modificadores?
bool atalho_atende(const Atalho& atalho, SDL_Keycode tecla, Uint16 mod);

// A ajuda de uma tabela: o nome da tela e as linhas (tecla, ação), na ordem.
template <typename C>
AjudaTela ajuda_da_tabela(const TabelaTeclas<C>& tabela) {
    AjudaTela a{tabela.tela, {}};
    for (const LinhaTecla<C>& l : tabela.linhas) a.teclas.push_back({l.tecla, l.acao});
    return a;
}

// Despacha a tecla pela tabela: a primeira linha que a atende e vale agora
// age. Tecla que nenhuma linha atende: nada, e o laço continua.
template <typename C>
Resposta despachar_tecla(const TabelaTeclas<C>& tabela, C& estado, SDL_Keycode tecla, Uint16 mod) {
    const TeclaApertada apertada{tecla, mod};
    for (const LinhaTecla<C>& l : tabela.linhas) {
        bool atende = false;
        for (const Atalho& a : l.atalhos) atende = atende || atalho_atende(a, tecla, mod);
        if (!atende || (l.vale && !l.vale(estado))) continue;
        if (l.fala_a_ajuda && modo_acolhedor()) {
            falar_ajuda(ajuda_da_tabela(tabela));
            return Resposta::continuar;
        }
        return l.agir ? l.agir(estado, apertada) : Resposta::continuar;
    }
    return Resposta::continuar;
}
