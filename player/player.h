#pragma once
// O jogador: posição, vida, munição, pontos, recarga, combo, apitos e o item exclusivo.
// Recarga, combo e a graça depois de um golpe contam milissegundos do relógio
// da partida: quem chama passa o instante (`agora_ms`).

#include "ducks/gerenciador_patos.h"
#include "player/itens_exclusivos.h"
#include "world/mapa.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Modo acolhedor: depois de um golpe, o tempo em que nenhum outro conta.
inline constexpr uint32_t GRACA_APOS_GOLPE_MS = 1000;

struct Jogador {
    int x = 50;
    int y = 50;
    int vida = 5;
    int vida_max = 5;
    int municao_max = 6;
    int municao = 6;
    int pontos = 0;
    bool recarregando = false;
    uint32_t timer_recarga = 0;  // instante em que a recarga começou
    int quantidade_apitos = 0;   // cópia da configuração "apito"
    double distancia_pato_proximo = 999;
    int combo = 0;
    uint32_t timer_combo = 0;  // instante do último abate
    ModificadoresItem mod_exclusivo;
    int escudo_exclusivo = 0;
    // Modo acolhedor: o instante do último golpe recebido; até GRACA_APOS_GOLPE_MS
    // depois dele, nenhum outro golpe conta. Sem golpe na partida: nullopt.
    std::optional<uint32_t> timer_golpe;

    // Relê skin_pato_equipada e aplica os modificadores (vida e pente máximos, escudo).
    void aplicar_item_exclusivo();
    // Começo de partida ou tutorial: aplica o item e enche vida e pente.
    void preparar_nova_partida();
    // Um passo (dx, dy em -1..1); true quando andou.
    bool mover(int dx, int dy, Mapa& mapa);
    // Interação com o mapa: npc, loja ou nada; na cabana relê os apitos.
    std::optional<Interacao> interagir(Mapa& mapa);
    // Um tiro; devolve os pontos brutos do pato abatido (0 se nenhum).
    int atirar(GerenciadorPatos& gerenciador_patos, Mapa& mapa, uint32_t agora_ms);
    // Usa um apito da configuração "apito"; true quando havia um.
    bool usar_apito(GerenciadorPatos& gerenciador_patos);
    // Coleta o item do mapa a até 2 casas e um ovo a menos de 1.5; o nome do item ou nada.
    std::optional<std::string> pegar_item(GerenciadorPatos& gerenciador_patos, Mapa& mapa);
    // Começa a recarga, a menos que já haja uma em curso.
    void iniciar_recarga(uint32_t agora_ms);
    // Temporizadores de cada quadro: fim da recarga e da janela do combo.
    void atualizar(uint32_t agora_ms);
    // Um golpe; true quando a vida chegou a 0 ou menos. No modo acolhedor, um
    // golpe dentro da graça do anterior não conta (nem fala).
    bool levar_dano(uint32_t agora_ms, int quantidade = 1);
    // Radar: avisa quando o pato mais próximo entra na distância de alerta.
    void verificar_proximidade(const std::vector<Pato>& lista_patos);
    // Fala vida, munição, pontos, apitos e o item equipado.
    void falar_status() const;
    // O texto que falar_status fala.
    std::string texto_status() const;
};

// Um jogador recém-criado: lê "apito" e o item equipado das configurações.
Jogador criar_jogador();

// Início do jogo, junto com a partida: carrega o som do apito.
void carregar_som_apito();
// Descarta o som do apito (fim do jogo e testes, antes de fechar o mixer).
void descarregar_som_apito();
