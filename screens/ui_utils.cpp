#include "screens/ui_utils.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/som.h"
#include "core/texto.h"
#include "core/teclas_tela.h"
#include "core/cores.h"

#include <SDL.h>

namespace {
constexpr int FPS_ENTRADA = 30;
using cores::VERDE;

// Liga a entrada de texto do SDL e devolve o estado anterior na saída.
struct EntradaDeTextoAtiva {
    bool ja_estava = SDL_IsTextInputActive() == SDL_TRUE;
    EntradaDeTextoAtiva() { SDL_StartTextInput(); }
    ~EntradaDeTextoAtiva() {
        if (!ja_estava) SDL_StopTextInput();
    }
    EntradaDeTextoAtiva(const EntradaDeTextoAtiva&) = delete;
    EntradaDeTextoAtiva& operator=(const EntradaDeTextoAtiva&) = delete;
};

// O que a entrada aberta guarda, e o que as teclas mudam.
struct EntradaAberta {
    std::string texto;
    std::size_t n = 0;  // caracteres digitados
    bool mascarado = false;
    bool confirmado = false;
};

const TabelaTeclas<EntradaAberta>& teclas() {
    static const TabelaTeclas<EntradaAberta> tabela{
        ajuda::ENTRADA_TEXTO,
        {
            // O texto digitado chega pelo tratador de texto, não pelo de teclas.
            linha_so_na_ajuda<EntradaAberta>("Letras, números e espaço", "digitam"),
            {{{SDLK_BACKSPACE}},
             "Backspace",
             "apaga o último caractere",
             [](EntradaAberta& e, const TeclaApertada&) {
                 if (e.n > 0) {
                     e.texto = sem_ultimo_caractere(e.texto);
                     --e.n;
                 }
                 return Resposta::continuar;
             }},
            {{{SDLK_F2}},
             "F2",
             "fala o que foi digitado",
             [](EntradaAberta& e, const TeclaApertada&) {
                 if (e.mascarado) {
                     falar("Senha com " + std::to_string(e.n) + " caracteres.");
                 } else {
                     falar("Texto atual: " + (e.texto.empty() ? std::string("Vazio") : e.texto));
                 }
                 return Resposta::continuar;
             }},
            {{{SDLK_RETURN}},
             "Enter",
             "confirma",
             [](EntradaAberta& e, const TeclaApertada&) {
                 // Enter só encerra depois dos eventos que já estavam na fila com ele.
                 tocar_do_banco("confirmar");
                 e.confirmado = true;
                 return Resposta::sair_no_fim_do_lote;
             }},
            {{{SDLK_ESCAPE}},
             "Escape",
             "cancela",
             [](EntradaAberta& e, const TeclaApertada&) {
                 e.confirmado = false;
                 return Resposta::sair;
             }},
            linha_f1<EntradaAberta>(),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_entrada_texto() { return ajuda_da_tabela(teclas()); }

std::string ui_utils::_filtrar_digitado(const std::string& digitado, std::size_t digitados, std::size_t maximo) {
    if (digitados >= maximo || digitado.empty() || !texto_imprimivel(digitado)) return {};
    // Uma tecla que passaria do máximo (o texto de vários caracteres de uma
    // tecla morta ou de um IME) é ignorada inteira, sem palavra.
    return contar_caracteres(digitado) > maximo - digitados ? std::string() : digitado;
}

std::string ui_utils::_entrar_texto_base(Tela& tela, Relogio& relogio, const std::string& pedido, int limite,
                                         bool mascarado) {
    falar(pedido);
    EntradaAberta e;
    e.mascarado = mascarado;
    const std::size_t maximo = limite > 0 ? static_cast<std::size_t>(limite) : 0;
    EntradaDeTextoAtiva entrada;
    TTF_Font* fonte_pedido = fonte("Arial", 30);
    TTF_Font* fonte_texto = fonte("Arial", 40);

    LacoTela laco;
    laco.fps = FPS_ENTRADA;
    laco.desenhar = [&](const Tela& t) {
        limpar_tela(t, PRETO);
        desenhar_texto_centrado(t, pedido, fonte_pedido, BRANCO, 200);
        std::string mostrado = mascarado ? std::string(e.n, '*') : e.texto;
        desenhar_texto_centrado(t, mostrado + "_", fonte_texto, VERDE, 300);
    };
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        return despachar_tecla(teclas(), e, t.keysym.sym, t.keysym.mod);
    };
    // Escape e a janela fechada cancelam, mesmo depois de um Enter no mesmo lote.
    laco.entrada.fechar = [&] {
        e.confirmado = false;
        return Resposta::sair;
    };
    laco.entrada.texto = [&](const std::string& digitado) {
        const std::string novo = ui_utils::_filtrar_digitado(digitado, e.n, maximo);
        if (novo.empty()) return Resposta::continuar;
        e.texto += novo;
        e.n += contar_caracteres(novo);
        falar(mascarado ? std::string("caractere") : novo);
        return Resposta::continuar;
    };
    rodar_tela(tela, relogio, laco);
    return e.confirmado ? e.texto : std::string();
}

std::string entrar_texto(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo) {
    return ui_utils::_entrar_texto_base(tela, relogio, pedido, maximo, false);
}

std::string entrar_senha(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo) {
    return ui_utils::_entrar_texto_base(tela, relogio, pedido, maximo, true);
}
