/*
 * Builds the game grid and answers what happens on it with sound and speech. gerar_mapa_expandido
 * clears the grid, lays terrain and obstacles, hides mission items, then places NPCs and the
 * cabin. Steps, collection and breaking reach cells through celula_em, which gives null for a
 * position outside the grid or a grid not yet sized. The sounds sit in one shared set, g_sons,
 * filled by carregar_sons_mapa and emptied by descarregar_sons_mapa; game answers do not depend on
 * it being loaded.
 */
#include "world/mapa.h"

#include "core/aleatorio.h"
#include "core/fala.h"
#include "core/geometria.h"

#include <algorithm>
#include <array>

namespace {

// Terrenos com passos próprios e o padrão do arquivo (i = 1..4).
const std::array<std::pair<const char*, const char*>, 5> PASSOS_POR_TERRENO{{
    {"grama", "shortgrassstep"},
    {"lama", "claystep"},
    {"pedra", "deepsandstep"},
    {"agua", "marshstep"},
    {"loja", "unstableplankstep"},
}};

// These names are also the keys of the obstacle sounds. A type added here without an entry there
// would break in silence.
const std::vector<std::string> TIPOS_OBSTACULO{"madeira", "pedra"};
const std::array<const char*, 4> NOMES_NPCS{"Tambri", "Sarvo", "Velmo", "Oduvar"};

// Cada terreno já tem suas quatro vagas, mesmo sem áudio: o sorteio do passo
// acontece sempre, e a mesma semente dá a mesma sequência com ou sem som.
SonsMapa sons_vazios() {
    SonsMapa s;
    for (const auto& [terreno, prefixo] : PASSOS_POR_TERRENO) {
        (void)prefixo;
        s.passos[terreno] = std::vector<Som>(4);
    }
    s.obstaculos["madeira"] = Som{};
    s.obstaculos["pedra"] = Som{};
    return s;
}

// Must come after the terrain table, which sons_vazios reads while this is being initialised.
SonsMapa g_sons = sons_vazios();

void tocar_se_houver(const Som& som) {
    if (som) tocar(som);
}

void tocar_batida(const std::string& obstaculo) {
    auto it = g_sons.obstaculos.find(obstaculo);
    // Uses find rather than the index operator, so an unknown obstacle plays nothing and adds no
    // entry.
    if (it != g_sons.obstaculos.end()) tocar_se_houver(it->second);
}

// Cells are stored column by column: with a side of 100, (10, 20) is index 1020. The wide
// parameters let callers add offsets near INT_MAX without overflow. The pointer lasts until the
// grid is assigned again.
const Celula* celula_em(const Mapa& mapa, long long x, long long y) {
    if (!dentro_da_grade(x, y) || mapa.grade.size() != static_cast<std::size_t>(TAMANHO_MAPA) * TAMANHO_MAPA) return nullptr;
    return &mapa.grade[static_cast<std::size_t>(x * TAMANHO_MAPA + y)];
}

Celula* celula_em(Mapa& mapa, long long x, long long y) {
    // Dropping const is valid here because the map came in as non-const.
    return const_cast<Celula*>(celula_em(static_cast<const Mapa&>(mapa), x, y));
}

// Divisão com quociente arredondado para menos infinito.
int dividir_para_baixo(int a, int b) {
    int q = a / b;
    // Division in C++ truncates towards zero: -15 / 2 gives -7 with a remainder, and the signs
    // differ, so the result becomes -8. An exact -14 / 2 stays at -7.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// ---- Sons do terreno ----

void carregar_sons_mapa() {
    // Loads into a local set and replaces g_sons at the end, so the shared set is never half
    // filled.
    SonsMapa s = sons_vazios();
    for (const auto& [terreno, prefixo] : PASSOS_POR_TERRENO) {
        auto& lista = s.passos[terreno];
        for (int i = 1; i <= 4; ++i)
            lista[static_cast<std::size_t>(i - 1)] = carregar_som(std::string(prefixo) + std::to_string(i) + ".ogg", PASTA_PASSOS());
    }
    s.obstaculos["madeira"] = carregar_som("madeira.ogg");
    s.obstaculos["pedra"] = carregar_som("pedra.ogg");
    s.porta = carregar_som("porta.ogg");
    s.brilho_item = carregar_som("item.ogg");
    s.limite_mapa = carregar_som("parede.wav");
    g_sons = std::move(s);
}

const SonsMapa& sons_mapa() { return g_sons; }

// Goes back to empty slots, not to empty lists, so that steps still consume a random draw.
void descarregar_sons_mapa() { g_sons = sons_vazios(); }

// ---- Grade e geração ----

Celula* celula(Mapa& mapa, int x, int y) { return celula_em(mapa, x, y); }
const Celula* celula(const Mapa& mapa, int x, int y) { return celula_em(mapa, x, y); }

// Also gives the grid its size, before which no cell exists. NPCs and the cabin position are left
// alone.
void limpar_grade(Mapa& mapa, const std::string& tipo_base) {
    Celula base;
    base.tipo = tipo_base;
    mapa.grade.assign(static_cast<std::size_t>(TAMANHO_MAPA) * TAMANHO_MAPA, base);
}

std::string gerador_do_layout(const std::string& tipo) {
    if (tipo == "pantano" || tipo == "floresta") return "pantano";
    if (tipo == "cidade" || tipo == "hospital") return "cidade";
    if (tipo == "arena") return "arena";
    // Unknown types also land here, so generation always has a layout to run.
    return "normal";
}

void gerar_mapa_expandido(Mapa& mapa, const std::string& tipo, const std::optional<std::string>& nome_item,
                          int qtd_item) {
    // The order matters: items favour cells under obstacles, so the layout comes first. NPCs and
    // the cabin come last because they clear the obstacles where they stand.
    limpar_grade(mapa);
    mapa.npcs.clear();
    const std::string gerador = gerador_do_layout(tipo);
    if (gerador == "pantano")
        mapa::_gerar_layout_pantano(mapa);
    else if (gerador == "cidade")
        mapa::_gerar_layout_cidade(mapa);
    else if (gerador == "arena")
        mapa::_gerar_layout_arena(mapa);
    else
        mapa::_gerar_layout_normal(mapa);
    if (nome_item && !nome_item->empty() && qtd_item > 0) espalhar_itens_missao(mapa, *nome_item, qtd_item);
    mapa::_posicionar_loja_e_npcs(mapa);
}

void mapa::_criar_mancha(Mapa& mapa, int cx, int cy, int tamanho, const std::string& tipo) {
    // Lados pares vão uma célula além a oeste e ao norte; ímpares, duas.
    const int inicio = dividir_para_baixo(-tamanho, 2);
    // The end is exclusive: side 10 covers -5 to 4, side 15 covers -8 to 6. Cells outside the map
    // are skipped, and obstacles and items are kept.
    const int fim = tamanho / 2;
    for (int dx = inicio; dx < fim; ++dx)
        for (int dy = inicio; dy < fim; ++dy)
            if (Celula* c = celula_em(mapa, static_cast<long long>(cx) + dx, static_cast<long long>(cy) + dy))
                c->tipo = tipo;
}

void mapa::_gerar_layout_normal(Mapa& mapa) {
    // Later patches overwrite earlier ones, so water may cover stone and mud. Stone here is ground
    // to walk on, unlike the obstacle of the same name.
    for (const char* terreno : {"lama", "pedra", "agua"}) {
        const std::string tipo = terreno;
        for (int i = 0; i < 8; ++i) {
            const int cx = uniforme(5, 94);
            const int cy = uniforme(5, 94);
            const int tamanho = uniforme(10, 20);
            _criar_mancha(mapa, cx, cy, tamanho, tipo);
        }
    }
    for (Celula& c : mapa.grade)
        if (com_probabilidade(0.06)) c.obstaculo = escolha_uniforme(TIPOS_OBSTACULO);
}

void mapa::_gerar_layout_pantano(Mapa& mapa) {
    for (int i = 0; i < 25; ++i) {
        const int cx = uniforme(0, ULTIMA_CASA);
        const int cy = uniforme(0, ULTIMA_CASA);
        const int tamanho = uniforme(15, 30);
        _criar_mancha(mapa, cx, cy, tamanho, "lama");
        if (com_probabilidade(0.5)) {
            // Water is at most 12 wide and the mud around the same centre at least 15, so each
            // pool starts with a muddy rim. Later mud may cover it.
            const int tamanho_agua = uniforme(5, 12);
            _criar_mancha(mapa, cx, cy, tamanho_agua, "agua");
        }
    }
}

void mapa::_gerar_layout_cidade(Mapa& mapa) {
    for (int i = 0; i < 20; ++i) {
        // The furthest cell is 90 + 9 = 99, still on the map. Blocks are solid and may overlap.
        const int x = uniforme(5, 90);
        const int y = uniforme(5, 90);
        const int largura = uniforme(4, 10);
        const int altura = uniforme(4, 10);
        for (int dx = 0; dx < largura; ++dx)
            for (int dy = 0; dy < altura; ++dy)
                if (Celula* c = celula_em(mapa, x + dx, y + dy)) c->obstaculo = "pedra";
    }
}

void mapa::_gerar_layout_arena(Mapa& mapa) {
    for (int x = 0; x < TAMANHO_MAPA; ++x)
        for (int y = 0; y < TAMANHO_MAPA; ++y) {
            const int dx = x - 50, dy = y - 50;
            // Leaves a free disc of radius 35: (85, 50) gives 1225 and stays open, (86, 50) gives
            // 1296 and becomes stone. The pointer is used unchecked, so the grid must already have
            // its size.
            if (dx * dx + dy * dy > 35 * 35) celula_em(mapa, x, y)->obstaculo = "pedra";
        }
}

void espalhar_itens_missao(Mapa& mapa, const std::string& nome, int quantidade) {
    int colocados = 0;
    int tentativas = 0;
    // The limit on attempts ends the loop when free places are scarce, so fewer items than
    // requested may be placed, without notice.
    while (colocados < quantidade && tentativas < 1000) {
        const int x = uniforme(5, 95);
        const int y = uniforme(5, 95);
        Celula* c = celula_em(mapa, x, y);
        if (c && !c->item && Posicao{x, y} != mapa.loja_pos) {
            // Sob obstáculo sempre; em chão livre só às vezes.
            if (c->obstaculo || com_probabilidade(0.1)) {
                c->item = nome;
                ++colocados;
            }
        }
        ++tentativas;
    }
}

void mapa::_posicionar_loja_e_npcs(Mapa& mapa) {
    for (const char* nome : NOMES_NPCS) {
        const int x = uniforme(10, 90);
        const int y = uniforme(10, 90);
        if (Celula* c = celula_em(mapa, x, y)) c->obstaculo.reset();
        // If two NPCs draw the same position, the later one replaces the earlier.
        mapa.npcs[Posicao{x, y}] = Npc{nome};
    }
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (Celula* c = celula_em(mapa, static_cast<long long>(mapa.loja_pos.x) + dx,
                                      static_cast<long long>(mapa.loja_pos.y) + dy)) {
                // The type selects the plank steps around the cabin. Items already lying there
                // remain.
                c->tipo = "loja";
                c->obstaculo.reset();
            }
}

// ---- Interação e pistas sonoras ----

bool pode_mover(Mapa& mapa, int nx, int ny) {
    // Tested apart from the cell lookup, since a null cell alone could not tell the edge from a
    // grid not yet sized.
    if (!dentro_da_grade(nx, ny)) {
        tocar_se_houver(g_sons.limite_mapa);
        return false;
    }
    const Celula* c = celula_em(mapa, nx, ny);
    if (c && c->obstaculo) {
        tocar_batida(*c->obstaculo);
        return false;
    }
    return true;
}

void tocar_passo(Mapa& mapa, int x, int y) {
    const Celula* c = celula_em(mapa, x, y);
    if (!c) return;
    auto it = g_sons.passos.find(c->tipo);
    // The draw takes place even when the chosen slot is empty. A terrain with no list skips the
    // step sound but still gets the bip search below.
    if (it != g_sons.passos.end() && !it->second.empty()) tocar_se_houver(escolha_uniforme(it->second));
    tocar_bip_item(mapa, x, y, 6);
}

ItemProximo encontrar_item_proximo(const Mapa& mapa, int x, int y, int raio) {
    ItemProximo melhor;
    // Só a parte do quadrado dentro do mapa; a ordem de visita não muda.
    const long long r = raio;
    // Clipping keeps huge radii cheap: at x = 98 with radius 6, dx runs from -6 to 1. Far outside
    // the map the start passes the end and nothing is visited.
    const long long dx_ini = std::max(-r, -static_cast<long long>(x));
    const long long dx_fim = std::min(r, TAMANHO_MAPA - 1 - static_cast<long long>(x));
    const long long dy_ini = std::max(-r, -static_cast<long long>(y));
    const long long dy_fim = std::min(r, TAMANHO_MAPA - 1 - static_cast<long long>(y));
    for (long long dx = dx_ini; dx <= dx_fim; ++dx)
        for (long long dy = dy_ini; dy <= dy_fim; ++dy) {
            const Celula* c = celula_em(mapa, x + dx, y + dy);
            if (!c || !c->item) continue;
            const double d = distancia(0, 0, static_cast<int>(dx), static_cast<int>(dy));
            // The strict comparison keeps the first of equal distances, which settles ties to the
            // west and then to the north. An item must also be nearer than the initial 999.
            if (d < melhor.distancia) {
                melhor.distancia = d;
                melhor.pos = Posicao{static_cast<int>(x + dx), static_cast<int>(y + dy)};
            }
        }
    return melhor;
}

std::optional<std::string> coletar_item(Mapa& mapa, int x, int y) {
    Celula* c = celula_em(mapa, x, y);
    if (!c || !c->item) return std::nullopt;
    std::optional<std::string> nome = std::move(c->item);
    // A moved-from optional still counts as holding a value, so without this the cell would go on
    // reporting an item.
    c->item.reset();
    if (g_sons.brilho_item) {
        // Set on each collection because the same sound may still carry the quieter volume of a
        // bip.
        definir_volume(g_sons.brilho_item, 0.8);
        tocar(g_sons.brilho_item);
    }
    return nome;
}

std::optional<std::string> coletar_item_proximo(Mapa& mapa, int x, int y, int raio) {
    const ItemProximo achado = encontrar_item_proximo(mapa, x, y, raio);
    if (!achado.pos) return std::nullopt;
    return coletar_item(mapa, achado.pos->x, achado.pos->y);
}

bool tocar_bip_item(Mapa& mapa, int x, int y, int raio) {
    const ItemProximo achado = encontrar_item_proximo(mapa, x, y, raio);
    if (!achado.pos) return false;
    tocar_com_pan("bip", posicao_pan(achado.pos->x, x));
    // Takes in the eight neighbours, diagonals being 1.41 away, and the cell itself, but nothing
    // two cells off. The 0.2 set here persists for the next use of the sound.
    if (achado.distancia <= 1.5 && g_sons.brilho_item) {
        definir_volume(g_sons.brilho_item, 0.2);
        tocar(g_sons.brilho_item);
    }
    return true;
}

bool quebrar_obstaculo(Mapa& mapa, int x, int y) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            Celula* c = celula_em(mapa, static_cast<long long>(x) + dx, static_cast<long long>(y) + dy);
            if (!c || !c->obstaculo) continue;
            // Copied before the reset below, because the name is still needed for the speech.
            const std::string tipo_obs = *c->obstaculo;
            tocar_batida(tipo_obs);
            c->obstaculo.reset();
            falar(tipo_obs + " destruída!");
            if (c->item) {
                falar("Item revelado sob os destroços!");
                // Sem mexer no volume: fica o do último uso.
                tocar_se_houver(g_sons.brilho_item);
            }
            // Stops at the first obstacle found, so one call breaks at most one.
            return true;
        }
    return false;
}

std::optional<Interacao> interagir(Mapa& mapa, int x, int y) {
    // NPCs are looked up first, so one standing close to the cabin answers in its place.
    auto npc = mapa.npcs.find(Posicao{x, y});
    if (npc != mapa.npcs.end()) {
        falar("NPC " + npc->second.nome + " avistado.");
        return Interacao::npc;
    }
    // A radius of 2.5 takes in offsets such as (2, 1), at 2.24, and leaves out (2, 2), at 2.83.
    if (distancia(x, y, mapa.loja_pos.x, mapa.loja_pos.y) < 2.5) {
        tocar_se_houver(g_sons.porta);
        falar("Cabana detectada. Use Shift mais Enter.");
        return Interacao::loja;
    }
    return std::nullopt;
}
