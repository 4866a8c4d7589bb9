// A tabela de teclas: que modificadores um atalho exige, e qual linha age
// quando mais de uma atende a tecla.

#include "core/teclas_tela.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TeclasTela, AtalhoExigeCadaGrupoDeModificadorPorQualquerLado) {
    struct Caso {
        Atalho atalho;
        SDL_Keycode tecla;
        Uint16 mod;
        bool atende;
    } casos[] = {
        {{SDLK_n}, SDLK_n, KMOD_NONE, true},
        {{SDLK_n}, SDLK_n, KMOD_LSHIFT | KMOD_RCTRL, true},  // sem exigência, vale com qualquer um
        {{SDLK_n}, SDLK_m, KMOD_NONE, false},
        {{SDLK_t, KMOD_CTRL}, SDLK_t, KMOD_LCTRL, true},
        {{SDLK_t, KMOD_CTRL}, SDLK_t, KMOD_RCTRL, true},
        {{SDLK_t, KMOD_CTRL}, SDLK_t, KMOD_LSHIFT | KMOD_CAPS, false},
        {{SDLK_t, KMOD_CTRL}, SDLK_t, KMOD_NONE, false},
        {{SDLK_RETURN, KMOD_SHIFT}, SDLK_RETURN, KMOD_RSHIFT | KMOD_NUM, true},
        {{SDLK_RETURN, KMOD_SHIFT}, SDLK_KP_ENTER, KMOD_LSHIFT, false},
        {{SDLK_RETURN, KMOD_SHIFT | KMOD_CTRL}, SDLK_RETURN, KMOD_LSHIFT, false},
        {{SDLK_RETURN, KMOD_SHIFT | KMOD_CTRL}, SDLK_RETURN, KMOD_LSHIFT | KMOD_RCTRL, true},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(atalho_atende(c.atalho, c.tecla, c.mod), c.atende)
            << SDL_GetKeyName(c.tecla) << " exige " << c.atalho.exige << " com " << c.mod;
    }
}

// A primeira linha que atende e vale age; uma que não vale agora deixa a
// tecla para as seguintes; a resposta da ação chega ao laço como veio.
struct Estado {
    bool aberta = false;
    std::string feito;
};
bool fechada(const Estado& e) { return !e.aberta; }
bool aberta(const Estado& e) { return e.aberta; }
using Linha = LinhaTecla<Estado>;

TEST(TeclasTela, APrimeiraLinhaQueValeAge) {
    auto anota = [](const char* o_que, Resposta r) {
        return [o_que, r](Estado& e, const TeclaApertada&) {
            e.feito += o_que;
            return r;
        };
    };
    const TabelaTeclas<Estado> tabela{
        "Teste",
        {
            Linha{{{SDLK_UP}}, "Cima", "anda", anota("anda;", Resposta::continuar), fechada},
            Linha{{{SDLK_UP}, {SDLK_DOWN}}, "Setas, aberta", "escolhe", anota("escolhe;", Resposta::continuar), aberta},
            Linha{{{SDLK_RETURN, KMOD_SHIFT}}, "Shift mais Enter", "sai", anota("sai;", Resposta::sair_no_fim_do_lote)},
            Linha{{{SDLK_RETURN}}, "Enter", "confirma", anota("confirma;", Resposta::sair)},
        }};
    Estado e;
    EXPECT_EQ(despachar_tecla(tabela, e, SDLK_UP, KMOD_NONE), Resposta::continuar);
    EXPECT_EQ(despachar_tecla(tabela, e, SDLK_DOWN, KMOD_NONE), Resposta::continuar);  // só vale aberta
    e.aberta = true;
    EXPECT_EQ(despachar_tecla(tabela, e, SDLK_UP, KMOD_NONE), Resposta::continuar);
    EXPECT_EQ(despachar_tecla(tabela, e, SDLK_RETURN, KMOD_LSHIFT), Resposta::sair_no_fim_do_lote);
    EXPECT_EQ(despachar_tecla(tabela, e, SDLK_RETURN, KMOD_NONE), Resposta::sair);
    EXPECT_EQ(despachar_tecla(tabela, e, SDLK_F1, KMOD_NONE), Resposta::continuar);  // fora da tabela
    EXPECT_EQ(e.feito, "anda;escolhe;sai;confirma;");
}

}  // namespace
