/*
 * Runs a six-step lesson on a prepared map. iniciar_tutorial sets up the map, the player and two
 * ducks, speaks the opening and gives the screen loop its drawing and key callbacks. These share
 * passo and movimentos, locals of that function which the handlers reach by reference through
 * TutorialAberto. A key is looked up in the table, and its handler acts on the Partida and calls
 * avancar when the action fits the current step. The sixth step records completion and leaves the
 * loop.
 */
#include "screens/tutorial.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/geometria.h"
#include "core/cores.h"
#include "core/teclas_tela.h"
#include "ducks/gerenciador_patos.h"
#include "player/player.h"
#include "screens/ui_utils.h"
#include "world/mapa.h"

#include <SDL.h>

#include <cmath>

const std::array<PassoTutorial, 6> PASSOS_TUTORIAL = {{
    {"Movimento",
     "Tutorial. Passo 1. Mova-se pelo mapa usando as setas ou W A S D. Ouça os passos reais do jogo. Dê pelo menos "
     "dois passos."},
    {"Localizar alvo", "Passo 2. Pressione N para localizar o pato de treino no mapa."},
    {"Atirar",
     "Passo 3. Aproxime-se do pato e pressione espaço ou control esquerdo para atirar usando o som real do jogo."},
    {"Coletar item", "Passo 4. Há um item de treino no chão. Vá até ele e pressione G para coletar."},
    {"Usar apito", "Passo 5. Pressione H para usar um apito e atrair os patos do treino."},
    {"Ouvir status", "Passo 6. Pressione Tab ou F2 para ouvir seu status completo."},
}};

namespace {
using namespace cores::tutorial;
// Patos de treino nunca chegam a dar um passo.
constexpr int VELOCIDADE_PARADA = 999999;

void desenhar(const Tela& tela, const Partida& partida, int passo) {
    const Celula* c = celula(partida.mapa, partida.jogador.x, partida.jogador.y);
    // The lookup may give no cell, and the terrain then falls back to grass instead of reading
    // through a null pointer.
    desenhar_terreno_e_marcador(tela, c ? c->tipo : "grama");
    desenhar_texto_centrado(tela, "MODO TUTORIAL", fonte("Arial", 34, true), COR_TITULO, 90);
    TTF_Font* f24 = fonte("Arial", 24);
    desenhar_texto_centrado(tela, PASSOS_TUTORIAL[static_cast<std::size_t>(passo - 1)].titulo, f24, BRANCO, 160);
    desenhar_texto_centrado(tela, "Enter repete. Escape volta.", f24, COR_RODAPE, ALTURA_TELA - 70);
}

// Both speeds get the same huge value, so the duck stays slow even if its current speed is reset
// to the base one.
Pato pato_de_treino(const std::string& tipo, int x, int y) {
    Pato p(tipo, 1);
    p.x = x;
    p.y = y;
    p.vida = 1;
    p.velocidade = VELOCIDADE_PARADA;
    p.velocidade_base = VELOCIDADE_PARADA;
    return p;
}
}  // namespace

// Order matters here: the map is generated first, then a patch of it is cleared, and only then do
// the item and the ducks go in. It overwrites the player's position, points and whistles and the
// duck list of the Partida it is given.
void preparar_mapa_treino(Partida& partida) {
    Mapa& mapa = partida.mapa;
    Jogador& jogador = partida.jogador;
    GerenciadorPatos& gerenciador = partida.patos;
    gerar_mapa_expandido(mapa, "normal");
    jogador.preparar_nova_partida();
    jogador.x = 50;
    jogador.y = 50;
    jogador.pontos = 0;
    // Substitui o estoque de apitos; vai para o arquivo no próximo salvar.
    jogador.quantidade_apitos = 1;
    config.definir("apito", 1);
    // Clears 13 by 13 cells, 6 to each side of the player at (50, 50), so that no obstacle or
    // stray item gets in the way of the first steps.
    for (int x = 44; x <= 56; ++x) {
        for (int y = 44; y <= 56; ++y) {
            if (Celula* c = celula(mapa, x, y)) {
                c->tipo = "grama";
                c->obstaculo.reset();
                c->item.reset();
            }
        }
    }
    // Has to come after the clearing loop, which would wipe it. The item lies two cells from the
    // start, along x.
    if (Celula* c = celula(mapa, 52, 50)) c->item = ITEM_TREINO;
    // Os contadores do gerenciador ficam como estavam.
    gerenciador.lista.clear();
    gerenciador.ovos.clear();
    // This duck must stay first in the list, since relatorio_alvo_treino reports the front one.
    gerenciador.lista.push_back(pato_de_treino("normal", 55, 50));
    gerenciador.lista.push_back(pato_de_treino("sentinela", 57, 52));
}

