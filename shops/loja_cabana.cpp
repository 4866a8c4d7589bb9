/*
 * Runs one visit to a walkable shop: a loop draws a 20 by 20 room and sends keys through a table
 * of handlers until saiu is set. Position, open display case and selected product live in a Visita
 * created for each call, while points, ammunition and life change directly in the caller's
 * Jogador, and whistles and boots go to the configuration. The vitrine flag decides which handler
 * gets the arrow keys. The sounds are loaded separately and shared between visits.
 */
#include "shops/loja_cabana.h"

#include "core/config.h"
#include "core/cores.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/geometria.h"
#include "core/som.h"
#include "core/tempo.h"
#include "core/menu_falado.h"
#include "core/teclas_tela.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

// Opening the case starts at index 0 of this order. Each chave needs a branch in comprar(): a key
// without one would take the points and give nothing.
const std::vector<ProdutoLoja> PRODUTOS_LOJA = {
    {"Munição de Elite", 200, "municao"},
    {"Kit Médico Pandemia 2020", 400, "vida"},
    {"Apito Chamariz de Pântano", 800, "apito"},
    {"Botas de Pântano Reforçadas", 1500, "bota_pantano"},
};

// The 3 by 3 areas around these cells do not overlap or reach the case at 10,10, so one E press
// makes at most one character talk.
const std::vector<NpcLoja> NPCS_LOJA = {
    {"Kaspel", 7, 7,
     "Eu bem que tentei... Vim montado em meu unicórnio, mas os patos bicaram ele! Ele se corrompeu e me "
     "mordeu! As vezes dizem por aí que eu me transformo em unicórnio, mas é só lenda..."},
    {"Tambri", 1, 1,
     "Em 2020, em meados da pandemia, o mundo todo estava aflito com a grande pandemia de COVID-19 que estava "
     "exterminando muitas pessoas."},
    {"Oduvar", 18, 1,
     "Laboratórios descartaram experimentos mal executados em um lago na Flórida Central do Acre. Foi um erro "
     "fatal."},
    {"Velmo", 1, 18,
     "Os patos beberam aquela água contaminada e tornaram-se agressivos. A mutação foi cruel e rápida."},
    {"Sarvo", 18, 18,
     "Neutralize todos os patos antes que eles saiam do perímetro e contaminem os humanos com a Pato Fobia "
     "Aguda Rara!"},
};

