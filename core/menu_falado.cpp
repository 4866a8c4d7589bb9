/*
 * Runs a modal list that speaks entries as the selection reaches them. rodar_menu_falado speaks
 * the opening, then gives the screen loop its handlers. Keys go through the table in menu.teclas,
 * whose rows act on one MenuAberto holding the selection and answer whether the loop goes on.
 */
#include "core/menu_falado.h"

#include "core/fala.h"
#include "core/som.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <cstddef>

namespace {
constexpr int FPS_MENU = 30;

// Without a callback, i indexes entradas unchecked; callers rule out an empty list first.
std::string fala_de(const MenuFalado& menu, int i) {
    if (menu.fala_da_entrada) return menu.fala_da_entrada(i);
    return menu.entradas[static_cast<std::size_t>(i)];
}

void mover(MenuAberto& m, int delta) {
    const MenuFalado& menu = m.menu;
    const int total = static_cast<int>(menu.entradas.size());
    const int destino = m.selecionado + delta;
    // An empty list counts as an edge both ways, so na_ponta can still answer there.
    const bool na_borda = total == 0 || destino < 0 || destino >= total;
    if (!menu.circular && na_borda && menu.na_ponta) {
        menu.na_ponta(delta);
        return;
    }
    if (total == 0) return;
    // With three entries, Down on entry 2 wraps to 0 if circular; otherwise clamp keeps 2, which
    // is spoken again.
    m.selecionado = menu.circular ? selecao_circular(m.selecionado, delta, total) : std::clamp(destino, 0, total - 1);
    tocar_do_banco("mover");
    falar(fala_de(menu, m.selecionado));
}
}  // namespace

int selecao_circular(int atual, int delta, int total) {
    if (total <= 0) return 0;
    // In C++ the remainder keeps the sign: from 0 with delta -1 and total 5, -1 + 5 gives 4. The
    // outer % brings sums such as 6 back to 1.
    return ((atual + delta) % total + total) % total;
}

LinhaTecla<MenuAberto> menu_falado::setas(std::string acao, std::string tecla) {
    LinhaTecla<MenuAberto> l;
    l.atalhos = {{SDLK_UP}, {SDLK_DOWN}};
    l.tecla = std::move(tecla);
    l.acao = std::move(acao);
    l.agir = [](MenuAberto& m, const TeclaApertada& t) {
        // Any key but Up moves down, so another shortcut added to this row would too.
        mover(m, t.tecla == SDLK_UP ? -1 : 1);
        return Resposta::continuar;
    };
    return l;
}

LinhaTecla<MenuAberto> menu_falado::enter(std::string acao) {
    LinhaTecla<MenuAberto> l;
    l.atalhos = {{SDLK_RETURN}};
    l.tecla = "Enter";
    l.acao = std::move(acao);
    l.agir = [](MenuAberto& m, const TeclaApertada&) {
        if (m.menu.som_ao_confirmar) tocar_do_banco("confirmar");
        // The sound above may play on an empty list, but ao_confirmar needs an index that exists.
        if (!m.menu.entradas.empty() && m.menu.ao_confirmar) return m.menu.ao_confirmar(m.tela, m.relogio, m.selecionado);
        return Resposta::continuar;
    };
    return l;
}

LinhaTecla<MenuAberto> menu_falado::escape(std::string acao) {
    LinhaTecla<MenuAberto> l;
    l.atalhos = {{SDLK_ESCAPE}};
    l.tecla = "Escape";
    l.acao = std::move(acao);
    l.agir = [](MenuAberto& m, const TeclaApertada&) {
        // Without ao_escape the menu stays open.
        return m.menu.ao_escape ? m.menu.ao_escape() : Resposta::continuar;
    };
    return l;
}

void rodar_menu_falado(Tela& tela, Relogio& relogio, const MenuFalado& menu) {
    // The handlers below hold references to this local, which is fine because rodar_tela blocks
    // until the menu closes.
    MenuAberto aberto{menu, tela, relogio, 0};

    if (!menu.saudacao.empty()) falar(menu.saudacao);
    if (menu.fala_inicial) {
        if (!menu.fala_inicial->empty()) falar(*menu.fala_inicial, false);
    } else if (!menu.entradas.empty()) {
        falar(fala_de(menu, 0), false);
    }

    LacoTela laco;
    laco.fps = FPS_MENU;
    laco.entrada.fechar = [&] {
        if (menu.ao_fechar) menu.ao_fechar();
        return Resposta::sair;
    };
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        // Vale o modificador do momento da tecla também: num toque rápido ele
        // já foi solto quando o laço trata o evento.
        const Uint16 mod = t.keysym.mod | SDL_GetModState();
        return despachar_tecla(*menu.teclas, aberto, t.keysym.sym, mod);
    };
    // Left unset without a drawing callback, so the loop neither draws nor presents.
    if (menu.desenhar) laco.desenhar = [&](const Tela& t) { menu.desenhar(t, aberto.selecionado); };
    rodar_tela(tela, relogio, laco);
}
