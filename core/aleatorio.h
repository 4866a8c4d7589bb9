#pragma once
// A única fonte aleatória do jogo, semeável para que uma semente reproduza um mapa.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

std::mt19937_64& gerador_aleatorio();
// Reinicia a fonte com uma semente (testes e benchmarks).
void semear(uint64_t semente);

// Inteiro uniforme com as duas pontas incluídas.
int uniforme(int a, int b);
// Real uniforme em [0, 1).
double real_uniforme();
// Real uniforme em [a, b).
double real_uniforme(double a, double b);
// Sucesso quando um real uniforme em [0, 1) fica abaixo de p.
bool com_probabilidade(double p);
// Índice sorteado com pesos inteiros (pesos > 0); -1 se todos forem zero.
int sorteio_ponderado(const std::vector<int>& pesos);

// Escolha uniforme de um elemento (a lista não pode estar vazia).
template <typename T>
const T& escolha_uniforme(const std::vector<T>& lista) {
    return lista[static_cast<std::size_t>(uniforme(0, static_cast<int>(lista.size()) - 1))];
}
