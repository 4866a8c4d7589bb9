#pragma once
// A janela do jogo e o desenho de texto que todas as telas usam.

#include "core/constantes.h"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
typedef struct _TTF_Font TTF_Font;

// A janela única e o seu renderizador, passados de tela em tela.
struct Tela {
    SDL_Window* janela = nullptr;
    SDL_Renderer* renderizador = nullptr;
};

// Fonte pela família ("Arial", "Consolas"), tamanho em pixels e negrito;
// guardada em cache. Nulo quando nenhuma fonte serve.
TTF_Font* fonte(const std::string& familia, int tamanho, bool negrito = false);

// Pinta o fundo inteiro.
void limpar_tela(const Tela& tela, Cor cor);
// Desenha o texto com o canto superior esquerdo em (x, y).
void desenhar_texto(const Tela& tela, const std::string& texto, TTF_Font* f, Cor cor, int x, int y);
// Desenha o texto centrado na horizontal, com o topo em y.
void desenhar_texto_centrado(const Tela& tela, const std::string& texto, TTF_Font* f, Cor cor, int y);
// Retângulo cheio.
void desenhar_retangulo(const Tela& tela, Cor cor, int x, int y, int w, int h);
// Círculo cheio de raio r centrado em (cx, cy).
void desenhar_circulo(const Tela& tela, Cor cor, int cx, int cy, int raio);
// Cor de fundo de um terreno ("grama", "lama"...) no quadro dos espectadores;
// preto para um tipo desconhecido.
Cor cor_do_terreno(const std::string& tipo);
// O quadro dos espectadores na partida e no tutorial: o fundo na cor do
// terreno do jogador e o marcador vermelho de raio 10 no centro da janela.
void desenhar_terreno_e_marcador(const Tela& tela, const std::string& tipo);

// Mostra o quadro desenhado.
void apresentar(const Tela& tela);

// Fecha as fontes e as texturas em cache (antes de TTF_Quit).
void liberar_textos();
