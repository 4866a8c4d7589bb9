/*
 * Turns one key press into one action on the open match. tratar_tecla_partida bundles the match,
 * its state and the screen into a PartidaAberta, and the table picks the handler that receives it.
 * Handlers act through those references, so their changes outlive the call. The same table feeds
 * ajuda_partida, which keeps the spoken help in step with the real keys.
 */
#include "match/teclas_partida.h"

#include "core/fala.h"
#include "core/geometria.h"
#include "core/som.h"
#include "core/teclas_tela.h"
#include "match/eventos_jogo.h"
#include "match/partida.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <SDL_keyboard.h>

#include <algorithm>

namespace {
// A partida aberta, como as teclas a veem.
struct PartidaAberta {
    // The first three members are borrowed from the caller, so this object must not outlive the
    // call that built it.
    Partida& partida;
    EstadoPartida& p;
    Tela& tela;
    // Empty means the key decided nothing about the outcome; only pegar fills it.
    std::optional<ResultadoPartida> resultado;
};
using Linha = LinhaTecla<PartidaAberta>;

// Each key here also needs a step in passo_da_tecla: one without it would reach andar and do
// nothing, without even the wall sound.
const std::vector<Atalho> ANDAR = {{SDLK_LEFT}, {SDLK_a}, {SDLK_RIGHT}, {SDLK_d},
                                   {SDLK_UP},   {SDLK_w}, {SDLK_DOWN},  {SDLK_s}};

Resposta andar(PartidaAberta& a, const TeclaApertada& t) {
    if (std::optional<Passo> passo = passo_da_tecla(t.tecla)) {
        if (!a.partida.jogador.mover(passo->dx, passo->dy, a.partida.mapa)) jogo::_tocar_parede();
    }
    return Resposta::continuar;
}

Resposta atirar(PartidaAberta& a, const TeclaApertada&) {
    a.partida.jogador.atirar(a.partida.patos, a.partida.mapa, a.partida.relogio.agora_ms());
    return Resposta::continuar;
}

Resposta localizar(PartidaAberta& a, const TeclaApertada&) {
    jogo::_relatar_alvo(a.partida, a.p);
    return Resposta::continuar;
}

// Devolve vitoria quando a coleta cumpre a meta da missão.
Resposta pegar(PartidaAberta& a, const TeclaApertada&) {
    EstadoPartida& p = a.p;
    Jogador& jogador = a.partida.jogador;
    std::optional<std::string> item = jogador.pegar_item(a.partida.patos, a.partida.mapa);
    // The kit is tested before the mission, so picking one up never reaches
    // processar_coleta_missao.
    if (item && tipo_item(*item) == TipoItem::kit_medico) {
        // The cap holds the maximum: 2 of 3 becomes 3, while 3 of 3 stays 3 and is still
        // announced.
        jogador.vida = std::min(jogador.vida + 1, jogador.vida_max);
        falar("Vida restaurada para " + std::to_string(jogador.vida));
    } else if (p.e_missao) {
        // During a mission the count is processed even when nothing was picked up, with teve_item
        // false. An empty nome_item matches no item.
        bool teve_item = item && !p.nome_item.empty() && *item == p.nome_item;
        auto [coletados, completo] =
            processar_coleta_missao(true, teve_item, p.coletados, p.objetivo_coleta, p.nome_item);
        p.coletados = coletados;
        if (completo) {
            // The victory has to be stored here, because the Resposta returned below does not
            // reach the caller of tratar_tecla_partida.
            a.resultado = ResultadoPartida::vitoria;
            return Resposta::sair;
        }
    }
    return Resposta::continuar;
}

Resposta apitar(PartidaAberta& a, const TeclaApertada&) {
    a.partida.jogador.usar_apito(a.partida.patos);
    return Resposta::continuar;
}

Resposta entrar_na_cabana(PartidaAberta& a, const TeclaApertada&) {
    // Tested first, so during the boss fight interagir is not called at all.
    if (a.p.e_chefe) {
        falar("Kaspel trancou a loja! O Unicórnio está perto!");
    } else if (a.partida.jogador.interagir(a.partida.mapa) == Interacao::loja) {
        // The match music stops before the menu opens and is asked for again only once abrir_menu
        // returns.
        parar_musica();
        abrir_menu(a.tela, a.partida.jogador);
        jogo::_tocar_musica_partida();
    }
    return Resposta::continuar;
}

Resposta status(PartidaAberta& a, const TeclaApertada&) {
    jogo::_falar_status_partida(a.partida.jogador, a.p);
    return Resposta::continuar;
}

Resposta posicao(PartidaAberta& a, const TeclaApertada&) {
    const Jogador& jogador = a.partida.jogador;
    falar("Posição " + std::to_string(jogador.x) + ", " + std::to_string(jogador.y) + ", terreno " +
          jogo::_terreno_do_jogador(a.partida));
    return Resposta::continuar;
}

Resposta relogio(PartidaAberta& a, const TeclaApertada&) {
    a.p.tempo_ativo = !a.p.tempo_ativo;
    // Read after the flip, so the speech tells the new state.
    falar(a.p.tempo_ativo ? "Tempo correndo" : "Tempo parado");
    return Resposta::continuar;
}

Resposta enviar(PartidaAberta& a, const TeclaApertada&) {
    // Neither executando nor resultado is touched here, so sending the score does not by itself
    // end the match.
    gerenciar_fim_jogo(a.partida.jogador.pontos, a.p.onda, MotivoFim::manual);
    return Resposta::continuar;
}

// Escape deixa o quadro terminar: a partida acaba no teste seguinte.
Resposta encerrar(PartidaAberta& a, const TeclaApertada&) {
    a.p.executando = false;
    return Resposta::continuar;
}

const TabelaTeclas<PartidaAberta>& teclas() {
    // Built on the first call and then shared. It copies ANDAR, so teclas() must not run before
    // this file's constants are initialised.
    static const TabelaTeclas<PartidaAberta> tabela{
        ajuda::PARTIDA,
        {
            Linha{ANDAR, "Setas ou W, A, S, D", "andam", andar},
            Linha{{{SDLK_SPACE}, {SDLK_LCTRL}}, "Espaço ou Control esquerdo", "atira", atirar},
            Linha{{{SDLK_n}}, "N", "localiza o alvo mais próximo, com as casas de cada eixo", localizar},
            Linha{{{SDLK_g}}, "G", "pega um item ou um ovo por perto", pegar},
            Linha{{{SDLK_h}}, "H", "usa um apito", apitar},
            Linha{{{SDLK_RETURN, KMOD_SHIFT}},
                  "Shift mais Enter",
                  "fala com um personagem ou entra na cabana",
                  entrar_na_cabana},
            Linha{{{SDLK_TAB}, {SDLK_F2}}, "Tab ou F2", "fala o status", status},
            Linha{{{SDLK_c}}, "C", "fala a posição e o terreno", posicao},
            Linha{{{SDLK_t, KMOD_CTRL}}, "Control mais T", "para ou solta o relógio", relogio},
            Linha{{{SDLK_SLASH}, {SDLK_KP_DIVIDE}}, "Barra", "envia a pontuação ao ranking", enviar},
            Linha{{{SDLK_ESCAPE}}, "Escape", "encerra a partida", encerrar},
            linha_f1<PartidaAberta>(),
        }};
    return tabela;
}
}  // namespace

std::optional<ResultadoPartida> tratar_tecla_partida(Partida& partida, EstadoPartida& p, SDL_Keycode tecla,
                                                     Tela& tela) {
    PartidaAberta aberta{partida, p, tela, std::nullopt};
    // O modificador vem do estado do teclado na hora em que a tecla é tratada.
    despachar_tecla(teclas(), aberta, tecla, static_cast<Uint16>(SDL_GetModState()));
    return aberta.resultado;
}

AjudaTela ajuda_partida() { return ajuda_da_tabela(teclas()); }
