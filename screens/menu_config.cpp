#include "screens/menu_config.h"

#include "core/acolhedor.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/menu_falado.h"
#include "core/som.h"
#include "core/texto.h"
#include "core/volume.h"
#include "online/atualizador.h"
#include "core/ajuda_teclas.h"
#include "core/cores.h"
#include "screens/diagnostico.h"
#include "screens/galeria_sons.h"
#include "screens/ui_utils.h"

#include <SDL.h>

const std::vector<std::string> OPCOES_CONFIGURACOES = {
    "Volume da Música", "Volume dos Sons", "Alterar Nome", "Som da Intro", "Verificar Atualização", "Diagnóstico",
    "Modo acolhedor", "Ouvir os sons do jogo", "Voltar",
};

namespace {
enum Opcao {
    VOLUME_MUSICA,
    VOLUME_SONS,
    ALTERAR_NOME,
    SOM_INTRO,
    ATUALIZACAO,
    DIAGNOSTICO,
    MODO_ACOLHEDOR,
    GALERIA_SONS,
    VOLTAR
};

using namespace cores::configuracoes;
// Sete opções cabem a 60 pixels uma da outra; com mais, as linhas se
// aproximam para a última ainda caber na janela.
constexpr int TOPO_OPCOES = 180;
constexpr int MARGEM_BAIXO = 60;

int passo_das_linhas() {
    const int n = static_cast<int>(OPCOES_CONFIGURACOES.size());
    return n <= 7 ? 60 : (ALTURA_TELA - MARGEM_BAIXO - TOPO_OPCOES) / n;
}

int percentual(const char* chave, double padrao) { return porcentagem_volume(config.ler_numero(chave, padrao)); }

const char* ligado_ou_nao(bool ligado) { return ligado ? "Ligado" : "Desligado"; }

// Valor mostrado ao lado dos volumes e das chaves; vazio nas outras.
std::string valor_da_opcao(int i) {
    switch (i) {
        case VOLUME_MUSICA:
            return std::to_string(percentual("volume_musica", 0.3)) + "%";
        case VOLUME_SONS:
            return std::to_string(percentual("volume_efeitos", 0.8)) + "%";
        case SOM_INTRO:
            return ligado_ou_nao(config.ler_bool("logo_sound", true));
        case MODO_ACOLHEDOR:
            return ligado_ou_nao(modo_acolhedor());
        default:
            return "";
    }
}

// O que se ouve ao chegar numa opção. O modo acolhedor diz o seu estado
// sempre (é o que o manual manda ligar); o som da intro, só com o modo ligado.
std::string fala_da_opcao(int i) {
    const std::string& nome = OPCOES_CONFIGURACOES[static_cast<std::size_t>(i)];
    if (i == MODO_ACOLHEDOR) return nome + ", " + (modo_acolhedor() ? "ligado" : "desligado");
    if (i == SOM_INTRO && modo_acolhedor())
        return nome + ", " + (config.ler_bool("logo_sound", true) ? "ligado" : "desligado");
    return nome;
}

void desenhar(const Tela& tela, int selecionado) {
    limpar_tela(tela, FUNDO);
    TTF_Font* fonte_opcao = fonte("Arial", 35, true);
    TTF_Font* fonte_valor = fonte("Consolas", 28);
    desenhar_texto_centrado(tela, "CONFIGURAÇÕES", fonte_opcao, COR_TITULO, 80);
    const int passo = passo_das_linhas();
    for (int i = 0; i < static_cast<int>(OPCOES_CONFIGURACOES.size()); ++i) {
        Cor cor = i == selecionado ? BRANCO : COR_APAGADA;
        desenhar_texto(tela, OPCOES_CONFIGURACOES[static_cast<std::size_t>(i)], fonte_opcao, cor,
                       LARGURA_TELA / 2 - 200, TOPO_OPCOES + passo * i);
        std::string valor = valor_da_opcao(i);
        if (!valor.empty())
            desenhar_texto(tela, valor, fonte_valor, COR_VALOR, LARGURA_TELA / 2 + 100, TOPO_OPCOES + 5 + passo * i);
    }
}

// Setas laterais: -0.05 / +0.05 nos volumes, troca da intro.
Resposta setas_laterais(MenuAberto& m, const TeclaApertada& tecla) {
    const int selecionado = m.selecionado;
    double passo = tecla.tecla == SDLK_LEFT ? -0.05 : 0.05;
    if (selecionado == VOLUME_MUSICA || selecionado == VOLUME_SONS) {
        const char* tipo = selecionado == VOLUME_MUSICA ? "volume_musica" : "volume_efeitos";
        ajustar_volume(tipo, passo);
        // Substitui a mesma porcentagem já falada por ajustar_volume.
        falar(std::to_string(percentual(tipo, 0.5)) + " por cento");
    } else if (selecionado == SOM_INTRO) {
        // Fica na memória; vai para o arquivo ao sair do menu.
        bool ligado = !config.ler_bool("logo_sound", true);
        config.definir("logo_sound", ligado);
        falar(std::string("Som da intro ") + ligado_ou_nao(ligado));
    } else if (selecionado == MODO_ACOLHEDOR) {
        // Como a intro: na memória agora, no arquivo ao sair do menu.
        bool ligado = !modo_acolhedor();
        config.definir("modo_acolhedor", ligado);
        falar(std::string("Modo acolhedor ") + ligado_ou_nao(ligado));
    }
    return Resposta::continuar;
}

Resposta confirmar(Tela& tela, Relogio& relogio, int selecionado) {
    switch (selecionado) {
        case ALTERAR_NOME: {
            std::string nome = aparar(entrar_texto(tela, relogio, "Digite seu novo nome:"));
            if (nome.empty()) {
                falar("Cancelado.");
            } else {
                config.definir("player_name", nome);
                salvar();
                falar("Nome alterado para " + nome);
            }
            break;
        }
        case ATUALIZACAO:
            falar("Verificando radar de atualizações.");
            // Bloqueia: o menu não desenha nem lê teclas até a verificação voltar
            // (no modo acolhedor, ouve-se "Aguarde…"; instalar não se cancela).
            if (aguardar_rede<bool>(&tela, &relogio, [] { return verificar_atualizacao(); }, false).value_or(false)) {
                falar("Atualização instalada. Reinicie o jogo para carregar a nova versão.");
            } else {
                falar("Nenhuma atualização nova encontrada.");
            }
            break;
        case DIAGNOSTICO:
            falar_diagnostico();
            break;
        case GALERIA_SONS:
            abrir_galeria_sons(tela, relogio);
            break;
        case VOLTAR:
            salvar();
            return Resposta::sair;
        default:
            break;
    }
    return Resposta::continuar;
}

const TeclasMenu& teclas() {
    static const TeclasMenu tabela{
        ajuda::CONFIGURACOES,
        {
            menu_falado::setas("escolhem a opção"),
            {{{SDLK_LEFT}, {SDLK_RIGHT}},
             "Setas para a esquerda e para a direita",
             "mudam os volumes, o som da intro e o modo acolhedor",
             setas_laterais},
            menu_falado::enter("confirma"),
            menu_falado::escape("salva e volta ao menu principal"),
            linha_f1<MenuAberto>(),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_configuracoes() { return ajuda_da_tabela(teclas()); }

void menu_configuracoes(Tela& tela, Relogio& relogio) {
    MenuFalado menu;
    menu.entradas = OPCOES_CONFIGURACOES;
    menu.fala_da_entrada = fala_da_opcao;
    menu.saudacao = "Configurações. Use as setas para navegar e as setas laterais para volumes.";
    menu.desenhar = desenhar;
    menu.ao_confirmar = confirmar;
    menu.ao_escape = [] {
        tocar_do_banco("confirmar");
        salvar();
        return Resposta::sair;
    };
    menu.ao_fechar = [] { salvar(); };
    menu.teclas = &teclas();
    rodar_menu_falado(tela, relogio, menu);
}
