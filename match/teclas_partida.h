#pragma once
// As teclas da partida: a tabela que o tratador despacha e a ajuda mostra.

#include "core/ajuda_teclas.h"
#include "core/tela.h"
#include "match/jogo.h"
#include "match/partida.h"

#include <SDL_keycode.h>

#include <optional>
#include <string>

// Trata uma tecla da partida pela tabela. Os modificadores são os do momento
// do tratamento (SDL_GetModState). Devolve vitoria quando a coleta cumpre a
// meta da missão.
std::optional<ResultadoPartida> tratar_tecla_partida(Partida& partida, EstadoPartida& p, SDL_Keycode tecla,
                                                     Tela& tela);

// As teclas da partida, como a ajuda as diz.
AjudaTela ajuda_partida();

namespace jogo {
// O que as linhas da tabela chamam em match/jogo.cpp.
// N: o chefe enquanto vive (numa missão do chefe), senão o pato mais próximo.
void _relatar_alvo(const Partida& partida, const EstadoPartida& p);
// Tab e F2: o status (numa missão, com a coleta no modo acolhedor).
void _falar_status_partida(const Jogador& jogador, const EstadoPartida& p);
// O terreno debaixo do jogador ("grama" fora do mapa).
std::string _terreno_do_jogador(const Partida& partida);
// O som da parede, quando o passo não sai.
void _tocar_parede();
// A música da partida de volta, depois da cabana.
void _tocar_musica_partida();
}  // namespace jogo
