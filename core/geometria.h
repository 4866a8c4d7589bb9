#pragma once
// Regras pequenas da grade que o jogo inteiro usa: distância, passos, a
// direção falada e o pan de uma coluna. x cresce para o leste, y para o sul.

#include <SDL_keycode.h>

#include <optional>
#include <string>

// Lado da grade do mapa, em casas: cada eixo vai de 0 a ULTIMA_CASA.
inline constexpr int TAMANHO_MAPA = 100;
inline constexpr int ULTIMA_CASA = TAMANHO_MAPA - 1;
// true quando (x, y) é uma casa da grade; em 64 bits, para que posições muito
// fora do mapa não transbordem na conta.
constexpr bool dentro_da_grade(long long x, long long y) {
    return x >= 0 && x < TAMANHO_MAPA && y >= 0 && y < TAMANHO_MAPA;
}

// Distância euclidiana entre (x1, y1) e (x2, y2), calculada em double.
double distancia(int x1, int y1, int x2, int y2);
// O passo de `de` em direção a `para` num eixo: -1, 0 ou 1.
int passo_para(int de, int para);

// Um passo na grade.
struct Passo {
    int dx = 0;
    int dy = 0;
};
// O passo que a tecla pede (setas e W A S D); nada para as outras teclas.
std::optional<Passo> passo_da_tecla(SDL_Keycode tecla);

// Onde fica o alvo, em palavras, para quem está a (dx, dy) dele (alvo menos
// ouvinte): "acima", "abaixo direita", "esquerda"...; vazio no mesmo lugar.
std::string direcao_falada(int dx, int dy);

// Modo acolhedor: onde fica o alvo, eixo por eixo, o horizontal primeiro.
// Com `contar`, as casas de cada eixo ("3 à direita, 2 acima"); sem, só as
// palavras ("à esquerda, acima"). "na mesma casa" quando dx e dy são 0.
std::string direcao_por_eixo(int dx, int dy, bool contar);

// Posição de pan (0 a 1024, de 50 colunas à esquerda a 50 à direita) de algo
// na coluna x ouvido da coluna origem_x; sem limitar.
double posicao_pan(int x, int origem_x);
