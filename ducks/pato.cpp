/*
 * Holds the rules for a single duck, the boss and the eggs, which the manager applies on every
 * update. A duck's movement takes the first case that fits: stunned, hunting, sentinel seeing the
 * player, or wandering. These functions change only the objects they receive and return events,
 * leaving the duck list to the caller.
 */
#include "ducks/pato.h"

#include "core/aleatorio.h"
#include "core/fala.h"
#include "core/som.h"

#include <algorithm>

const TabelaPensamentos PENSAMENTOS_PATOS = {
    {"kamikaze", {"Pela glória das penas!", "Alvo humano detectado!"}},
    {"normal", {"A era dos humanos acabou.", "Logo, o Acre será todo quack."}},
    {"sentinela", {"Vigilância constante.", "O radar de penas está ativo."}},
    {"lider", {"Eu serei o imperador!", "Espalhem os ovos da nova era!"}},
    {"Unicórnio Corrompido", {"EU SOU O PESADELO DE 2026!", "A LAGOA É MEU REINO!"}},
};

namespace {
// Without 0, a new duck always sets off diagonally. The later draws allow 0, so a duck may move
// along one axis or stand still.
const std::vector<int> DIRECOES_INICIAIS = {-1, 1};
const std::vector<int> DIRECOES = {-1, 0, 1};

}  // namespace

int velocidade_do_tipo(const std::string& tipo) {
    if (tipo == "kamikaze") return 20;
    if (tipo == "sentinela") return 40;
    if (tipo == "lider") return 15;
    return 30;
}

Pato::Pato(std::string tipo_, int num_onda) : tipo(std::move(tipo_)) {
    // A ordem dos sorteios faz parte da reprodutibilidade por semente.
    x = uniforme(0, ULTIMA_CASA);
    y = uniforme(0, ULTIMA_CASA);
    // Rounds 1 to 4 give 1 life, round 5 gives 2 and round 10 gives 3.
    vida = 1 + num_onda / 5;
    direcao_x = escolha_uniforme(DIRECOES_INICIAIS);
    direcao_y = escolha_uniforme(DIRECOES_INICIAIS);
    // Reads the member, because the parameter tipo_ has already been moved from.
    velocidade_base = velocidade_do_tipo(tipo);
    velocidade = velocidade_base;
}

bool em_caca(const Pato& pato) { return pato.tipo == "kamikaze" || pato.raiva || pato.e_chefe; }

std::optional<EventoPato> processar_movimento(Pato& pato, int px, int py) {
    // A stunned duck does nothing else: its step timer is frozen, and it neither hurts the player
    // nor raises an alert.
    if (pato.timer_atordoado > 0) {
        pato.timer_atordoado -= 1;
        return std::nullopt;
    }

    // Distância e pan medidos antes de qualquer passo desta atualização.
    double d = distancia(pato.x, pato.y, px, py);
    double p = std::clamp(posicao_pan(pato.x, px), 0.0, 1024.0);

    if (em_caca(pato)) {
        pato.timer_ia += 1;
        if (pato.timer_ia >= pato.velocidade) {
            pato.timer_ia = 0;
            pato.x += passo_para(pato.x, px);
            pato.y += passo_para(pato.y, py);
        }
        // Since d predates the step, a duck that has just reached the player does damage from the
        // next update on, and again on each update it stays there, whatever its timer says.
        if (d < 1.0) return EventoPato::dano_jogador;
        return std::nullopt;
    }

    // Returning here leaves the timer alone, so the sentinel stands still and repeats the alert
    // while the player remains near.
    if (pato.tipo == "sentinela" && d < 4) {
        tocar_com_pan("pato_quack", p);
        return EventoPato::alerta_sentinela;
    }

    pato.timer_ia += 1;
    if (pato.timer_ia >= pato.velocidade) {
        pato.timer_ia = 0;
        if (com_probabilidade(0.2)) {
            pato.direcao_x = escolha_uniforme(DIRECOES);
            pato.direcao_y = escolha_uniforme(DIRECOES);
        }
        int nx = pato.x + pato.direcao_x;
        int ny = pato.y + pato.direcao_y;
        if (dentro_da_grade(nx, ny)) {
            pato.x = nx;
            pato.y = ny;
        } else {
            // The duck loses this step and both axes turn, even if only one left the grid: (-1, 1)
            // becomes (1, -1).
            pato.direcao_x = -pato.direcao_x;
            pato.direcao_y = -pato.direcao_y;
        }
    }
    return std::nullopt;
}

void configurar_chefe(Pato& chefe, int vida) {
    // This name must equal the key in PENSAMENTOS_PATOS for the boss's lines to be found.
    chefe.tipo = "Unicórnio Corrompido";
    chefe.vida = vida;
    chefe.e_chefe = true;
    chefe.velocidade_base = 20;
    chefe.velocidade = 20;
    tocar_com_pan("uni_grito", 512);
    falar("ALERTA MÁXIMO! O Unicórnio Corrompido emergiu!");
}

std::optional<EventoPato> acoes_chefe(const Pato& chefe, int px) {
    if (com_probabilidade(0.015)) {
        tocar_com_pan("uni_chamada", posicao_pan(chefe.x, px));
        return EventoPato::chamar_kamikaze;
    }
    return std::nullopt;
}

std::vector<EventoPato> atualizar_ovos(std::vector<Ovo>& ovos, int px, int py) {
    std::vector<EventoPato> eventos;
    // Remoção durante a passada: compacta no lugar, mantendo a ordem.
    std::size_t destino = 0;
    for (std::size_t i = 0; i < ovos.size(); ++i) {
        Ovo& ovo = ovos[i];
        ovo.timer -= 1;
        // Tested before expiry, so an egg can still be collected on its very last update.
        if (distancia(ovo.x, ovo.y, px, py) < 1.5 && ovo.tipo == "ouro") {
            eventos.push_back(EventoPato::pontos_ovo);
            continue;
        }
        if (ovo.timer <= 0) continue;
        // With three eggs and the second absorbed, the third moves to index 1 and destino ends at
        // 2. The test avoids moving an egg onto itself.
        if (destino != i) ovos[destino] = std::move(ovo);
        ++destino;
    }
    // Cuts off the leftover slots at the end, whose eggs were moved forward or dropped.
    ovos.resize(destino);
    return eventos;
}