namespace {
constexpr int TAMANHO_SALA = 20;
constexpr int VITRINE_X = 10;
constexpr int VITRINE_Y = 10;
constexpr int BRINDE = 1000;
constexpr int PIXELS_POR_CELULA = 30;

Som g_moeda;
Som g_erro;
Som g_passo;

// O que dura só uma visita.
struct Visita {
    int x = 10;
    int y = 18;
    bool vitrine = false;
    int selecionado = 0;
    bool saiu = false;
};

// Each axis is tested apart, so diagonals count: for the character at 7,7 the cell 8,6 is near and
// 9,7 is not.
bool perto(const NpcLoja& npc, int x, int y) { return std::abs(npc.x - x) <= 1 && std::abs(npc.y - y) <= 1; }

std::string anuncio_produto(const ProdutoLoja& p) { return p.nome + ": " + std::to_string(p.preco) + " pontos."; }

// Needs selecionado to be a valid index, which tecla_e() and escolher_produto() keep. Exactly 200
// points buy the 200-point item and leave 0; 199 are refused with nothing changed.
void comprar(Visita& v, Jogador& jogador) {
    const ProdutoLoja& p = PRODUTOS_LOJA[static_cast<std::size_t>(v.selecionado)];
    if (jogador.pontos < p.preco) {
        tocar(g_erro);
        falar("Pontos insuficientes.");
        return;
    }
    jogador.pontos -= p.preco;
    tocar(g_moeda);
    if (p.chave == "municao") {
        jogador.municao = jogador.municao_max;
    } else if (p.chave == "vida") {
        jogador.vida = std::min(jogador.vida + 1, jogador.vida_max);
    } else if (p.chave == "apito") {
        // A count in the configuration, with a missing entry read as 0: the first purchase stores
        // 1, the next 2.
        config.definir("apito", config.ler_int("apito", 0) + 1);
    } else if (p.chave == "bota_pantano") {
        config.definir("bota_pantano", true);
    }
    falar("Comprado: " + p.nome + "!");
    salvar();
}

void andar(Visita& v, int dx, int dy) {
    int nx = std::clamp(v.x + dx, 0, TAMANHO_SALA - 1);
    int ny = std::clamp(v.y + dy, 0, TAMANHO_SALA - 1);
    // Against a wall the clamp gives back the same cell (19 + 1 becomes 19), so there is no step
    // sound and no repeated announcement.
    if (nx == v.x && ny == v.y) return;
    v.x = nx;
    v.y = ny;
    tocar(g_passo);
    if (v.x == VITRINE_X && v.y == VITRINE_Y) falar("Você está na frente da Vitrine. Aperte E para ver os produtos.");
    for (const NpcLoja& npc : NPCS_LOJA) {
        if (perto(npc, v.x, v.y)) falar(npc.nome + " está aqui perto.");
    }
}

// A visita e o jogador, como as teclas os veem.
struct CabanaAberta {
    Visita& v;
    Jogador& jogador;
};
using Linha = LinhaTecla<CabanaAberta>;

const std::vector<Atalho> ANDAR = {{SDLK_LEFT}, {SDLK_a}, {SDLK_RIGHT}, {SDLK_d},
                                   {SDLK_UP},   {SDLK_w}, {SDLK_DOWN},  {SDLK_s}};

// With its opposite below, it separates the two rows that share the up and down arrows: they walk
// while the case is closed and choose products while it is open.
bool fora_da_vitrine(const CabanaAberta& c) { return !c.v.vitrine; }
bool na_vitrine(const CabanaAberta& c) { return c.v.vitrine; }

Resposta andar_na_sala(CabanaAberta& c, const TeclaApertada& t) {
    if (std::optional<Passo> passo = passo_da_tecla(t.tecla)) andar(c.v, passo->dx, passo->dy);
    return Resposta::continuar;
}

// Three meanings, tested in this order: an open case buys, the case cell opens it, and elsewhere a
// nearby character tells its story. Buying keeps the case open and the selection in place, so
// another E buys the same item again.
Resposta tecla_e(CabanaAberta& c, const TeclaApertada&) {
    Visita& v = c.v;
    if (v.vitrine) {
        comprar(v, c.jogador);
    } else if (v.x == VITRINE_X && v.y == VITRINE_Y) {
        v.vitrine = true;
        v.selecionado = 0;
        const ProdutoLoja& p = PRODUTOS_LOJA[0];
        falar("Vitrine aberta. Use cima e baixo para escolher. " + p.nome + ": " + std::to_string(p.preco) +
              " pontos. Aperte E para confirmar.");
    } else {
        for (const NpcLoja& npc : NPCS_LOJA) {
            if (perto(npc, v.x, v.y)) falar(npc.nome + " diz: " + npc.historia);
        }
    }
    return Resposta::continuar;
}

// A vitrine dá a volta nas pontas, sem o som de mover.
Resposta escolher_produto(CabanaAberta& c, const TeclaApertada& t) {
    const int n = static_cast<int>(PRODUTOS_LOJA.size());
    // Anything but the up arrow counts as down, which holds because the table binds only those two
    // here. With four products, up from 0 goes to 3 and down from 3 goes to 0.
    c.v.selecionado = selecao_circular(c.v.selecionado, t.tecla == SDLK_UP ? -1 : 1, n);
    falar(anuncio_produto(PRODUTOS_LOJA[static_cast<std::size_t>(c.v.selecionado)]));
    return Resposta::continuar;
}

Resposta fechar_vitrine(CabanaAberta& c, const TeclaApertada&) {
    c.v.vitrine = false;
    falar("Fechando vitrine.");
    return Resposta::continuar;
}

Resposta posicao(CabanaAberta& c, const TeclaApertada&) {
    falar("X " + std::to_string(c.v.x) + ", Y " + std::to_string(c.v.y) + ". " + std::to_string(c.jogador.pontos) +
          " pontos.");
    return Resposta::continuar;
}

Resposta sair(CabanaAberta& c, const TeclaApertada&) {
    // This flag is what ends the visit: the key callback in abrir_menu() ignores the value the
    // handlers return and looks at saiu.
    c.v.saiu = true;
    return Resposta::sair_no_fim_do_lote;
}

// Built on the first call and used for both dispatch and help, so a row added here reaches both.
// Escape has a row only for the open case; it does not leave the room.
const TabelaTeclas<CabanaAberta>& teclas() {
    static const TabelaTeclas<CabanaAberta> tabela{
        ajuda::CABANA,
        {
            Linha{ANDAR, "Setas ou W, A, S, D", "andam pela sala", andar_na_sala, fora_da_vitrine},
            Linha{{{SDLK_e}},
                  "E",
                  "conversa com um personagem, abre a vitrine ou compra o produto escolhido",
                  tecla_e},
            Linha{{{SDLK_UP}, {SDLK_DOWN}},
                  "Setas para cima e para baixo, na vitrine",
                  "escolhem o produto",
                  escolher_produto,
                  na_vitrine},
            Linha{{{SDLK_ESCAPE}}, "Escape, na vitrine", "fecha a vitrine", fechar_vitrine, na_vitrine},
            Linha{{{SDLK_c}}, "C", "fala a posição e os pontos", posicao},
            Linha{{{SDLK_RETURN, KMOD_SHIFT}}, "Shift mais Enter", "volta à partida", sair},
            linha_f1<CabanaAberta>(),
        }};
    return tabela;
}

void desenhar(const Tela& tela, const Visita& v) {
    using namespace cores::cabana;
    limpar_tela(tela, FUNDO);
    desenhar_retangulo(tela, COR_VITRINE, 300, 300, 40, 40);
    for (const NpcLoja& npc : NPCS_LOJA)
        desenhar_circulo(tela, COR_NPC, npc.x * PIXELS_POR_CELULA, npc.y * PIXELS_POR_CELULA, 12);
    // Drawn last, so the player stays visible on a character's cell. Cell 10,18 lands at pixel
    // 300,540.
    desenhar_circulo(tela, BRANCO, v.x * PIXELS_POR_CELULA, v.y * PIXELS_POR_CELULA, 10);
}
}  // namespace