// Differences are duck minus player, so the direction goes from the player to the duck: at the
// start (55 - 50, 50 - 50) gives (5, 0). Gentle mode leaves out the distance and says instead when
// the duck is within range.
std::string relatorio_alvo_treino(const Partida& partida) {
    const Jogador& jogador = partida.jogador;
    const GerenciadorPatos& gerenciador = partida.patos;
    if (gerenciador.lista.empty()) return "Nenhum pato ativo no treino.";
    const Pato& p = gerenciador.lista.front();
    if (modo_acolhedor()) {
        return "Pato de treino: " + direcao_por_eixo(p.x - jogador.x, p.y - jogador.y, true) +
               (ao_alcance_do_tiro(p, jogador.x, jogador.y) ? ", ao alcance." : ".");
    }
    // The cast drops the fraction, so a distance of 5.8 is spoken as 5.
    const int dist = static_cast<int>(distancia(p.x, p.y, jogador.x, jogador.y));
    const std::string dir = direcao_falada(p.x - jogador.x, p.y - jogador.y);
    return "Pato de treino a " + std::to_string(dist) + " metros, " + dir + ".";
}

// ---- As teclas do tutorial: a tabela que o tratador despacha e a ajuda mostra ----

namespace {
// O tutorial aberto, como as teclas o veem.
struct TutorialAberto {
    // References, not copies: what a handler changes is seen by the drawing callback and by the
    // next key.
    Partida& partida;
    int& passo;       // 1 a 6
    int& movimentos;  // passos dados no passo 1
    // Abre o passo seguinte e fala a instrução dele.
    std::function<void()> avancar;
};

using Linha = LinhaTecla<TutorialAberto>;

const std::vector<Atalho> TECLAS_ANDAR = {{SDLK_LEFT}, {SDLK_a}, {SDLK_RIGHT}, {SDLK_d},
                                   {SDLK_UP},   {SDLK_w}, {SDLK_DOWN},  {SDLK_s}};

Resposta andar(TutorialAberto& t, const TeclaApertada& tecla) {
    if (std::optional<Passo> p = passo_da_tecla(tecla.tecla)) {
        Jogador& jogador = t.partida.jogador;
        int antes_x = jogador.x, antes_y = jogador.y;
        jogador.mover(p->dx, p->dy, t.partida.mapa);
        // The position is compared before and after because a blocked move must not count. Two
        // moves that change it complete step 1; they need not be in the same direction.
        if (t.passo == 1 && (jogador.x != antes_x || jogador.y != antes_y) && ++t.movimentos >= 2) t.avancar();
    }
    return Resposta::continuar;
}

Resposta localizar(TutorialAberto& t, const TeclaApertada&) {
    falar(relatorio_alvo_treino(t.partida));
    // The report is spoken before avancar, so the answer to the key comes ahead of the next
    // instruction.
    if (t.passo == 2) t.avancar();
    return Resposta::continuar;
}

Resposta atirar(TutorialAberto& t, const TeclaApertada&) {
    Jogador& jogador = t.partida.jogador;
    // The clock's current time goes in with the shot.
    jogador.atirar(t.partida.patos, t.partida.mapa, t.partida.relogio.agora_ms());
    // O treino não aplica dano, pontos de ovo nem drops.
    (void)t.partida.patos.atualizar_todos(jogador.x, jogador.y);
    if (t.passo == 3) t.avancar();
    return Resposta::continuar;
}

Resposta pegar(TutorialAberto& t, const TeclaApertada&) {
    // The item is really collected even when the step is another one; step 4 advances only if the
    // pick-up succeeds.
    if (t.partida.jogador.pegar_item(t.partida.patos, t.partida.mapa) && t.passo == 4) t.avancar();
    return Resposta::continuar;
}

Resposta apitar(TutorialAberto& t, const TeclaApertada&) {
    // A whistle is used in whatever step the key is pressed, but only a successful use in step 5
    // advances.
    if (t.partida.jogador.usar_apito(t.partida.patos) && t.passo == 5) t.avancar();
    return Resposta::continuar;
}

Resposta status(TutorialAberto& t, const TeclaApertada&) {
    t.partida.jogador.falar_status();
    // Completion is recorded only here, so leaving earlier with Escape doesn't mark the tutorial
    // as done.
    if (t.passo != 6) return Resposta::continuar;
    config.definir("tutorial_concluido", true);
    salvar();
    falar_resultado("Tutorial concluído com sucesso. Você já pode jogar.");
    return Resposta::sair;
}

Resposta repetir(TutorialAberto& t, const TeclaApertada&) {
    // Repeats the current step without changing passo or movimentos.
    falar(PASSOS_TUTORIAL[static_cast<std::size_t>(t.passo - 1)].fala);
    return Resposta::continuar;
}

Resposta sair(TutorialAberto&, const TeclaApertada&) {
    falar_resultado("Saindo do tutorial.");
    return Resposta::sair;
}

const TabelaTeclas<TutorialAberto>& teclas_tutorial() {
    // Static, so the table is built once and the same rows serve each key press and the help.
    static const TabelaTeclas<TutorialAberto> tabela{
        ajuda::TUTORIAL,
        {
            Linha{TECLAS_ANDAR, "Setas ou W, A, S, D", "andam", andar},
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

AjudaTela ajuda_tutorial() { return ajuda_da_tabela(teclas_tutorial()); }

void iniciar_tutorial(Tela& tela, Relogio& relogio, Partida& partida) {
    preparar_mapa_treino(partida);
    int passo = 1;
    int movimentos = 0;
    // Modo acolhedor: o passo novo espera na fila a resposta da ação que o abriu.
    auto avancar = [&passo] {
        // Needs no upper bound: the handlers call this in steps 1 to 5 only, and step 6 ends the
        // loop instead. The highest passo is thus 6, which reads index 5.
        ++passo;
        falar(PASSOS_TUTORIAL[static_cast<std::size_t>(passo - 1)].fala, !modo_acolhedor());
    };

    // Modo acolhedor: a abertura (o único lugar que ensina Escape e Enter) é
    // ouvida inteira, e o primeiro passo espera atrás dela.
    falar_resultado("Modo tutorial iniciado. Agora você treina dentro do mapa. Escape volta ao menu. Enter repete a "
                    "instrução atual.");
    falar(PASSOS_TUTORIAL[0].fala, !modo_acolhedor());

    LacoTela laco;
    laco.fps = 30;
    laco.desenhar = [&](const Tela& t) { desenhar(t, partida, passo); };
    // Sem tratador de fechar: a janela fechada sai na hora, em silêncio.
    TutorialAberto aberto{partida, passo, movimentos, avancar};
    // The callbacks capture locals by reference, which works because rodar_tela runs the loop to
    // its end before this function returns.
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        return despachar_tecla(teclas_tutorial(), aberto, t.keysym.sym, t.keysym.mod);
    };
    rodar_tela(tela, relogio, laco);
}
