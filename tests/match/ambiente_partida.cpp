/*
 * Runs a whole match inside a test on a simulated clock: helper functions prepare map and ducks,
 * and the fixture replaces ticks, waiting, speech, music and ranking submission with lambdas over
 * its own fields. The match's own waits drive the script, since each short wait moves `agora`
 * forward and delivers the next queued batch of events. Batches must therefore be queued before
 * rodar_partida is called. Speech, long pauses and submissions go into one ordered log that the
 * query methods search by exact text.
 */
#include "match/ambiente_partida.h"

#include "core/aleatorio.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/fala_costura.h"
#include "core/som.h"
#include "ducks/gerenciador_patos.h"
#include "match/jogo.h"
#include "online/ranking.h"
#include "player/player.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <algorithm>
#include <stdexcept>

namespace teste_partida {

SDL_Event tecla(SDL_Keycode sym, bool repetida) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repetida ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    return e;
}

// The square is centred on where the player stands at the call: raio 3 clears 7 x 7 = 49 cells,
// and a null from celula is skipped. NPCs are removed from the whole map, not only from the
// square.
void limpar_arredores(Partida& partida, int raio) {
    Mapa& m = partida.mapa;
    const Jogador& jogador = partida.jogador;
    m.npcs.clear();
    for (int dx = -raio; dx <= raio; ++dx)
        for (int dy = -raio; dy <= raio; ++dy)
            if (Celula* c = celula(m, jogador.x + dx, jogador.y + dy)) *c = Celula{};
}

Pato pato_em(const std::string& tipo, int x, int y) {
    Pato p(tipo, 1);
    p.x = x;
    p.y = y;
    p.timer_atordoado = 1000;
    return p;
}

void so_estes_patos(GerenciadorPatos& gerenciador, std::vector<Pato> patos) {
    gerenciador.lista = std::move(patos);
    gerenciador.meta_ronda = 0;
}

SDL_Event fechar() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

void AmbientePartida::SetUp() {
    // Both roots must point into the temporary folder before anything below uses APPDATA() or the
    // sound folders. The final 1 overwrites a value left by an earlier test.
    setenv("APPDATA", (pasta.caminho / "usuario").c_str(), 1);
    raiz.emplace(pasta.caminho / "jogo");
    std::filesystem::create_directories(APPDATA());
    restaurar_padroes();
    // O relógio falso recomeça: nada do que outro teste deixou na fila de fala vale aqui.
    costura::zerar_estimativa_fala();
    // WAVs com os nomes do jogo: o SDL_mixer reconhece o conteúdo, não a extensão.
    for (const char* f : {"parede.wav", "madeira.ogg", "pedra.ogg", "porta.ogg", "item.ogg", "moeda.wav",
                          "erro_dinheiro.wav", "unstableplankstep1.ogg"})
        apoio::gravar_wav(PASTA_SONS_JOGO() / f, 20);
    for (const char* passo : {"shortgrassstep", "claystep", "deepsandstep", "marshstep", "unstableplankstep"})
        for (int i = 1; i <= 4; ++i) apoio::gravar_wav(PASTA_PASSOS() / (passo + std::to_string(i) + ".ogg"), 20);
    for (const char* f : {"trilhalagoa.ogg", "radio_loja.ogg"}) gravar_ogg_silencio(PASTA_SONS_JOGO() / f);

    // The mixer must be open, and the files above written, before the loaders run. A failed ASSERT
    // ends SetUp and skips the test body, but TearDown still runs.
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS | SDL_INIT_VIDEO), 0) << SDL_GetError();
    iniciar_mixer();
    ASSERT_TRUE(MIXER_DISPONIVEL);
    sons.clear();
    carregar_sons_loja();
    carregar_sons_mapa();
    carregar_som_parede();
    tela.janela = SDL_CreateWindow("teste", 0, 0, LARGURA_TELA, ALTURA_TELA, SDL_WINDOW_HIDDEN);
    ASSERT_NE(tela.janela, nullptr) << SDL_GetError();
    tela.renderizador = SDL_CreateRenderer(tela.janela, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(tela.renderizador, nullptr) << SDL_GetError();

    partida.jogador = criar_jogador();
    semear(2024);
    SDL_SetModState(KMOD_NONE);

    ouvinte_fala.emplace([this](const std::string& t, bool i) { registro.push_back({t, agora, i}); });
    ouvinte_musica.emplace([this](const std::string& m) { musicas.push_back(m); });
    // Kept twice: as numbers for direct checks, and as text such as "envio:340,3" to show its
    // order among the speech lines.
    envio.emplace([this](long long p, long long o) {
        envios.emplace_back(p, o);
        registro.push_back({"envio:" + std::to_string(p) + "," + std::to_string(o), agora});
    });
    fonte_ticks.emplace([this] { return agora; });
    // Waits of 1000 ms or more are logged, stamped with their starting instant, and deliver
    // nothing. Shorter ones count as frames: with salto 984, a 16 ms wait advances 1000 ms.
    // Delivery comes last, so a batch's action sees the clock already advanced.
    espera.emplace([this](uint32_t ms) {
        if (ms >= 1000) registro.push_back({"pausa:" + std::to_string(ms), agora});
        agora += ms;
        if (ms < 1000) agora += salto;
        // Um laço que não termina vira falha, não um teste travado.
        if (++esperas > 200000) throw std::runtime_error("a partida não terminou com o roteiro dado");
        if (ms < 1000) entregar_proximo();
    });
}

