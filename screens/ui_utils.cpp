#include "screens/ui_utils.h"

#include "core/fala.h"
#include "core/som.h"
#include "core/texto.h"

#include <SDL.h>

namespace {
constexpr int FPS_MENU = 30;
constexpr Cor VERDE{0, 255, 0};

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

int selecao_circular(int atual, int delta, int total) {
    if (total <= 0) return 0;
    return ((atual + delta) % total + total) % total;
}

std::vector<SDL_Event> eventos_pendentes() {
    // Fotografia da fila: o que chegar durante o tratamento fica para o próximo quadro.
    std::vector<SDL_Event> eventos;
    SDL_PumpEvents();
    SDL_Event lote[64];
    int n;
    while ((n = SDL_PeepEvents(lote, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        eventos.insert(eventos.end(), lote, lote + n);
    return eventos;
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

    while (true) {
        if (menu.desenhar) menu.desenhar(tela, selecionado);
        apresentar(tela);
        for (const SDL_Event& e : eventos_pendentes()) {
            if (e.type == SDL_QUIT) {
                if (menu.ao_fechar) menu.ao_fechar();
                return;
            }
            // Segurar a tecla não repete a ação.
            if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
            switch (e.key.keysym.sym) {
                case SDLK_UP:
                case SDLK_DOWN:
                    if (total == 0) break;
                    selecionado = selecao_circular(selecionado, e.key.keysym.sym == SDLK_UP ? -1 : 1, total);
                    tocar_do_banco("mover");
                    falar(fala_de(selecionado));
                    break;
                case SDLK_RETURN:
                    tocar_do_banco("confirmar");
                    if (total > 0 && menu.ao_confirmar &&
                        menu.ao_confirmar(tela, relogio, selecionado) == ResultadoMenu::sair)
                        return;
                    break;
                case SDLK_ESCAPE:
                    if (menu.ao_escape && menu.ao_escape() == ResultadoMenu::sair) return;
                    break;
                default:
                    if (menu.outra_tecla && menu.outra_tecla(e.key, selecionado) == ResultadoMenu::sair) return;
                    break;
            }
        }
        relogio.tick(FPS_MENU);
    }
}

std::string ui_utils::_entrar_texto_base(Tela& tela, Relogio& relogio, const std::string& prompt, int max_len, bool mascarado) {
    falar(prompt);
    std::string texto;
    std::size_t n = 0;  // caracteres digitados
    const std::size_t maximo = max_len > 0 ? static_cast<std::size_t>(max_len) : 0;
    EntradaDeTextoAtiva entrada;
    TTF_Font* fonte_prompt = fonte("Arial", 30);
    TTF_Font* fonte_texto = fonte("Arial", 40);

    while (true) {
        limpar_tela(tela, PRETO);
        desenhar_texto_centrado(tela, prompt, fonte_prompt, BRANCO, 200);
        std::string mostrado = mascarado ? std::string(n, '*') : texto;
        desenhar_texto_centrado(tela, mostrado + "_", fonte_texto, VERDE, 300);
        apresentar(tela);

        // Enter só encerra depois dos eventos que já estavam na fila neste quadro.
        bool confirmado = false;
        for (const SDL_Event& e : eventos_pendentes()) {
            if (e.type == SDL_QUIT) return "";
            if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                switch (e.key.keysym.sym) {
                    case SDLK_RETURN:
                        tocar_do_banco("confirmar");
                        confirmado = true;
                        break;
                    case SDLK_ESCAPE:
                        return "";
                    case SDLK_BACKSPACE:
                        if (n > 0) {
                            texto = sem_ultimo_caractere(texto);
                            --n;
                        }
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
            } else if (e.type == SDL_TEXTINPUT) {
                std::string novo = e.text.text;
                if (n >= maximo || novo.empty() || !texto_imprimivel(novo)) continue;
                // Um texto de vários caracteres (tecla morta, IME) não passa do máximo.
                std::size_t cabe = maximo - n;
                if (contar_caracteres(novo) > cabe) novo = utf8_prefixo(novo, cabe);
                texto += novo;
                n += contar_caracteres(novo);
                falar(mascarado ? std::string("caractere") : novo);
            }
        }
        if (confirmado) return texto;
        relogio.tick(FPS_MENU);
    }
}

std::string entrar_texto(Tela& tela, Relogio& relogio, const std::string& prompt, int max_len) {
    return ui_utils::_entrar_texto_base(tela, relogio, prompt, max_len, false);
}

std::string entrar_senha(Tela& tela, Relogio& relogio, const std::string& prompt, int max_len) {
    return ui_utils::_entrar_texto_base(tela, relogio, prompt, max_len, true);
}
