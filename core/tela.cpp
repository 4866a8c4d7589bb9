/*
 * Draws text and simple shapes with SDL, caching fonts and rendered text so that repeated frames
 * skip the costly work. fonte resolves a family to a file, opens it once per size and style, and
 * returns a pointer that the cache owns. The text functions turn that pointer, the string and the
 * colour into a texture, reused while the renderer stays the same. The caches are globals without
 * a lock, so calls that use them must not overlap. After liberar_textos, font pointers obtained
 * earlier are invalid.
 */
#include "core/tela.h"

#include "core/console.h"
#include "core/plataforma.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {
struct FecharFonte {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct DestruirTextura {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
// A texture belongs to the renderer that made it, so dono is kept to tell when a cached one can't
// be used.
struct TexturaTexto {
    std::unique_ptr<SDL_Texture, DestruirTextura> textura;
    SDL_Renderer* dono = nullptr;
    int w = 0, h = 0;
};

std::map<std::pair<std::string, bool>, std::string> g_arquivos;  // (família, negrito) -> arquivo
std::map<std::tuple<std::string, int>, std::unique_ptr<TTF_Font, FecharFonte>> g_fontes;
std::map<std::tuple<TTF_Font*, std::string, int>, TexturaTexto> g_textos;
constexpr std::size_t LIMITE_TEXTOS = 512;

// O arquivo da família vem da camada de plataforma (fontconfig ou pasta de fontes do Windows).
std::string arquivo_da_familia(const std::string& familia, bool negrito) {
    auto chave = std::make_pair(familia, negrito);
    auto it = g_arquivos.find(chave);
    if (it != g_arquivos.end()) return it->second;
    std::string arquivo = arquivo_de_fonte(familia, negrito);
    g_arquivos[chave] = arquivo;
    return arquivo;
}

SDL_Color para_sdl(Cor c) { return SDL_Color{c.r, c.g, c.b, 255}; }

// The returned pointer may die at the next call, which can empty the cache or replace the entry,
// so callers draw with it at once.
const TexturaTexto* textura_do_texto(const Tela& tela, const std::string& texto, TTF_Font* f, Cor cor) {
    if (!tela.renderizador || !f || texto.empty()) return nullptr;
    // Packs the colour into one number for the key: Cor{34, 139, 34} becomes 0x228B22.
    int cor_chave = (cor.r << 16) | (cor.g << 8) | cor.b;
    auto chave = std::make_tuple(f, texto, cor_chave);
    auto it = g_textos.find(chave);
    if (it != g_textos.end() && it->second.dono == tela.renderizador) return &it->second;
    // The whole cache is dropped at the limit, with no record of use; texts still on screen are
    // rendered again at their next draw.
    if (g_textos.size() >= LIMITE_TEXTOS) g_textos.clear();
    SDL_Surface* sup = TTF_RenderUTF8_Blended(f, texto.c_str(), para_sdl(cor));
    if (!sup) return nullptr;
    TexturaTexto t;
    t.textura.reset(SDL_CreateTextureFromSurface(tela.renderizador, sup));
    t.w = sup->w;
    t.h = sup->h;
    t.dono = tela.renderizador;
    SDL_FreeSurface(sup);
    if (!t.textura) return nullptr;
    auto [pos, _] = g_textos.insert_or_assign(chave, std::move(t));
    return &pos->second;
}
}  // namespace

TTF_Font* fonte(const std::string& familia, int tamanho, bool negrito) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    std::string arquivo = arquivo_da_familia(familia, negrito);
    if (arquivo.empty()) return nullptr;
    // Style is set on the font object itself, so regular and bold taken from the same file need
    // separate entries, told apart by the suffix.
    auto chave = std::make_tuple(arquivo + (negrito ? "#b" : ""), tamanho);
    auto it = g_fontes.find(chave);
    if (it != g_fontes.end()) return it->second.get();
    TTF_Font* f = TTF_OpenFont(arquivo.c_str(), tamanho);
    if (!f) {
        console("Aviso: fonte indisponível: " + arquivo);
        // The null entry remembers the failure: later calls return null without trying to open the
        // file or warning again.
        g_fontes[chave] = nullptr;
        return nullptr;
    }
    // Se a família não tem arquivo em negrito, o SDL_ttf engrossa o traço.
    if (negrito && arquivo_da_familia(familia, false) == arquivo) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    g_fontes[chave].reset(f);
    return f;
}

