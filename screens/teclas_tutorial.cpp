/*
 * Turns key presses in the tutorial into game actions and moves the lesson forward. A key event
 * goes through the table to a handler, which acts on the Partida held by reference in
 * TutorialAberto and calls avancar when the action fits the current step. Actions work outside
 * their own step too, but don't advance it then. The help is built from the same table, so a key
 * changed there changes in both.
 */
#include "screens/teclas_tutorial.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/geometria.h"
#include "core/teclas_tela.h"
#include "match/partida.h"
#include "screens/tutorial.h"
#include "screens/ui_utils.h"

#include <optional>

namespace {
using Linha = LinhaTecla<TutorialAberto>;

const std::vector<Atalho> ANDAR = {{SDLK_LEFT}, {SDLK_a}, {SDLK_RIGHT}, {SDLK_d},
                                   {SDLK_UP},   {SDLK_w}, {SDLK_DOWN},  {SDLK_s}};

Resposta andar(TutorialAberto& t, const TeclaApertada& tecla) {
    if (std::optional<Passo> p = passo_da_tecla(tecla.tecla)) {
        Jogador& jogador = t.partida.jogador;
        int antes_x = jogador.x, antes_y = jogador.y;
        jogador.mover(p->dx, p->dy, t.partida.mapa);
        // Only a real change of position counts, so a blocked move adds nothing. The increment
        // comes last in the test, so it runs only in step 1: the second move takes movimentos from
        // 1 to 2 and opens step 2.
        if (t.passo == 1 && (jogador.x != antes_x || jogador.y != antes_y) && ++t.movimentos >= 2) t.avancar();
    }
    return Resposta::continuar;
}

Resposta localizar(TutorialAberto& t, const TeclaApertada&) {
    falar(relatorio_alvo_treino(t.partida));
    if (t.passo == 2) t.avancar();
    return Resposta::continuar;
}

Resposta atirar(TutorialAberto& t, const TeclaApertada&) {
    Jogador& jogador = t.partida.jogador;
    jogador.atirar(t.partida.patos, t.partida.mapa, t.partida.relogio.agora_ms());
    // O treino não aplica dano, pontos de ovo nem drops.
    (void)t.partida.patos.atualizar_todos(jogador.x, jogador.y);
    // The shot itself completes the step, whether or not it hits.
    if (t.passo == 3) t.avancar();
    return Resposta::continuar;
}

Resposta pegar(TutorialAberto& t, const TeclaApertada&) {
    // The pick-up stands left of the && so that it is tried in every step.
    if (t.partida.jogador.pegar_item(t.partida.patos, t.partida.mapa) && t.passo == 4) t.avancar();
    return Resposta::continuar;
}

Resposta apitar(TutorialAberto& t, const TeclaApertada&) {
    if (t.partida.jogador.usar_apito(t.partida.patos) && t.passo == 5) t.avancar();
    return Resposta::continuar;
}

Resposta status(TutorialAberto& t, const TeclaApertada&) {
    t.partida.jogador.falar_status();
    // Before step 6 the key only speaks the status. In step 6 the flag is set before salvar, so
    // that the save includes it.
    if (t.passo != 6) return Resposta::continuar;
    config.definir("tutorial_concluido", true);
    salvar();
    falar_resultado("Tutorial concluído com sucesso. Você já pode jogar.");
    return Resposta::sair;
}

Resposta repetir(TutorialAberto& t, const TeclaApertada&) {
    // Steps count from 1 and the array from 0: step 6 reads index 5.
    falar(PASSOS_TUTORIAL[static_cast<std::size_t>(t.passo - 1)].fala);
    return Resposta::continuar;
}

Resposta sair(TutorialAberto&, const TeclaApertada&) {
    falar_resultado("Saindo do tutorial.");
    return Resposta::sair;
}

const TabelaTeclas<TutorialAberto>& teclas() {
    static const TabelaTeclas<TutorialAberto> tabela{
        ajuda::TUTORIAL,
        {
            Linha{ANDAR, "Setas ou W, A, S, D", "andam", andar},
            Linha{{{SDLK_n}}, "N", "localiza o pato de treino", localizar},
            Linha{{{SDLK_SPACE}, {SDLK_LCTRL}}, "Espaço ou Control esquerdo", "atira", atirar},
            Linha{{{SDLK_g}}, "G", "pega o item de treino", pegar},
            Linha{{{SDLK_h}}, "H", "usa o apito", apitar},
            Linha{{{SDLK_TAB}, {SDLK_F2}}, "Tab ou F2", "fala o status", status},
            Linha{{{SDLK_RETURN}}, "Enter", "repete a instrução", repetir},
            Linha{{{SDLK_ESCAPE}}, "Escape", "volta ao menu principal", sair},
            linha_f1<TutorialAberto>(),
        }};
    return tabela;
}
}  // namespace

Resposta tratar_tecla_tutorial(TutorialAberto& tutorial, const SDL_KeyboardEvent& tecla) {
    return despachar_tecla(teclas(), tutorial, tecla.keysym.sym, tecla.keysym.mod);
}

AjudaTela ajuda_tutorial() { return ajuda_da_tabela(teclas()); }
