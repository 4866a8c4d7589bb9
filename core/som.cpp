/*
 * Plays short effects and one music track through SDL_mixer. iniciar_mixer must succeed before
 * carregar_banco, because loading gives an empty sound while MIXER_DISPONIVEL is false; the same
 * flag gates playback, so a machine without audio runs in silence. Effects go from bank name to
 * sample to the first idle channel, with the volume kept on the sample. Music goes through
 * tocar_musica_caminho, which holds the current track in g_musica. The test listeners are told
 * about an effect after the attempt to play it.
 */
#include "core/som.h"

#include "core/config.h"
#include "core/console.h"
#include "core/som_costura.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <stdexcept>
#include <utility>

bool MIXER_DISPONIVEL = false;
std::map<std::string, Som> sons;

namespace {
// canal_livre and parar_som scan this range, so iniciar_mixer accepts the mixer only when it
// grants exactly this many channels.
constexpr int CANAIS = 64;

std::unique_ptr<Mix_Music, void (*)(Mix_Music*)> g_musica{nullptr, Mix_FreeMusic};
costura::FuncaoOuvinteSom g_ouvinte_som;
costura::FuncaoOuvinteMusica g_ouvinte_musica;
// Todo efeito carregado, sem prendê-lo: a galeria de sons acha aqui os sons
// que cada módulo guarda para si, inclusive os que vierem depois.
std::vector<std::weak_ptr<SomCarregado>> g_carregados;

// Tabela do banco: chave -> arquivo em sons/game.
const std::pair<const char*, const char*> BANCO[] = {
    {"mover", "mover.mp3"},
    {"confirmar", "confirmar.mp3"},
    {"tiro", "tiro.mp3"},
    {"item", "item.ogg"},
    {"recarregar", "recarregar.wav"},
    {"dano", "dano.wav"},
    {"vazio", "click_vazio.wav"},
    {"bip", "bip.wav"},
    {"pato_quack", "pato.wav"},
    {"boa", "boa.wav"},
    {"pato_voando", "pato_voando.wav"},
    {"asa_batendo", "asa_batendo.wav"},
    {"alerta", "alerta.wav"},
    {"ovo", "ovo.wav"},
    {"uni_chamada", "uni_chamada.wav"},
    {"uni_grito", "uni_grito.wav"},
    {"uni_passo", "uni_passo.wav"},
};

int para_mixer(double v) {
    // Written as a negation so that NaN also becomes 0. Between the limits, 0.8 gives 0.8 × 128 =
    // 102.4, rounded to 102.
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return MIX_MAX_VOLUME;
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

double volume_efeitos() { return config.ler_numero("volume_efeitos", 0.8); }

void avisar(const SomCarregado& s, int canal, bool com_pan, double pos, double esq, double dir) {
    if (!g_ouvinte_som) return;
    EventoSom e;
    e.arquivo = s.arquivo;
    e.canal = canal;
    e.com_pan = com_pan;
    e.posicao = pos;
    e.esquerda = esq;
    e.direita = dir;
    e.volume = s.volume;
    g_ouvinte_som(e);
}

// The channel is chosen here, not by passing -1 to Mix_PlayChannel, because panning has to be set
// on a known channel before the sound starts.
int canal_livre() {
    for (int c = 0; c < CANAIS; ++c) {
        if (!Mix_Playing(c)) return c;
    }
    return -1;
}
}  // namespace

void iniciar_mixer() {
    // O formato é pedido antes de abrir; se outro já abriu, ficamos com ele.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        console(std::string("AVISO: mixer indisponível: ") + SDL_GetError());
        MIXER_DISPONIVEL = false;
        return;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    int freq = 0;
    Uint16 formato = 0;
    int canais = 0;
    if (Mix_QuerySpec(&freq, &formato, &canais) == 0) {
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
            console(std::string("AVISO: mixer indisponível: ") + Mix_GetError());
            MIXER_DISPONIVEL = false;
            return;
        }
    }
    if (Mix_AllocateChannels(CANAIS) != CANAIS) {
        console(std::string("AVISO: mixer indisponível: ") + Mix_GetError());
        MIXER_DISPONIVEL = false;
        return;
    }
    MIXER_DISPONIVEL = true;
}

