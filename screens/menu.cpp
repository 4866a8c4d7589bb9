#include "screens/menu.h"

#include "core/acolhedor.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/menu_falado.h"
#include "core/som.h"
#include "core/volume.h"
#include "match/jogo.h"
#include "online/menu_ranking.h"
#include "core/ajuda_teclas.h"
#include "core/cores.h"
#include "screens/kdx_login.h"
#include "screens/menu_config.h"
#include "screens/missoes.h"
#include "screens/tutorial.h"
#include "screens/ui_utils.h"
#include "shops/loja_patos.h"

#include <SDL.h>

const std::vector<std::string> OPCOES_MENU_PRINCIPAL = {
    "Jogar",       "Modo Tutorial", "Modo Missão",   "Login Clube KDX",
    "Loja dos Patos", "Ver Ranking", "Configurações", "Sair",
};

const std::string AJUDA_MENU_PRINCIPAL =
    "Ajuda. Setas navegam no menu. Enter confirma. No jogo, espaço ou control atiram, C fala posição, Tab fala "
    "status e em configurações existe diagnóstico do sistema. " +
    std::string(AJUDA_HISTORICO) + " " + AJUDA_MANUAL;

namespace {
enum Opcao { JOGAR, TUTORIAL, MISSAO, LOGIN_KDX, LOJA_PATOS, RANKING, CONFIGURACOES, SAIR };

using namespace cores::menu_principal;
const char* const MUSICA_MENU = "musica_fundo.mp3";

std::string nome_jogador() {
    ordered_json v = config.ler("player_name");
    if (v.is_null()) return "Herói";
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// A introdução: qualquer tecla ou pedido de fechar só a pula. Nada é desenhado.
void tocar_intro(Tela& tela, Relogio& relogio) {
    const Som& logo = som_do_banco("logo");
    if (!logo || !config.ler_bool("logo_sound", true)) return;
    tocar(logo);
    // Modo acolhedor: atrás das boas-vindas, sem cortá-las.
    falar("Brejaval. Pressione Enter para pular a introdução.", !modo_acolhedor());
    LacoTela laco;
    laco.fps = 60;
    laco.entrada.tecla = [](const SDL_KeyboardEvent&) { return Resposta::sair; };
    laco.entrada.fechar = [] { return Resposta::sair; };
    laco.entrada.historico = false;
    laco.quadro = [](uint32_t) { return algum_canal_tocando() ? Resposta::continuar : Resposta::sair; };
    // Sem mixer nada toca: as teclas já na fila ficam para o menu.
    if (algum_canal_tocando()) rodar_tela(tela, relogio, laco);
    parar_som(logo);
}

void desenhar(const Tela& tela, int selecionado) {
    limpar_tela(tela, FUNDO);
    TTF_Font* grande = fonte("Arial", 40, true);
    desenhar_texto_centrado(tela, "BREJAVAL", grande, COR_TITULO, 90);
    // Lido a cada quadro: um nome novo aparece na hora.
    desenhar_texto_centrado(tela, "Jogador: " + nome_jogador(), fonte("Arial", 24), COR_JOGADOR, 150);
    for (int i = 0; i < static_cast<int>(OPCOES_MENU_PRINCIPAL.size()); ++i) {
        desenhar_texto_centrado(tela, OPCOES_MENU_PRINCIPAL[static_cast<std::size_t>(i)], grande,
                                i == selecionado ? BRANCO : COR_APAGADA, 210 + 44 * i);
    }
}

// Partida, tutorial e missões param a música do menu e a recomeçam na volta.
void rodar_modo_de_jogo(Tela& tela, Relogio& relogio, Partida& partida, int opcao) {
    parar_musica();
    switch (opcao) {
        case JOGAR:
            jogar(tela, relogio, partida, std::nullopt);
            break;
        case TUTORIAL:
            iniciar_tutorial(tela, relogio, partida);
            break;
        case MISSAO:
            iniciar_cronicas(tela, relogio, partida);
            break;
        default:
            break;
    }
    // Modo acolhedor: o fim da partida (ou do tutorial) é ouvido antes da música e da volta.
    aguardar_resultado(tela, relogio);
    tocar_musica(MUSICA_MENU);
    falar("De volta ao menu principal.");
}

// Uma tela aberta com a música do menu tocando; na volta, "Menu principal.".
template <typename Abrir>
void rodar_tela_do_menu(Tela& tela, Relogio& relogio, Abrir abrir) {
    abrir(tela, relogio);
    // Modo acolhedor: uma despedida da tela é ouvida antes.
    aguardar_resultado(tela, relogio);
    falar("Menu principal.");
}

Resposta confirmar(Tela& tela, Relogio& relogio, Partida& partida, int selecionado) {
    switch (selecionado) {
        case JOGAR:
        case TUTORIAL:
        case MISSAO:
            rodar_modo_de_jogo(tela, relogio, partida, selecionado);
            break;
        case LOGIN_KDX:
            rodar_tela_do_menu(tela, relogio, abrir_login_kdx);
            break;
        case LOJA_PATOS:
            rodar_tela_do_menu(tela, relogio, abrir_loja_patos);
            break;
        case RANKING:
            rodar_tela_do_menu(tela, relogio, mostrar_ranking_interno);
            break;
        case CONFIGURACOES:
            rodar_tela_do_menu(tela, relogio, menu_configuracoes);
            break;
        case SAIR:
            falar("Saindo.");
            salvar();
            return Resposta::sair;
        default:
            break;
    }
    falar(OPCOES_MENU_PRINCIPAL[static_cast<std::size_t>(selecionado)], false);
    return Resposta::continuar;
}

// Home e End: volume da música, ou dos efeitos com Ctrl segurado.
void mudar_volume(const TeclaApertada& tecla, double passo) {
    bool ctrl = (tecla.mod & KMOD_CTRL) != 0;
    std::string tipo = ctrl ? "volume_efeitos" : "volume_musica";
    ajustar_volume(tipo, passo);
    std::string legivel = ctrl ? "volume efeitos" : "volume musica";
    int p = porcentagem_volume(config.ler_numero(tipo, 0.5));
    falar((passo > 0 ? "Aumentando " : "Diminuindo ") + legivel + " para " + std::to_string(p) + " por cento");
}

LinhaTecla<MenuAberto> volume(SDL_Keycode tecla, const char* nome, const char* acao, double passo) {
    LinhaTecla<MenuAberto> l;
    l.atalhos = {{tecla}};
    l.tecla = nome;
    l.acao = acao;
    l.agir = [passo](MenuAberto&, const TeclaApertada& t) {
        mudar_volume(t, passo);
        return Resposta::continuar;
    };
    return l;
}

const TeclasMenu& teclas() {
    static const TeclasMenu tabela{
        ajuda::MENU_PRINCIPAL,
        {
            menu_falado::setas("escolhem a opção"),
            menu_falado::enter("confirma"),
            volume(SDLK_HOME, "Home", "aumenta o volume da música; com Control, o dos efeitos", 0.05),
            volume(SDLK_END, "End", "diminui o volume da música; com Control, o dos efeitos", -0.05),
            // Atendida pela espera do lançador, antes do menu (core/acolhedor.h).
            linha_so_na_ajuda<MenuAberto>(
                "Escape, durante a espera pela rede ao abrir o jogo",
                "desiste de reenviar as pontuações pendentes, que continuam guardadas"),
            // Sem o modo acolhedor, F1 diz a ajuda curta de sempre.
            linha_f1<MenuAberto>([](MenuAberto&, const TeclaApertada&) {
                falar(AJUDA_MENU_PRINCIPAL);
                return Resposta::continuar;
            }),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_menu_principal() { return ajuda_da_tabela(teclas()); }

void menu_principal(Tela& tela, Relogio& relogio, Partida& partida) {
    tocar_intro(tela, relogio);
    // Modo acolhedor: sem a intro, as boas-vindas ainda são ouvidas antes do menu.
    aguardar_resultado(tela, relogio);
    tocar_musica(MUSICA_MENU);
    MenuFalado menu;
    menu.entradas = OPCOES_MENU_PRINCIPAL;
    menu.saudacao = "Menu principal. Bem-vindo, " + nome_jogador() + ". Use as setas para navegar.";
    menu.desenhar = desenhar;
    menu.ao_confirmar = [&partida](Tela& t, Relogio& r, int selecionado) {
        return confirmar(t, r, partida, selecionado);
    };
    // Escape não faz nada aqui.
    menu.ao_fechar = [] { salvar(); };
    menu.teclas = &teclas();
    rodar_menu_falado(tela, relogio, menu);
}
