#pragma once
// Base dos testes da partida e da cabana: janela "dummy", mixer com WAVs
// sintéticos, relógio falso cuja espera avança o tempo e entrega o próximo
// lote de teclas, e um registro único com falas, pausas e envios em ordem.

#include "apoio/apoio.h"
#include "core/constantes_costura.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "core/tempo_costura.h"
#include "ducks/pato.h"
#include "match/jogo.h"
#include "match/params_missao.h"
#include "match/partida.h"
#include "online/ranking_costura.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace teste_partida {

SDL_Event tecla(SDL_Keycode sym, bool repetida = false);
// Arredores do jogador da partida sem itens, obstáculos nem NPCs, em grama.
void limpar_arredores(Partida& partida, int raio = 3);
// Um pato do tipo em (x, y), atordoado por 1000 atualizações.
Pato pato_em(const std::string& tipo, int x, int y);
SDL_Event fechar();
// Troca a lista de patos e impede reforços nesta ronda.
void so_estes_patos(GerenciadorPatos& gerenciador, std::vector<Pato> patos);
// Grava um Ogg Vorbis curto e silencioso (as músicas .ogg da partida e da cabana).
void gravar_ogg_silencio(const std::filesystem::path& caminho);

// Um lote de eventos que chega junto, com o estado dos modificadores e uma
// ação que roda antes da entrega (mexer no jogador, nos patos, no relógio).
struct Lote {
    std::vector<SDL_Event> eventos;
    SDL_Keymod mod = KMOD_NONE;
    std::function<void()> antes;
};

// Uma linha do registro: o que aconteceu e em que instante do relógio falso.
struct Linha {
    std::string texto;  // a fala; "pausa:ms"; "envio:pontos,onda"
    uint32_t quando = 0;
    bool interromper = true;  // de uma fala: se cortou a anterior
};

class AmbientePartida : public testing::Test {
public:
    // A partida do teste, com o jogador lido das configurações padrão; os
    // dois nomes abaixo são atalhos para as partes dela.
    ::Partida partida;
    Jogador& jogador = partida.jogador;
    GerenciadorPatos& gerenciador = partida.patos;
    apoio::PastaTemp pasta;
    apoio::CapturaSom som;
    Tela tela;
    uint32_t agora = 50000;
    int esperas = 0;
    // Milissegundos a mais em cada espera curta (quadros de um segundo, por exemplo).
    uint32_t salto = 0;
    // Atordoa todos os patos a cada espera, para que ninguém ataque sem o teste querer.
    bool atordoar_patos = true;
    std::deque<Lote> lotes;
    std::vector<Linha> registro;
    std::vector<std::string> musicas;  // "" = parar_musica
    std::vector<std::pair<long long, long long>> envios;
    std::optional<costura::RaizDoJogo> raiz;
    std::optional<costura::OuvinteFala> ouvinte_fala;
    std::optional<costura::OuvinteMusica> ouvinte_musica;
    std::optional<costura::EnvioRanking> envio;
    std::optional<costura::FonteTicks> fonte_ticks;
    std::optional<costura::Espera> espera;

    void SetUp() override;
    void TearDown() override;

    // Acrescenta um lote (um quadro de teclas).
    void lote(std::vector<SDL_Event> eventos, SDL_Keymod mod = KMOD_NONE, std::function<void()> antes = {});
    // Só uma ação, sem teclas.
    void acao(std::function<void()> antes) { lote({}, KMOD_NONE, std::move(antes)); }
    // Quadros sem nada.
    void vazios(int n);

    // Roda a partida inteira e devolve o resultado.
    ResultadoPartida rodar_partida(const std::optional<ParamsMissao>& params = std::nullopt);

    std::vector<std::string> falas() const;
    bool falou(const std::string& texto) const;
    // Posição da primeira linha igual ao texto a partir de `de`, ou -1.
    int posicao(const std::string& texto, std::size_t de = 0) const;
    int vezes_tocado(const std::string& arquivo) const;

private:
    void entregar_proximo();
};

}  // namespace teste_partida