// A key whose file fails to load, or the logo when switched off, stays in the map with an empty
// sound, which the playing functions skip.
void carregar_banco() {
    sons.clear();
    sons["logo"] = config.ler_bool("logo_sound", true) ? carregar_som("logo.mp3") : Som{};
    for (const auto& [chave, arquivo] : BANCO) sons[chave] = carregar_som(arquivo);
}

// The order matters: samples and music are released while the mixer is still open, and playback
// stops before the track it reads is freed.
void fechar_mixer() {
    sons.clear();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        MIXER_DISPONIVEL = false;
        return;
    }
    int freq = 0;
    Uint16 formato = 0;
    int canais = 0;
    if (Mix_QuerySpec(&freq, &formato, &canais) != 0) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        g_musica.reset();
        Mix_CloseAudio();
    }
    MIXER_DISPONIVEL = false;
}

Som carregar_som(const std::string& arquivo, const fs::path& pasta, double volume) {
    if (!MIXER_DISPONIVEL) return {};
    fs::path caminho = pasta / arquivo;
    std::error_code ec;
    if (!fs::exists(caminho, ec)) {
        console("ERRO: arquivo não encontrado: " + caminho.string());
        return {};
    }
    Mix_Chunk* amostras = Mix_LoadWAV(caminho.string().c_str());
    if (!amostras) {
        console("ERRO ao carregar " + arquivo + ": " + Mix_GetError());
        return {};
    }
    auto som = std::make_shared<SomCarregado>();
    // The default deleter in SomCarregado is null, so the whole pointer is replaced, deleter
    // included. From here the samples are freed with the last Som.
    som->amostras = std::unique_ptr<Mix_Chunk, void (*)(Mix_Chunk*)>(amostras, Mix_FreeChunk);
    som->arquivo = arquivo;
    definir_volume(som, volume * volume_efeitos());
    // Dropping dead entries at each load keeps the list from growing with sounds already freed;
    // the rest keep their order.
    std::erase_if(g_carregados, [](const std::weak_ptr<SomCarregado>& w) { return w.expired(); });
    g_carregados.push_back(som);
    return som;
}

std::vector<Som> sons_carregados() {
    std::vector<Som> vivos;
    for (const auto& w : g_carregados) {
        if (Som s = w.lock()) vivos.push_back(std::move(s));
    }
    return vivos;
}

void tocar_musica(const std::string& arquivo) {
    if (!MIXER_DISPONIVEL) return;
    fs::path caminho = PASTA_SONS_JOGO() / arquivo;
    std::error_code ec;
    // A missing file leaves the current track playing, while one that exists but fails to load or
    // play throws after that track was stopped.
    if (!fs::exists(caminho, ec)) return;
    std::string erro = tocar_musica_caminho(caminho, config.ler_numero("volume_musica", 0.5), -1, 0);
    if (!erro.empty()) throw std::runtime_error(erro);
}

void parar_musica() {
    if (!MIXER_DISPONIVEL) return;
    Mix_HaltMusic();
    if (g_ouvinte_musica) g_ouvinte_musica("");
}

void atualizar_volumes() {
    double v = volume_efeitos();
    // Bank sounds are loaded with a volume of 1.0, so the setting alone is their full product
    // here.
    for (auto& [chave, som] : sons) {
        if (som) definir_volume(som, v);
    }
    if (MIXER_DISPONIVEL) Mix_VolumeMusic(para_mixer(config.ler_numero("volume_musica", 0.5)));
}

const Som& som_do_banco(const std::string& nome) {
    // Gives a missing name something lasting to refer to, and find avoids adding a key on lookup.
    // A reference to a bank entry dies when the bank is cleared.
    static const Som NENHUM;
    auto it = sons.find(nome);
    return it == sons.end() ? NENHUM : it->second;
}

void tocar_do_banco(const std::string& nome) {
    if (const Som& som = som_do_banco(nome)) tocar(som);
}

void tocar_musica_sem_falha(const std::string& arquivo) {
    // Um arquivo de música estragado deixa a tela em silêncio, não a derruba.
    try {
        tocar_musica(arquivo);
    } catch (const std::exception& e) {
        console("Erro ao tocar música: " + std::string(e.what()));
    }
}

