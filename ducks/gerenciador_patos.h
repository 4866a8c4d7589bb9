#pragma once
// O gerenciador das rondas: patos, chefe, ovos, tiros, apito e a atualização por quadro.

#include "ducks/pato.h"

#include <string>
#include <vector>

// Pontos por abate do tipo (sem o bônus do chefe): lider 30, sentinela 15,
// kamikaze 20, veloz 15, normal e qualquer outro 10.
int pontos_do_tipo(const std::string& tipo);

// Vida do chefe quando a missão não diz outra.
inline constexpr int VIDA_CHEFE_PADRAO = 7000;
// O tiro alcança o pato vivo a até 2.0 casas do jogador (a regra de `atirar`).
bool ao_alcance_do_tiro(const Pato& pato, int px, int py);

struct GerenciadorPatos {
    std::vector<Pato> lista;      // na ordem de criação
    std::vector<Ovo> ovos;        // na ordem em que foram postos
    int total_derrotados = 0;
    int meta_ronda = 0;
    int limite_simultaneo = 4;

    // Começa uma ronda do zero: esvazia as listas, completa e anuncia (a missão
    // no modo acolhedor anuncia a meta dela no lugar: `anunciar` false).
    void iniciar_onda(int num_onda, int px, int py, int meta_ronda, int limite_simultaneo, bool anunciar = true);
    // "Ronda {num_onda} iniciada. Elimine {meta_ronda} patos para avançar."
    std::string anuncio_onda(int num_onda) const;
    // Completa a lista até o menor entre o limite e os abates que faltam.
    void reforcar_onda(int num_onda, int px, int py);
    // Cria e põe o chefe, a menos que já haja um na lista.
    void criar_chefe(int x, int y, int vida = VIDA_CHEFE_PADRAO);
    // Um tiro do jogador: o primeiro pato vivo, na ordem da lista, a até 2.0.
    // Devolve os pontos do abate, ou 0.
    int atirar(int px, int py);
    // O apito: enraivece e atordoa todos os vivos e puxa os não-chefes um passo.
    void atrair_patos(int px, int py);
    // Uma atualização de todos os patos e ovos; devolve os eventos na ordem.
    std::vector<EventoPato> atualizar_todos(int px, int py);
};

// Passos internos das rondas, expostos para os testes.
namespace patos {
// Sorteia uma posição a mais de 15 do jogador (ou (90, 90)) e cria o pato lá.
Pato _criar_pato_distante(const std::string& tipo, int num_onda, int px, int py);
// Sorteio ponderado do tipo de um novo pato.
std::string _sortear_tipo();
}  // namespace patos