void AmbientePartida::TearDown() {
    // The hooks come off first, in reverse order of installation, so the clean-up below no longer
    // reaches lambdas that write into this fixture.
    espera.reset();
    fonte_ticks.reset();
    envio.reset();
    ouvinte_musica.reset();
    ouvinte_fala.reset();
    SDL_SetModState(KMOD_NONE);
    descarregar_som_parede();
    descarregar_sons_loja();
    descarregar_sons_mapa();
    liberar_textos();
    // Either pointer may still be null if SetUp stopped early. The renderer goes before the window
    // it draws on.
    if (tela.renderizador) SDL_DestroyRenderer(tela.renderizador);
    if (tela.janela) SDL_DestroyWindow(tela.janela);
    fechar_mixer();
    SDL_Quit();
}

void AmbientePartida::lote(std::vector<SDL_Event> eventos, SDL_Keymod mod, std::function<void()> antes) {
    lotes.push_back(Lote{std::move(eventos), mod, std::move(antes)});
}

void AmbientePartida::vazios(int n) {
    for (int i = 0; i < n; ++i) lote({});
}

void AmbientePartida::entregar_proximo() {
    // Runs before the empty-queue return, so ducks stay stunned after the script ends, and before
    // the batch's action, which can therefore override the timers.
    if (atordoar_patos) {
        for (Pato& pato : gerenciador.lista) pato.timer_atordoado = 1000;
    }
    if (lotes.empty()) return;
    Lote l = std::move(lotes.front());
    lotes.pop_front();
    if (l.antes) l.antes();
    // The modifiers are set after the action and before the events are queued. They stay in force
    // until the next batch replaces them.
    SDL_SetModState(l.mod);
    for (SDL_Event e : l.eventos) SDL_PushEvent(&e);
}

ResultadoPartida AmbientePartida::rodar_partida(const std::optional<ParamsMissao>& params) {
    // Discards events left by the window's creation or by an earlier run in the same test. The
    // clock object is new each time, but `partida` and `agora` carry over.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Relogio relogio;
    return jogar(tela, relogio, partida, params);
}

std::vector<std::string> AmbientePartida::falas() const {
    std::vector<std::string> v;
    for (const Linha& l : registro) v.push_back(l.texto);
    return v;
}

bool AmbientePartida::falou(const std::string& texto) const { return posicao(texto) >= 0; }

int AmbientePartida::posicao(const std::string& texto, std::size_t de) const {
    for (std::size_t i = de; i < registro.size(); ++i)
        if (registro[i].texto == texto) return static_cast<int>(i);
    return -1;
}

int AmbientePartida::vezes_tocado(const std::string& arquivo) const {
    return static_cast<int>(std::count_if(som.eventos.begin(), som.eventos.end(),
                                          [&](const EventoSom& e) { return e.arquivo == arquivo; }));
}

}  // namespace teste_partida
