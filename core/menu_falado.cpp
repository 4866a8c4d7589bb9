#include "core/menu_falado.h"

#include "core/ajuda_teclas.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/som.h"

#include <cstddef>

namespace {
constexpr int FPS_MENU = 30;
}  // namespace

int selecao_circular(int atual, int delta, int total) {
    if (total <= 0) return 0;
    return ((atual + delta) % total + total) % total;
}

void rodar_menu_falado(Tela& tela, Relogio& relogio, const MenuFalado& menu) {
    const int total = static_cast<int>(menu.entradas.size());
    auto fala_de = [&](int i) {
        if (menu.fala_da_entrada) return menu.fala_da_entrada(i);
        return menu.entradas[static_cast<std::size_t>(i)];
    };
    int selecionado = 0;

    falar(menu.saudacao);
    if (!menu.fala_inicial.empty()) {
        falar(menu.fala_inicial, false);
    } else if (total > 0) {
        falar(fala_de(0), false);
    }

    LacoTela laco;
    laco.fps = FPS_MENU;
    laco.entrada.fechar = [&] {
        if (menu.ao_fechar) menu.ao_fechar();
        return Resposta::sair;
    };
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        switch (t.keysym.sym) {
            case SDLK_UP:
            case SDLK_DOWN:
                if (total == 0) break;
                selecionado = selecao_circular(selecionado, t.keysym.sym == SDLK_UP ? -1 : 1, total);
                tocar_do_banco("mover");
                falar(fala_de(selecionado));
                break;
            case SDLK_RETURN:
                if (menu.som_ao_confirmar) tocar_do_banco("confirmar");
                if (total > 0 && menu.ao_confirmar) return menu.ao_confirmar(tela, relogio, selecionado);
                break;
            case SDLK_ESCAPE:
                if (menu.ao_escape) return menu.ao_escape();
                break;
            case SDLK_F1:
                if (modo_acolhedor() && !menu.ajuda.empty()) {
                    falar_ajuda(menu.ajuda);
                    break;
                }
                [[fallthrough]];
            default:
                if (menu.outra_tecla) return menu.outra_tecla(t, selecionado);
                break;
        }
        return Resposta::continuar;
    };
    if (menu.desenhar) laco.desenhar = [&](const Tela& t) { menu.desenhar(t, selecionado); };
    rodar_tela(tela, relogio, laco);
}
