#pragma once
// As teclas do tutorial: a tabela que o tratador despacha e a ajuda mostra.

#include "core/ajuda_teclas.h"
#include "core/laco_tela.h"
#include "match/partida.h"

#include <SDL_events.h>

#include <functional>

// O tutorial aberto, como as teclas o veem.
struct TutorialAberto {
    Partida& partida;
    int& passo;       // 1 a 6
    int& movimentos;  // passos dados no passo 1
    // Abre o passo seguinte e fala a instrução dele.
    std::function<void()> avancar;
};

// Trata uma tecla do tutorial pela tabela.
Resposta tratar_tecla_tutorial(TutorialAberto& tutorial, const SDL_KeyboardEvent& tecla);

// As teclas do tutorial, como a ajuda as diz.
AjudaTela ajuda_tutorial();
