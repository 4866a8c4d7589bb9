/*
 * Turns a player's steps, shots, pickups, whistle calls and hits into changes on one Jogador,
 * announcing most of them by sound or speech. The equipped item sets the ceilings, shield, alert
 * distance and point multiplier that the other methods read, so it is applied at creation and
 * again before a match. atirar stores the caller's agora_ms and atualizar compares later instants
 * with it to end the reload and the combo, so both need the same clock. The whistle count belongs
 * to config; the field is a copy.
 */
#include "player/player.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/geometria.h"
#include "core/som.h"

#include <algorithm>

namespace {
// Empty until carregar_som_apito runs; usar_apito tests it, so a whistle still works without its
// sound.
Som g_apito_snd;

constexpr uint32_t DURACAO_RECARGA_MS = 1500;
constexpr uint32_t JANELA_COMBO_MS = 3000;

int ler_apitos() { return static_cast<int>(config.ler_int("apito", 0)); }
}  // namespace

// The maximums are rebuilt from the bases 5 and 6, so repeated calls don't stack bonuses: a
// bonus_vida of 2 gives 7 each time. The shield is likewise replaced, not added to.
void Jogador::aplicar_item_exclusivo() {
    mod_exclusivo = modificadores_equipados(config);
    vida_max = 5 + mod_exclusivo.bonus_vida;
    municao_max = 6 + mod_exclusivo.bonus_municao;
    escudo_exclusivo = mod_exclusivo.escudo_inicial;
    // A lower maximum trims the current value, but a higher one doesn't fill it;
    // preparar_nova_partida does that.
    vida = std::min(vida, vida_max);
    municao = std::min(municao, municao_max);
}

void Jogador::preparar_nova_partida() {
    // Must come before the refill below, which copies the maximums computed here.
    aplicar_item_exclusivo();
    timer_golpe.reset();
    vida = vida_max;
    municao = municao_max;
}

bool Jogador::mover(int dx, int dy, Mapa& mapa) {
    int nx = x + dx;
    int ny = y + dy;
    if (!pode_mover(mapa, nx, ny)) return false;
    x = nx;
    y = ny;
    tocar_passo(mapa, x, y);
    return true;
}

std::optional<Interacao> Jogador::interagir(Mapa& mapa) {
    // The :: picks the free function; without it the name would resolve to this method.
    std::optional<Interacao> resultado = ::interagir(mapa, x, y);
    if (resultado == Interacao::loja) quantidade_apitos = ler_apitos();
    return resultado;
}

int Jogador::atirar(GerenciadorPatos& gerenciador_patos, Mapa& mapa, uint32_t agora_ms) {
    if (recarregando) {
        falar("Recarregando...");
        return 0;
    }
    // A miss costs a bullet too; the call refused during a reload does not.
    municao -= 1;
    tocar_do_banco("tiro");

    int pontos_brutos = gerenciador_patos.atirar(x, y);
    if (pontos_brutos > 0) {
        combo += 1;
        timer_combo = agora_ms;
        // Em double e nesta ordem: o 31º abate seguido de 30 pontos soma 122.
        double fator = 1 + combo * 0.1;
        // The combo already counts this kill, so the first one is worth 10% more: 30 raw points at
        // multiplier 1.0 add 33. The return value stays raw.
        fator = fator * mod_exclusivo.multiplicador_pontos;
        pontos += static_cast<int>(pontos_brutos * fator);
        if (combo > 1) falar("Combo " + std::to_string(combo) + "!");
    } else {
        combo = 0;
        quebrar_obstaculo(mapa, x, y);
    }

    // The last bullet starts the reload at once, without waiting for another shot.
    if (municao <= 0) iniciar_recarga(agora_ms);
    return pontos_brutos;
}

void Jogador::iniciar_recarga(uint32_t agora_ms) {
    if (recarregando) return;
    recarregando = true;
    timer_recarga = agora_ms;
    tocar_do_banco("recarregar");
    falar("Recarregando");
}

void Jogador::atualizar(uint32_t agora_ms) {
    // Subtração sem sinal: continua certa quando o contador dá a volta.
    if (recarregando && agora_ms - timer_recarga > DURACAO_RECARGA_MS) {
        municao = municao_max;
        recarregando = false;
        falar(std::to_string(municao) + " balas prontas");
    }
    // The comparison is strict: after a kill at 1000, the combo survives a call at 4000 and ends
    // at 4001.
    if (combo > 0 && agora_ms - timer_combo > JANELA_COMBO_MS) combo = 0;
}

