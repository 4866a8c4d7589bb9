#pragma once
// A regra das versões, uma só para o jogo (que lê ver.txt e a versão
// instalada) e para o publicador do site (que escreve ver.txt): de 1 a 4
// números separados por pontos, comparados um a um, e a parte que falta vale
// 0. Assim "1.2" é "1.2.0.0", um ver.txt "X.Y.Z" quer dizer o que sempre quis
// e "1.2.3.5" é mais nova que "1.2.3.4". Módulo isolado: o publicador compila
// este arquivo sem o resto do jogo.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace versao {

inline constexpr std::size_t MAX_PARTES = 4;
inline constexpr std::size_t MAX_TAMANHO = 32;

// (maior, menor, correção, revisão); cada número satura no máximo de 64 bits.
using Numeros = std::array<uint64_t, MAX_PARTES>;

// Uma versão que se publica e que o jogo aceita de ver.txt (já aparada): só
// dígitos e pontos, de 1 a MAX_PARTES partes não vazias, no máximo
// MAX_TAMANHO caracteres ("1.2", "2.0.10", "1.2.3.4"; zeros à esquerda valem).
bool valida(std::string_view texto);

// Os números de um texto qualquer (a versão instalada pode ter vindo de um
// ver.txt antigo ou da mão do jogador): "-" conta como ".", cada parte vale
// os seus dígitos juntos (0 sem nenhum) e só as MAX_PARTES primeiras contam
// ("2.0-beta3" -> 2,0,3,0; "2.0rc1" -> 2,1,0,0; "r1.2" -> 1,2,0,0).
Numeros normalizar(std::string_view texto);

// true quando `candidata` é mais nova que `instalada`, pelos números.
bool mais_nova(std::string_view candidata, std::string_view instalada);

}  // namespace versao
