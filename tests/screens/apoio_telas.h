#pragma once
// Base dos testes de tela: janela "dummy", mixer com WAVs sintéticos, relógio
// falso e um roteiro de eventos entregue quadro a quadro.

#include "apoio/apoio.h"
#include "core/constantes_costura.h"
#include "core/som_costura.h"
#include "core/tela.h"
#include "core/tempo.h"
#include "core/tempo_costura.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace apoio {

// Grava um MP3 de silêncio (quadros MPEG-1 Layer III vazios) para o fluxo de música.
void gravar_mp3_silencio(const std::filesystem::path& caminho, int quadros = 40);

SDL_Event tecla(SDL_Keycode sym, Uint16 mod = KMOD_NONE);
// A repetição automática de uma tecla segurada.
SDL_Event tecla_segurada(SDL_Keycode sym);
SDL_Event texto(const std::string& t);
SDL_Event fechar();

// Cada espera do relógio avança o tempo falso e entrega o próximo quadro de
// eventos; esperas demais (laço que não termina) viram falha do teste.
struct Roteiro {
    std::deque<std::vector<SDL_Event>> quadros;
    std::deque<std::function<void()>> antes;  // roda antes de entregar o quadro
    uint32_t agora = 1000;
    int esperas = 0;
    int limite = 5000;
    costura::FonteTicks fonte_ticks;
    costura::Espera espera;
    Roteiro();
    // Acrescenta um quadro (um lote de eventos que chega junto).
    // `antes_do_quadro` roda logo antes da entrega (para mexer no estado da tela).
    Roteiro& quadro(std::vector<SDL_Event> eventos, std::function<void()> antes_do_quadro = {});
    // Esvazia a fila do SDL e entrega o primeiro quadro.
    void comecar();
    void entregar_proximo();
    // Descarta os quadros que sobraram.
    void limpar();
};

class TelaTeste : public testing::Test {
protected:
    PastaTemp pasta;
    Tela tela;
    Roteiro roteiro;
    CapturaFala fala;
    CapturaSom som;
    std::vector<std::string> musicas;  // "" = parar_musica
    std::optional<costura::RaizDoJogo> raiz;
    std::optional<costura::OuvinteMusica> ouvinte_musica;

    void SetUp() override;
    void TearDown() override;
    // Arquivos de som tocados, na ordem.
    std::vector<std::string> sons_tocados() const;
    // Quantas vezes um arquivo tocou.
    int vezes(const std::string& arquivo) const;
};

}  // namespace apoio
