#pragma once
// A galeria de sons: um menu falado com cada som do jogo, pelo nome, para
// ouvir antes de jogar. Aberta pelas configurações.

#include "core/ajuda_teclas.h"
#include "core/som.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <optional>
#include <string>
#include <vector>

// Uma entrada da galeria.
struct EntradaGaleria {
    // Falado ao chegar na entrada.
    std::string nome;
    // De onde o som vem: a chave do banco, "passos/{terreno}",
    // "obstaculo/{tipo}" ou o arquivo de um som de fora do banco.
    std::string chave;
    // O som, ou as variações dele (os passos): cada Enter toca a seguinte.
    std::vector<Som> sons;
    // Posição na panorâmica (0 a 1024) de um som do banco que o jogo toca
    // pela panorâmica; vazio: toque simples, como o jogo toca.
    std::optional<double> posicao;
    // false: o som não tem nome na tabela e o nome saiu da chave.
    bool com_nome = true;
};

// As entradas, a partir dos sons que o jogo carregou (o banco, os sons do
// mapa e os que os outros módulos guardam): os sons com nome na ordem da
// tabela, os direcionais duas vezes (à esquerda e à direita), e depois os que
// a tabela não conhece. Um arquivo aparece uma vez só. A abertura, que o
// banco só carrega com a intro ligada, entra sempre.
std::vector<EntradaGaleria> entradas_galeria();

// Os nomes da tabela, na ordem da galeria, sem os lados: os mesmos do manual.
std::vector<std::string> nomes_da_galeria();

// Uma chave legível quando a tabela não tem o nome: sem extensão, sem "_" e
// com maiúscula no começo ("som_novo.wav" -> "Som novo").
std::string nome_legivel_de_som(const std::string& chave);

// As teclas da galeria, como a ajuda as diz.
AjudaTela ajuda_galeria();

// Roda a galeria até Escape ou a janela fechar. Enter toca o som escolhido
// no mixer de verdade, no volume dos efeitos.
void abrir_galeria_sons(Tela& tela, Relogio& relogio);
