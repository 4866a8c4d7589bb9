#pragma once
// O mapa 100 × 100: células, geração dos quatro layouts, NPCs, a cabana,
// e as operações que o jogador usa (passos, bip dos itens, obstáculos, coleta).

#include "core/geometria.h"
#include "core/som.h"

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Posição na grade; x cresce para o leste, y para o sul.
struct Posicao {
    int x = 0;
    int y = 0;
    auto operator<=>(const Posicao&) const = default;
};

// Uma célula: terreno, obstáculo e item (os dois últimos podem faltar).
struct Celula {
    std::string tipo = "grama";              // "grama", "lama", "pedra", "agua" ou "loja"
    std::optional<std::string> obstaculo;    // "madeira" ou "pedra"
    std::optional<std::string> item;         // nome falado ao coletar
};

// Itens que fazem algo além de serem falados ao ser pegos. O nome é o texto
// da célula (e o que se fala); o tipo é o que o código compara.
inline constexpr const char* ITEM_KIT_MEDICO = "Kit Médico";  // largado pelos abates da missão do chefe
inline constexpr const char* ITEM_TREINO = "bonus_health";   // o item do tutorial
enum class TipoItem { comum, kit_medico, treino };
inline TipoItem tipo_item(const std::string& nome) {
    if (nome == ITEM_KIT_MEDICO) return TipoItem::kit_medico;
    if (nome == ITEM_TREINO) return TipoItem::treino;
    return TipoItem::comum;
}

// Com quem ou com o que o jogador pode interagir onde está.
enum class Interacao { npc, loja };

// Um NPC parado no mapa.
struct Npc {
    std::string nome;
};

struct Mapa {
    // Células em ordem de grade (x por fora, y por dentro): índice x * TAMANHO_MAPA + y.
    // Vazio até a primeira geração; leia sempre por celula().
    std::vector<Celula> grade;
    // Posição -> NPC; no máximo quatro.
    std::map<Posicao, Npc> npcs;
    // A cabana; fixa.
    Posicao loja_pos{50, 2};
};

// O resultado da busca por item: a posição (ou nenhuma) e a distância (999 sem item).
struct ItemProximo {
    std::optional<Posicao> pos;
    double distancia = 999;
};

// Os sons do próprio mapa, fora do banco `sons`. Qualquer um pode estar vazio.
struct SonsMapa {
    std::map<std::string, std::vector<Som>> passos;  // terreno -> quatro passos
    std::map<std::string, Som> obstaculos;           // obstáculo -> batida
    Som porta;
    Som brilho_item;
    Som limite_mapa;
};

// ---- Sons do terreno ----

// Um banco do módulo, como o banco `sons`: são arquivos carregados uma vez,
// não estado da partida.

// Início do jogo, depois do banco de sons: carrega passos, batidas, porta, brilho e limite.
void carregar_sons_mapa();
// Os sons carregados (vazios antes de carregar_sons_mapa).
const SonsMapa& sons_mapa();
// Descarta os sons do mapa (fim do jogo e testes).
void descarregar_sons_mapa();

// ---- Grade e geração ----

// A célula em (x, y), ou nullptr fora do mapa (resposta comum, não erro).
Celula* celula(Mapa& mapa, int x, int y);
const Celula* celula(const Mapa& mapa, int x, int y);

// Troca a grade por uma nova: toda célula com terreno tipo_base, sem obstáculo nem item.
void limpar_grade(Mapa& mapa, const std::string& tipo_base = "grama");
// Gera o mapa inteiro no layout pedido ("normal", "pantano", "floresta", "cidade",
// "hospital", "arena"; qualquer outro vira "normal"), espalha os itens de missão
// (só com nome não vazio e qtd_item > 0) e posiciona NPCs e cabana.
void gerar_mapa_expandido(Mapa& mapa, const std::string& tipo = "normal",
                          const std::optional<std::string>& nome_item = std::nullopt, int qtd_item = 0);
// Nome do gerador usado para um nome de layout: "normal", "pantano", "cidade" ou "arena".
std::string gerador_do_layout(const std::string& tipo);

// Espalha `quantidade` itens de missão com o nome dado (sob obstáculos, ou às vezes no chão).
void espalhar_itens_missao(Mapa& mapa, const std::string& nome, int quantidade);

// Passos internos da geração, expostos para os testes.
namespace mapa {
void _criar_mancha(Mapa& mapa, int cx, int cy, int tamanho, const std::string& tipo);
void _gerar_layout_normal(Mapa& mapa);
void _gerar_layout_pantano(Mapa& mapa);
void _gerar_layout_cidade(Mapa& mapa);
void _gerar_layout_arena(Mapa& mapa);
void _posicionar_loja_e_npcs(Mapa& mapa);
}  // namespace mapa

// ---- Interação e pistas sonoras ----

// true quando o jogador pode entrar em (nx, ny); toca o limite ou a batida quando não.
bool pode_mover(Mapa& mapa, int nx, int ny);
// Passo do terreno em (x, y) e, em seguida, o bip do item mais próximo (raio 6).
void tocar_passo(Mapa& mapa, int x, int y);
// Bip com pan para o item mais próximo no quadrado de raio; brilho a 1.5 ou menos.
bool tocar_bip_item(Mapa& mapa, int x, int y, int raio = 6);
// Item mais próximo no quadrado (2 × raio + 1)²; empate fica com o oeste, depois o norte.
ItemProximo encontrar_item_proximo(const Mapa& mapa, int x, int y, int raio = 2);
// Tira o item de (x, y) e toca o brilho a 0.8; o nome do item ou nenhum.
std::optional<std::string> coletar_item(Mapa& mapa, int x, int y);
// Coleta o item mais próximo no quadrado de raio (também sob obstáculo).
std::optional<std::string> coletar_item_proximo(Mapa& mapa, int x, int y, int raio = 2);
// Quebra o primeiro obstáculo do bloco 3 × 3 em volta de (x, y) e o anuncia.
bool quebrar_obstaculo(Mapa& mapa, int x, int y);
// npc num NPC exatamente em (x, y), loja a menos de 2.5 da cabana, senão nenhum.
std::optional<Interacao> interagir(Mapa& mapa, int x, int y);