bool Jogador::usar_apito(GerenciadorPatos& gerenciador_patos) {
    quantidade_apitos = ler_apitos();
    if (quantidade_apitos <= 0) {
        falar("Sem apitos.");
        return false;
    }
    quantidade_apitos -= 1;
    config.definir("apito", quantidade_apitos);
    if (g_apito_snd) tocar(g_apito_snd);
    falar("Você usou o apito!");
    gerenciador_patos.atrair_patos(x, y);
    salvar();
    return true;
}

std::optional<std::string> Jogador::pegar_item(GerenciadorPatos& gerenciador_patos, Mapa& mapa) {
    std::optional<std::string> item = coletar_item_proximo(mapa, x, y, 2);

    bool pegou_ovo = false;
    auto& ovos = gerenciador_patos.ovos;
    for (auto it = ovos.begin(); it != ovos.end(); ++it) {
        if (distancia(it->x, it->y, x, y) < 1.5) {
            // erase invalidates the iterator, so the loop must break; one call takes at most one
            // egg.
            ovos.erase(it);
            pegou_ovo = true;
            pontos += 200;
            tocar_do_banco("item");
            falar("Ovo de ouro coletado! Mais duzentos pontos.");
            break;
        }
    }

    if (item) {
        if (tipo_item(*item) == TipoItem::treino) {
            if (vida < vida_max) vida += 1;
            falar("Vida recuperada!");
        } else {
            falar("Você pegou " + *item);
        }
    }

    if (!item && !pegou_ovo) {
        tocar_bip_item(mapa, x, y, 6);
        falar("Nada para coletar aqui. Procure o bip do item por perto.");
    }
    // Also empty when only an egg was taken, so the result alone doesn't mean that nothing was
    // collected.
    return item;
}

bool Jogador::levar_dano(uint32_t agora_ms, int quantidade) {
    if (modo_acolhedor()) {
        // Subtração sem sinal, como na recarga e no combo.
        if (timer_golpe && agora_ms - *timer_golpe < GRACA_APOS_GOLPE_MS) return vida <= 0;
        // Set before the shield is checked, so an absorbed hit opens the grace period as well.
        timer_golpe = agora_ms;
    }
    if (escudo_exclusivo > 0) {
        // One charge absorbs the whole hit, whatever quantidade is, and the combo survives.
        escudo_exclusivo -= 1;
        falar_secundaria("Escudo exclusivo absorveu o dano.");
        return false;
    }
    vida -= quantidade;
    combo = 0;
    tocar_do_banco("dano");
    // Modo acolhedor: espera o aviso de pato perto acabar, em vez de cortá-lo.
    falar_secundaria("Atenção, vida em " + std::to_string(vida));
    return vida <= 0;
}

void Jogador::verificar_proximidade(const std::vector<Pato>& lista_patos) {
    double menor = 999;
    const Pato* mais_proximo = nullptr;
    for (const Pato& pato : lista_patos) {
        double d = distancia(pato.x, pato.y, x, y);
        if (d < menor) {
            menor = d;
            mais_proximo = &pato;
        }
    }
    double alerta = mod_exclusivo.distancia_alerta;
    // Warns on crossing the limit, not while inside it: with alert 3, going from 3.5 to 2.8
    // speaks, then 2.0 is silent until the nearest duck is again at 3 or more. An empty list
    // stores 999 and rearms the warning.
    if (mais_proximo && menor < alerta && distancia_pato_proximo >= alerta) {
        falar_secundaria("Cuidado, pato " + mais_proximo->tipo + " colado!");
    }
    distancia_pato_proximo = menor;
}

void Jogador::falar_status() const { falar(texto_status()); }

std::string Jogador::texto_status() const {
    const std::string id = config.ler_texto("skin_pato_equipada", "padrao");
    // Modo acolhedor: pelo nome, como a loja do clube diz.
    const std::string item = modo_acolhedor() ? nome_do_item_exclusivo(id) : id;
    return "Vida " + std::to_string(vida) + ". Munição " + std::to_string(municao) + ". Pontos " +
           std::to_string(pontos) + ". Você tem " + std::to_string(quantidade_apitos) +
           " apitos. Item exclusivo equipado " + item + ".";
}

Jogador criar_jogador() {
    Jogador p;
    p.quantidade_apitos = ler_apitos();
    p.aplicar_item_exclusivo();
    return p;
}

void carregar_som_apito() { g_apito_snd = carregar_som("apito.wav", PASTA_SONS_JOGO(), 1.0); }

void descarregar_som_apito() { g_apito_snd.reset(); }
