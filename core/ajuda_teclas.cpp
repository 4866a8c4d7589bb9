#include "core/ajuda_teclas.h"

#include "core/fala.h"

std::string texto_ajuda(const AjudaTela& ajuda) {
    if (ajuda.teclas.empty()) return "";
    std::string texto = "Ajuda de " + ajuda.tela + ".";
    for (const TeclaAjuda& t : ajuda.teclas) texto += " " + t.tecla + ": " + t.acao + ".";
    // As teclas do histórico valem em toda tela, e cada ajuda as lembra; o
    // menu principal, porta de entrada, diz também onde fica o manual.
    texto += std::string(" ") + AJUDA_HISTORICO;
    if (ajuda.tela == ajuda::MENU_PRINCIPAL) texto += std::string(" ") + AJUDA_MANUAL;
    return texto;
}

void falar_ajuda(const AjudaTela& ajuda) {
    const std::string texto = texto_ajuda(ajuda);
    if (!texto.empty()) falar(texto);
}
