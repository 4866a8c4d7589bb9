#pragma once
// O visor do ranking: baixa o top 10 do servidor (ou lê o que o jogo guardou),
// mostra a lista e a lê posição por posição.

#include "core/ajuda_teclas.h"
#include "core/constantes.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <SDL_keycode.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// As teclas do visor, como a ajuda as diz.
AjudaTela ajuda_ranking();

// Abre o visor; volta quando o jogador sai, ou logo quando não há nada a mostrar.
// Thread principal.
void mostrar_ranking_interno(Tela& tela, Relogio& relogio);

namespace menu_ranking {

using ordered_json = nlohmann::ordered_json;

// Quantas entradas o visor mostra.
inline constexpr std::size_t MAX_ENTRADAS = 10;

// Endereços do download, cada um com um n novo.
std::vector<std::string> _listar_urls_rank_json();
// Tira uma lista do corpo de uma resposta; vazia quando não há.
ordered_json _extrair_lista_json(const std::string& texto);
// A primeira lista utilizável (no máximo 10 entradas) dos endereços, na ordem; vazia se nenhum der.
ordered_json _baixar_ranking_servidor(const std::vector<std::string>& enderecos);
ordered_json _baixar_ranking_servidor();

// Um arquivo de lista local: as 10 primeiras entradas; ausente ou ilegível dá vazia.
// Lê sob TRAVA_ARQUIVOS_RANKING.
ordered_json _carregar_lista(const fs::path& caminho);

// O que o visor mostra quando o servidor não deu nada.
struct ListaLocal {
    ordered_json lista = ordered_json::array();
    // Fala da fonte usada; vazia quando nenhuma tinha entradas.
    std::string mensagem;
};
// As quatro fontes locais na ordem: ranking local, sua cópia na pasta do jogo,
// cache de pendentes e sua cópia.
ListaLocal _carregar_fontes_locais();

// Fala de uma entrada (vazia para um índice fora da lista).
std::string fala_posicao(const ordered_json& lista, int indice, const std::string& nome_jogador);
// Linha desenhada de uma entrada.
std::string linha_entrada(const ordered_json& entrada, int indice, const std::string& nome_jogador);

// Estado do visor aberto: a lista e a entrada selecionada.
struct Visor {
    ordered_json lista = ordered_json::array();
    int selecionado = 0;
};
// Desenha o quadro (sem apresentar).
void desenhar(const Tela& tela, const Visor& visor);

}  // namespace menu_ranking