AjudaTela ajuda_cabana() { return ajuda_da_tabela(teclas()); }

void carregar_sons_loja() {
    g_moeda = carregar_som("moeda.wav");
    g_erro = carregar_som("erro_dinheiro.wav");
    g_passo = carregar_som("unstableplankstep1.ogg");
}

void descarregar_sons_loja() {
    g_moeda.reset();
    g_erro.reset();
    g_passo.reset();
}

void abrir_menu(Tela& tela, Jogador& jogador) {
    // Remembers that the gift was announced in this very visit; the configuration flag cannot
    // tell, since it is already true when the welcome is spoken.
    bool brinde = false;
    if (!config.ler_bool("cortesia_recebida", false)) {
        jogador.pontos += BRINDE;
        config.definir("cortesia_recebida", true);
        salvar();
        falar_resultado("Kaspel diz: Pegue " + std::to_string(BRINDE) + " pontos como cortesia. É por conta da casa.");
        brinde = true;
    }
    tocar_musica_sem_falha("radio_loja.ogg");
    // Modo acolhedor: as boas-vindas esperam o brinde ser dito.
    falar("Mercadinho do Kaspel. Use as setas para andar. NPCs nos cantos, Kaspel em 7 7 e Vitrine em 10 10. "
          "Shift+Enter para sair.",
          !(brinde && modo_acolhedor()));

    Visita v;
    // Relógio próprio: a partida mede a visita inteira no próximo quadro dela.
    Relogio relogio;
    LacoTela laco;
    laco.fps = 30;
    laco.desenhar = [&](const Tela& t) { desenhar(t, v); };
    // Shift+Enter e o pedido de fechar saem no fim do lote; o pedido é consumido aqui.
    CabanaAberta aberta{v, jogador};
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        // O Shift vem do estado do teclado na hora em que a tecla é tratada.
        despachar_tecla(teclas(), aberta, t.keysym.sym, static_cast<Uint16>(SDL_GetModState()));
        return v.saiu ? Resposta::sair_no_fim_do_lote : Resposta::continuar;
    };
    laco.entrada.fechar = [&] {
        v.saiu = true;
        return Resposta::sair_no_fim_do_lote;
    };
    rodar_tela(tela, relogio, laco);
    parar_musica();
}
