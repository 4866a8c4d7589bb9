/*
 * Turns what happened in a match into changes to the player and the map, each told to the player
 * by speech. Duck events act directly on the match passed in, while death and a reached mission
 * goal go back as return values, so stopping the match is left to the caller. The closing step
 * runs in a fixed order: announce the reason, block for a second, then send the score to the
 * ranking.
 */
#include "match/eventos_jogo.h"

#include "core/aleatorio.h"
#include "core/fala.h"
#include "core/tempo.h"
#include "online/ranking.h"

namespace {
// O item cai sempre na célula do jogador, trocando o que houver lá.
void largar_item(Mapa& mapa, const Jogador& jogador, const std::string& item) {
    if (Celula* c = celula(mapa, jogador.x, jogador.y)) c->item = item;
}
}  // namespace

bool tratar_eventos_partida(const std::vector<EventoPato>& eventos, Partida& partida, bool e_missao,
                            const std::optional<ParamsMissao>& params_missao) {
    Jogador& jogador = partida.jogador;
    Mapa& mapa = partida.mapa;
    // Sem nome de item não há o que largar; o sorteio acontece igual.
    const std::string nome_item = params_missao ? params_missao->nome_item.value_or("") : "";
    const bool cura_ativa = params_missao && params_missao->cura_ativa;
    bool vivo = true;
    for (const EventoPato evento : eventos) {
        if (evento == EventoPato::dano_jogador) {
            // Death is only noted here: the loop goes on, so an egg later in the same list still
            // adds its points.
            if (jogador.levar_dano(partida.relogio.agora_ms(), 1)) vivo = false;
        } else if (evento == EventoPato::chefe_derrotado) {
            if (!e_missao || nome_item.empty()) continue;
            largar_item(mapa, jogador, nome_item);
            falar("O Unicórnio foi neutralizado! Colete o " + nome_item + " aos seus pés!");
        } else if (evento == EventoPato::pontos_ovo) {
            jogador.pontos += 200;
            falar("Ovo de ouro absorvido. Mais duzentos pontos.");
        } else if (evento == EventoPato::pato_morto) {
            if (!e_missao) continue;
            if (real_uniforme() < 0.35 && !nome_item.empty()) {
                largar_item(mapa, jogador, nome_item);
                falar(nome_item + " detectado no solo!");
            }
            // A second, independent draw: when both succeed, the kit replaces the mission item
            // just dropped in that cell, about 7% of kills (0.35 × 0.2).
            if (cura_ativa && real_uniforme() < 0.2) {
                largar_item(mapa, jogador, ITEM_KIT_MEDICO);
                falar("Suprimento médico dropado!");
            }
        }
    }
    return vivo;
}

std::pair<int, bool> processar_coleta_missao(bool e_missao, bool teve_item, int coletados, int objetivo,
                                             const std::string& nome_item) {
    if (!e_missao || !teve_item) return {coletados, false};
    // The count is a copy, so the caller must store the returned one: 4 with objetivo 5 gives {5,
    // true}.
    coletados += 1;
    falar(nome_item + " coletado! " + std::to_string(coletados) + " de " + std::to_string(objetivo) + ".");
    return {coletados, coletados >= objetivo};
}

void gerenciar_fim_jogo(int pontos, int onda, MotivoFim motivo) {
    const std::string p = std::to_string(pontos);
    const std::string o = std::to_string(onda);
    // Os resultados, no modo acolhedor, esperam na fila o que se ouve agora.
    switch (motivo) {
        case MotivoFim::tempo:
            falar_resultado("O tempo acabou! Pontuação final: " + p + " pontos na onda " + o + ".");
            break;
        case MotivoFim::morte:
            falar_resultado("Você foi derrotado! Pontuação final: " + p + " pontos na onda " + o + ".");
            break;
        case MotivoFim::manual:
            falar("Sincronizando ranking manual. " + p + " pontos.");
            break;
        case MotivoFim::onda_limpa:
            falar_resultado("Onda " + o + " concluída. Pontuação atual: " + p + ".");
            break;
    }
    // Pausa bloqueante: nem desenho nem teclas; o tempo dela entra no próximo passo.
    esperar_ms(1000);
    // Reached for every motivo, so one match can send its score several times, once per cleared
    // round or manual request.
    enviar(pontos, onda);
}
