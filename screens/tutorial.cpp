#include "screens/tutorial.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/geometria.h"
#include "ducks/gerenciador_patos.h"
#include "player/player.h"
#include "core/cores.h"
#include "screens/teclas_tutorial.h"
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
    desenhar_terreno_e_marcador(tela, c ? c->tipo : "grama");
    desenhar_texto_centrado(tela, "MODO TUTORIAL", fonte("Arial", 34, true), COR_TITULO, 90);
    TTF_Font* f24 = fonte("Arial", 24);
    desenhar_texto_centrado(tela, PASSOS_TUTORIAL[static_cast<std::size_t>(passo - 1)].titulo, f24, BRANCO, 160);
    desenhar_texto_centrado(tela, "Enter repete. Escape volta.", f24, COR_RODAPE, ALTURA_TELA - 70);
}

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
    for (int x = 44; x <= 56; ++x) {
        for (int y = 44; y <= 56; ++y) {
            if (Celula* c = celula(mapa, x, y)) {
                c->tipo = "grama";
                c->obstaculo.reset();
                c->item.reset();
            }
        }
    }
    if (Celula* c = celula(mapa, 52, 50)) c->item = ITEM_TREINO;
    // Os contadores do gerenciador ficam como estavam.
    gerenciador.lista.clear();
    gerenciador.ovos.clear();
    gerenciador.lista.push_back(pato_de_treino("normal", 55, 50));
    gerenciador.lista.push_back(pato_de_treino("sentinela", 57, 52));
}

std::string relatorio_alvo_treino(const Partida& partida) {
    const Jogador& jogador = partida.jogador;
    const GerenciadorPatos& gerenciador = partida.patos;
    if (gerenciador.lista.empty()) return "Nenhum pato ativo no treino.";
    const Pato& p = gerenciador.lista.front();
    if (modo_acolhedor()) {
        return "Pato de treino: " + direcao_por_eixo(p.x - jogador.x, p.y - jogador.y, true) +
               (ao_alcance_do_tiro(p, jogador.x, jogador.y) ? ", ao alcance." : ".");
    }
    const int dist = static_cast<int>(distancia(p.x, p.y, jogador.x, jogador.y));
    const std::string dir = direcao_falada(p.x - jogador.x, p.y - jogador.y);
    return "Pato de treino a " + std::to_string(dist) + " metros, " + dir + ".";
}

void iniciar_tutorial(Tela& tela, Relogio& relogio, Partida& partida) {
    preparar_mapa_treino(partida);
    int passo = 1;
    int movimentos = 0;
    // Modo acolhedor: o passo novo espera na fila a resposta da ação que o abriu.
    auto avancar = [&passo] {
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
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) { return tratar_tecla_tutorial(aberto, t); };
    rodar_tela(tela, relogio, laco);
}
