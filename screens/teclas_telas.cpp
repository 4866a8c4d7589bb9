/*
 * Gathers the key help of the screens into one table, built on the first call and kept from then
 * on. The other functions walk it and compare the screen name exactly.
 */
#include "screens/teclas_telas.h"

#include "match/jogo.h"
#include "online/menu_ranking.h"
#include "screens/galeria_sons.h"
#include "screens/kdx_login.h"
#include "screens/menu.h"
#include "screens/menu_config.h"
#include "screens/missoes.h"
#include "screens/tutorial.h"
#include "screens/ui_utils.h"
#include "shops/loja_cabana.h"
#include "shops/loja_patos.h"

const std::vector<AjudaTela>& teclas_por_tela() {
    static const std::vector<AjudaTela> telas = {
        ajuda_menu_principal(), ajuda_configuracoes(), ajuda_galeria(),    ajuda_partida(),
        ajuda_tutorial(),       ajuda_capitulos(),     ajuda_briefing(),   ajuda_cabana(),
        ajuda_loja_patos(),     ajuda_login_kdx(),     ajuda_ranking(),    ajuda_entrada_texto(),
    };
    return telas;
}

const std::vector<TeclaAjuda>& teclas_da_tela(const std::string& tela) {
    // An unknown name still needs something to refer to after the return, so the empty list is
    // static.
    static const std::vector<TeclaAjuda> nenhuma;
    for (const AjudaTela& a : teclas_por_tela()) {
        if (a.tela == tela) return a.teclas;
    }
    return nenhuma;
}

std::string texto_ajuda(const std::string& tela) {
    for (const AjudaTela& a : teclas_por_tela()) {
        if (a.tela == tela) return texto_ajuda(a);
    }
    return "";
}

// An unknown name matches nothing and nothing is spoken.
void falar_ajuda(const std::string& tela) {
    for (const AjudaTela& a : teclas_por_tela()) {
        if (a.tela == tela) falar_ajuda(a);
    }
}
