#include "screens/ui_utils.h"

#include "core/config.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/som.h"
#include "core/texto.h"
#include "core/ajuda_teclas.h"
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
}  // namespace

std::string ui_utils::_filtrar_digitado(const std::string& digitado, std::size_t digitados, std::size_t maximo) {
    if (digitados >= maximo || digitado.empty() || !texto_imprimivel(digitado)) return {};
    // Uma tecla que passaria do máximo (o texto de vários caracteres de uma
    // tecla morta ou de um IME) é ignorada inteira, sem palavra.
    return contar_caracteres(digitado) > maximo - digitados ? std::string() : digitado;
}

std::string ui_utils::_entrar_texto_base(Tela& tela, Relogio& relogio, const std::string& pedido, int limite,
                                         bool mascarado) {
    falar(pedido);
    std::string texto;
    std::size_t n = 0;  // caracteres digitados
    const std::size_t maximo = limite > 0 ? static_cast<std::size_t>(limite) : 0;
    EntradaDeTextoAtiva entrada;
    TTF_Font* fonte_pedido = fonte("Arial", 30);
    TTF_Font* fonte_texto = fonte("Arial", 40);
    bool confirmado = false;

    LacoTela laco;
    laco.fps = FPS_ENTRADA;
    laco.desenhar = [&](const Tela& t) {
        limpar_tela(t, PRETO);
        desenhar_texto_centrado(t, pedido, fonte_pedido, BRANCO, 200);
        std::string mostrado = mascarado ? std::string(n, '*') : texto;
        desenhar_texto_centrado(t, mostrado + "_", fonte_texto, VERDE, 300);
    };
    laco.entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        switch (t.keysym.sym) {
            case SDLK_RETURN:
                // Enter só encerra depois dos eventos que já estavam na fila com ele.
                tocar_do_banco("confirmar");
                confirmado = true;
                return Resposta::sair_no_fim_do_lote;
            case SDLK_ESCAPE:
                confirmado = false;
                return Resposta::sair;
            case SDLK_BACKSPACE:
                if (n > 0) {
                    texto = sem_ultimo_caractere(texto);
                    --n;
                }
                break;
            case SDLK_F1:
                if (modo_acolhedor()) falar_ajuda(ajuda::ENTRADA_TEXTO);
                break;
            case SDLK_F2:
                if (mascarado) {
                    falar("Senha com " + std::to_string(n) + " caracteres.");
                } else {
                    falar("Texto atual: " + (texto.empty() ? std::string("Vazio") : texto));
                }
                break;
            default:
                break;
        }
        return Resposta::continuar;
    };
    // Escape e a janela fechada cancelam, mesmo depois de um Enter no mesmo lote.
    laco.entrada.fechar = [&] {
        confirmado = false;
        return Resposta::sair;
    };
    laco.entrada.texto = [&](const std::string& digitado) {
        const std::string novo = ui_utils::_filtrar_digitado(digitado, n, maximo);
        if (novo.empty()) return Resposta::continuar;
        texto += novo;
        n += contar_caracteres(novo);
        falar(mascarado ? std::string("caractere") : novo);
        return Resposta::continuar;
    };
    rodar_tela(tela, relogio, laco);
    return confirmado ? texto : std::string();
}

std::string entrar_texto(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo) {
    return ui_utils::_entrar_texto_base(tela, relogio, pedido, maximo, false);
}

std::string entrar_senha(Tela& tela, Relogio& relogio, const std::string& pedido, int maximo) {
    return ui_utils::_entrar_texto_base(tela, relogio, pedido, maximo, true);
}