void tocar_com_pan(const std::string& som_nome, double posicao_x) {
    if (!MIXER_DISPONIVEL) return;
    const Som& som = som_do_banco(som_nome);
    if (!som) return;
    int canal = canal_livre();
    if (canal < 0) {
        tocar(som);
        return;
    }
    // Position 256 with volume_efeitos at 0.8 gives pan 0.25, left 0.6 and right 0.2, sent as 153
    // and 51 out of 255. Positions outside 0 to 1024 are clamped, and NaN goes to the left edge.
    double pan = posicao_x / 1024.0;
    if (!(pan > 0.0)) pan = 0.0;
    if (pan > 1.0) pan = 1.0;
    double v = volume_efeitos();
    double esq = (1.0 - pan) * v;
    double dir = pan * v;
    auto ganho = [](double g) {
        int x = static_cast<int>(std::lround(g * 255.0));
        return static_cast<Uint8>(x < 0 ? 0 : (x > 255 ? 255 : x));
    };
    Mix_SetPanning(canal, ganho(esq), ganho(dir));
    int tocado = Mix_PlayChannel(canal, som->amostras.get(), 0);
    avisar(*som, tocado, true, posicao_x, esq, dir);
}

int tocar(const Som& som) {
    if (!MIXER_DISPONIVEL || !som || !som->amostras) return -1;
    int canal = canal_livre();
    if (canal >= 0) {
        // Um toque simples não herda a panorâmica de um toque anterior no canal.
        Mix_SetPanning(canal, 255, 255);
        canal = Mix_PlayChannel(canal, som->amostras.get(), 0);
    }
    avisar(*som, canal, false, 512, 1.0, 1.0);
    return canal;
}

void definir_volume(const Som& som, double volume) {
    if (!som) return;
    // The value is kept as given for the events; para_mixer clamps only what reaches the mixer.
    som->volume = volume;
    if (som->amostras) Mix_VolumeChunk(som->amostras.get(), para_mixer(volume));
}

void parar_som(const Som& som) {
    if (!MIXER_DISPONIVEL || !som || !som->amostras) return;
    for (int c = 0; c < CANAIS; ++c) {
        // Mix_GetChunk can still return the last sample of a finished channel, so Mix_Playing is
        // checked first. Comparing pointers leaves a separate load of the same file playing.
        if (Mix_Playing(c) && Mix_GetChunk(c) == som->amostras.get()) Mix_HaltChannel(c);
    }
}

// Passing -1 returns the number of busy channels; music isn't counted.
bool algum_canal_tocando() { return MIXER_DISPONIVEL && Mix_Playing(-1) > 0; }

std::string tocar_musica_caminho(const fs::path& caminho, double volume, int voltas, int fade_in_ms) {
    if (!MIXER_DISPONIVEL) return "mixer indisponível";
    // The old track is stopped before reset frees it. If loading fails, g_musica is left null and
    // the silence stays.
    Mix_HaltMusic();
    g_musica.reset(Mix_LoadMUS(caminho.string().c_str()));
    if (!g_musica) return std::string("não foi possível carregar ") + caminho.string() + ": " + Mix_GetError();
    Mix_VolumeMusic(para_mixer(volume));
    int r = fade_in_ms > 0 ? Mix_FadeInMusic(g_musica.get(), voltas, fade_in_ms) : Mix_PlayMusic(g_musica.get(), voltas);
    if (r != 0) return std::string("não foi possível tocar ") + caminho.string() + ": " + Mix_GetError();
    if (g_ouvinte_musica) g_ouvinte_musica(caminho.filename().string());
    return {};
}

void fade_out_musica(int ms) {
    if (MIXER_DISPONIVEL) Mix_FadeOutMusic(ms);
}

// A paused track still counts as playing.
bool musica_tocando() { return MIXER_DISPONIVEL && Mix_PlayingMusic(); }

costura::OuvinteSom::OuvinteSom(FuncaoOuvinteSom ouvinte) : troca(g_ouvinte_som, std::move(ouvinte)) {}
costura::OuvinteMusica::OuvinteMusica(FuncaoOuvinteMusica ouvinte) : troca(g_ouvinte_musica, std::move(ouvinte)) {}
