#include "match/eventos_jogo.h"

#include "core/aleatorio.h"
#include "core/fala.h"
#include "core/tempo.h"
#include "online/ranking.h"

namespace {
// O item cai sempre na célula do jogador, trocando o que houver lá.
void largar_item(Mapa& mapa, const Player& jogador, const std::string& item) {
    if (Celula* c = celula(mapa, jogador.x, jogador.y)) c->item = item;
}
}  // namespace

bool tratar_eventos_game(const std::vector<std::string>& eventos, Player& jogador, bool is_missao,
                         const std::optional<ParamsMissao>& params_missao, Mapa& mapa) {
    // Sem nome de item não há o que largar; o sorteio acontece igual.
    const std::string nome_item = params_missao ? params_missao->nome_item.value_or("") : "";
    const bool cura_ativa = params_missao && params_missao->cura_ativa;
    bool vivo = true;
    for (const std::string& evento : eventos) {
        if (evento == "dano_jogador") {
            if (jogador.levar_dano(1)) vivo = false;
        } else if (evento == "boss_derrotado") {
            if (!is_missao || nome_item.empty()) continue;
            largar_item(mapa, jogador, nome_item);
            falar("O Unicórnio foi neutralizado! Colete o " + nome_item + " aos seus pés!");
        } else if (evento == "pontos_ovo") {
            jogador.pontos += 200;
            falar("Ovo de ouro absorvido. Mais duzentos pontos.");
        } else if (evento == "pato_morto") {
            if (!is_missao) continue;
            if (real_uniforme() < 0.35 && !nome_item.empty()) {
                largar_item(mapa, jogador, nome_item);
                falar(nome_item + " detectado no solo!");
            }
            if (cura_ativa && real_uniforme() < 0.2) {
                largar_item(mapa, jogador, ITEM_KIT_MEDICO);
                falar("Suprimento médico dropado!");
            }
        }
    }
    return vivo;
}

std::pair<int, bool> processar_coleta_missao(bool is_missao, bool teve_item, int coletados, int objetivo,
                                             const std::string& nome_item) {
    if (!is_missao || !teve_item) return {coletados, false};
    coletados += 1;
    falar(nome_item + " coletado! " + std::to_string(coletados) + " de " + std::to_string(objetivo) + ".");
    return {coletados, coletados >= objetivo};
}

void gerenciar_fim_jogo(int pontos, int onda, const std::string& motivo) {
    const std::string p = std::to_string(pontos);
    const std::string o = std::to_string(onda);
    // Os resultados, no modo acolhedor, esperam na fila o que se ouve agora.
    if (motivo == "tempo") {
        falar_resultado("O tempo acabou! Pontuação final: " + p + " pontos na onda " + o + ".");
    } else if (motivo == "morte") {
        falar_resultado("Você foi derrotado! Pontuação final: " + p + " pontos na onda " + o + ".");
    } else if (motivo == "manual") {
        falar("Sincronizando ranking manual. " + p + " pontos.");
    } else if (motivo == "onda_limpa") {
        falar_resultado("Onda " + o + " concluída. Pontuação atual: " + p + ".");
    }
    // Pausa bloqueante: nem desenho nem teclas; o tempo dela entra no próximo passo.
    esperar_ms(1000);
    enviar(pontos, onda);
}
