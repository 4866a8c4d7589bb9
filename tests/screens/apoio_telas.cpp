/*
 * Supplies what screen tests need to run a screen loop with no real player, clock or visible
 * window. Small builders fill SDL events by hand, and Roteiro queues them in batches. Its wait
 * hook moves a fake clock and pushes the next batch into SDL's queue, so the loop under test
 * drives its own input just by waiting. TelaTeste prepares a temporary game folder, mixer, sounds
 * and hidden window around each test, then releases them.
 */
#include "screens/apoio_telas.h"

#include "core/config.h"
#include "core/constantes.h"
#include "core/fala_costura.h"
#include "core/som.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace apoio {

void gravar_mp3_silencio(const std::filesystem::path& caminho, int quadros) {
    std::filesystem::create_directories(caminho.parent_path());
    // 128 kbit/s, 44100 Hz, mono: 417 bytes por quadro; informação lateral zerada = silêncio.
    std::string quadro(417, '\0');
    // These four bytes form the frame header and the other 413 stay zero. The size follows from
    // 144 * 128000 / 44100 = 417.9, cut to 417 because the header sets no padding.
    quadro[0] = '\xFF';
    quadro[1] = '\xFB';
    quadro[2] = '\x90';
    quadro[3] = '\xC4';
    std::ofstream f(caminho, std::ios::binary);
    for (int i = 0; i < quadros; ++i) f << quadro;
}

SDL_Event tecla(SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event tecla_segurada(SDL_Keycode sym) {
    SDL_Event e = tecla(sym);
    e.key.repeat = 1;
    return e;
}

SDL_Event texto(const std::string& t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event starts zeroed and the copy stops one byte short, so the text always ends in a
    // null; longer text is cut.
    std::strncpy(e.text.text, t.c_str(), sizeof e.text.text - 1);
    return e;
}

SDL_Event fechar() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

Roteiro::Roteiro()
    : fonte_ticks([this] { return agora; }), espera([this](uint32_t ms) {
          agora += ms;
          // With the default limit of 5000, wait 5001 throws, which breaks out of a loop that
          // would otherwise hang the test.
          if (++esperas > limite) throw std::runtime_error("a tela não terminou com o roteiro dado");
          entregar_proximo();
      }) {}

Roteiro& Roteiro::quadro(std::vector<SDL_Event> eventos, std::function<void()> antes_do_quadro) {
    quadros.push_back(std::move(eventos));
    antes.push_back(std::move(antes_do_quadro));
    return *this;
}

// Pumping first brings pending system events into the queue so the flush removes them too. The
// first batch then arrives without a wait, while agora is still unchanged.
void Roteiro::comecar() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    entregar_proximo();
}

void Roteiro::limpar() {
    quadros.clear();
    antes.clear();
}

void Roteiro::entregar_proximo() {
    if (quadros.empty()) return;
    // The callback must not call limpar, because both fronts are still used after it returns. Once
    // the batches run out, waits only advance the clock.
    if (antes.front()) antes.front()();
    for (SDL_Event e : quadros.front()) SDL_PushEvent(&e);
    quadros.pop_front();
    antes.pop_front();
}

void TelaTeste::SetUp() {
    setenv("APPDATA", (pasta.caminho / "usuario").c_str(), 1);
    raiz.emplace(pasta.caminho / "jogo");
    std::filesystem::create_directories(APPDATA());
    restaurar_padroes();
    // O relógio falso recomeça: nada do que outro teste deixou na fila de fala vale aqui.
    costura::zerar_estimativa_fala();
    // WAVs com os nomes do banco: o SDL_mixer reconhece o conteúdo, não a extensão.
    for (const char* f : {"mover.mp3", "confirmar.mp3", "click_vazio.wav"}) gravar_wav(PASTA_SONS_JOGO() / f);
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS | SDL_INIT_VIDEO), 0) << SDL_GetError();
    iniciar_mixer();
    sons.clear();
    sons["mover"] = carregar_som("mover.mp3");
    sons["confirmar"] = carregar_som("confirmar.mp3");
    sons["vazio"] = carregar_som("click_vazio.wav");
    tela.janela = SDL_CreateWindow("teste", 0, 0, LARGURA_TELA, ALTURA_TELA, SDL_WINDOW_HIDDEN);
    ASSERT_NE(tela.janela, nullptr) << SDL_GetError();
    tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(tela.renderizador, nullptr) << SDL_GetError();
    ouvinte_musica.emplace([this](const std::string& m) { musicas.push_back(m); });
    SDL_SetModState(KMOD_NONE);
}

void TelaTeste::TearDown() {
    ouvinte_musica.reset();
    liberar_textos();
    // A failed ASSERT in SetUp still leads here, so either pointer may be null.
    if (tela.renderizador) SDL_DestroyRenderer(tela.renderizador);
    if (tela.janela) SDL_DestroyWindow(tela.janela);
    fechar_mixer();
    SDL_Quit();
}

std::vector<std::string> TelaTeste::sons_tocados() const {
    std::vector<std::string> v;
    for (const auto& e : som.eventos) v.push_back(e.arquivo);
    return v;
}

int TelaTeste::vezes(const std::string& arquivo) const {
    auto v = sons_tocados();
    return static_cast<int>(std::count(v.begin(), v.end(), arquivo));
}

}  // namespace apoio