void limpar_tela(const Tela& tela, Cor cor) {
    if (!tela.renderizador) return;
    SDL_SetRenderDrawColor(tela.renderizador, cor.r, cor.g, cor.b, 255);
    SDL_RenderClear(tela.renderizador);
}

void desenhar_texto(const Tela& tela, const std::string& texto, TTF_Font* f, Cor cor, int x, int y) {
    const TexturaTexto* t = textura_do_texto(tela, texto, f, cor);
    if (!t) return;
    SDL_Rect destino{x, y, t->w, t->h};
    SDL_RenderCopy(tela.renderizador, t->textura.get(), nullptr, &destino);
}

void desenhar_texto_centrado(const Tela& tela, const std::string& texto, TTF_Font* f, Cor cor, int y) {
    const TexturaTexto* t = textura_do_texto(tela, texto, f, cor);
    if (!t) return;
    // A text 200 pixels wide starts 100 left of the middle; one wider than the window gets a
    // negative x and is cut on both sides.
    SDL_Rect destino{(LARGURA_TELA - t->w) / 2, y, t->w, t->h};
    SDL_RenderCopy(tela.renderizador, t->textura.get(), nullptr, &destino);
}

void desenhar_retangulo(const Tela& tela, Cor cor, int x, int y, int w, int h) {
    if (!tela.renderizador) return;
    SDL_SetRenderDrawColor(tela.renderizador, cor.r, cor.g, cor.b, 255);
    SDL_Rect r{x, y, w, h};
    SDL_RenderFillRect(tela.renderizador, &r);
}

void desenhar_circulo(const Tela& tela, Cor cor, int cx, int cy, int raio) {
    if (!tela.renderizador || raio < 0) return;
    // Uma faixa horizontal por linha, tudo numa só chamada.
    thread_local std::vector<SDL_Rect> faixas;
    faixas.clear();
    for (int dy = -raio; dy <= raio; ++dy) {
        // Half the strip's width, by Pythagoras. With raio 10, dy 0 gives 10 and a strip of 21
        // pixels, dy 6 gives 8 and 17, and dy 10 gives 0 and 1.
        int meia = static_cast<int>(std::sqrt(static_cast<double>(raio * raio - dy * dy)));
        faixas.push_back(SDL_Rect{cx - meia, cy + dy, 2 * meia + 1, 1});
    }
    SDL_SetRenderDrawColor(tela.renderizador, cor.r, cor.g, cor.b, 255);
    SDL_RenderFillRects(tela.renderizador, faixas.data(), static_cast<int>(faixas.size()));
}

Cor cor_do_terreno(const std::string& tipo) {
    if (tipo == "grama") return Cor{34, 139, 34};
    if (tipo == "lama") return Cor{139, 69, 19};
    if (tipo == "pedra") return Cor{100, 100, 100};
    if (tipo == "agua") return Cor{0, 105, 148};
    if (tipo == "loja") return Cor{101, 67, 33};
    return PRETO;
}

void desenhar_terreno_e_marcador(const Tela& tela, const std::string& tipo) {
    limpar_tela(tela, cor_do_terreno(tipo));
    desenhar_circulo(tela, Cor{255, 0, 0}, LARGURA_TELA / 2, ALTURA_TELA / 2, 10);
}

void apresentar(const Tela& tela) {
    if (tela.renderizador) SDL_RenderPresent(tela.renderizador);
}

void liberar_textos() {
    // Texts go first because their keys hold font pointers: a font opened later could get the same
    // address and match an old texture.
    g_textos.clear();
    g_fontes.clear();
}
