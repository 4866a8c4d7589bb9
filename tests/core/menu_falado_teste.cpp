// O menu falado: setas com volta nas pontas, som e fala de cada entrada,
// Enter, Escape e a janela fechada.

#include "core/config.h"
#include "core/fala.h"
#include "core/menu_falado.h"
#include "screens/apoio_telas.h"

#include <gtest/gtest.h>

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;

// As linhas padrão do menu, como uma tela as usa.
const TeclasMenu& teclas_abc() {
    static const TeclasMenu tabela{"ABC",
                                   {menu_falado::setas("escolhem"), menu_falado::enter("confirma"),
                                    menu_falado::escape("sai"), linha_f1<MenuAberto>()}};
    return tabela;
}

class MenuFaladoTeste : public apoio::TelaTeste {
protected:
    std::vector<int> confirmados;
    std::vector<int> desenhados;
    int fechamentos = 0;

    MenuFalado menu_abc() {
        MenuFalado m;
        m.entradas = {"A", "B", "C"};
        m.saudacao = "Olá.";
        m.desenhar = [this](const Tela&, int sel) { desenhados.push_back(sel); };
        m.ao_confirmar = [this](Tela&, Relogio&, int sel) {
            confirmados.push_back(sel);
            return Resposta::continuar;
        };
        m.ao_escape = [] { return Resposta::sair; };
        m.ao_fechar = [this] { ++fechamentos; };
        m.teclas = &teclas_abc();
        return m;
    }
};

TEST_F(MenuFaladoTeste, SetasDaoAVoltaNasPontasComSomEFala) {
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN)})
        .quadro({tecla(SDLK_KP_ENTER), tecla(SDLK_TAB)})
        .quadro({tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    rodar_menu_falado(tela, relogio, menu_abc());

    EXPECT_EQ(fala.falas,
              (Falas{{"Olá.", true}, {"A", false}, {"C", true}, {"A", true}, {"B", true}, {"C", true}, {"A", true}}));
    EXPECT_EQ(confirmados, (std::vector<int>{2, 0}));  // Enter do teclado numérico não conta
    EXPECT_EQ(vezes("mover.mp3"), 5);
    EXPECT_EQ(vezes("confirmar.mp3"), 2);
    // Desenhado ao fim de cada lote com teclas: a seleção já é a nova.
    EXPECT_EQ(desenhados, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(fechamentos, 0);
}

TEST_F(MenuFaladoTeste, JanelaFechadaChamaOFechamentoESai) {
    roteiro.quadro({tecla(SDLK_DOWN), fechar(), tecla(SDLK_DOWN)});
    roteiro.comecar();
    Relogio relogio;
    rodar_menu_falado(tela, relogio, menu_abc());
    EXPECT_EQ(fechamentos, 1);
    EXPECT_EQ(fala.textos(), (std::vector<std::string>{"Olá.", "A", "B"}));
}

TEST_F(MenuFaladoTeste, SemSonsNoBancoOMenuSegueEmSilencio) {
    sons.clear();
    roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN), tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    rodar_menu_falado(tela, relogio, menu_abc());
    EXPECT_TRUE(som.eventos.empty());
    EXPECT_EQ(confirmados, std::vector<int>{1});
}

// A resposta dos tratadores chega ao laço como veio: sair_no_fim_do_lote
// deixa o resto do lote ser tratado, sair o descarta.
TEST_F(MenuFaladoTeste, RespostaDoEnterChegaAoLacoComoVeio) {
    for (Resposta saida : {Resposta::sair, Resposta::sair_no_fim_do_lote}) {
        fala.falas.clear();
        roteiro.limpar();
        roteiro.quadro({tecla(SDLK_RETURN), tecla(SDLK_DOWN)}).quadro({tecla(SDLK_ESCAPE)});
        roteiro.comecar();
        MenuFalado m = menu_abc();
        m.ao_confirmar = [saida](Tela&, Relogio&, int) { return saida; };
        Relogio relogio;
        rodar_menu_falado(tela, relogio, m);
        const std::vector<std::string> esperadas = saida == Resposta::sair ? std::vector<std::string>{"Olá.", "A"}
                                                                           : std::vector<std::string>{"Olá.", "A", "B"};
        EXPECT_EQ(fala.textos(), esperadas);
    }
}

}  // namespace

// Sem volta nas pontas: a seta fica na ponta e diz a entrada de novo, ou fala
// o que a tela pediu no lugar; uma abertura sem saudação fica calada.
TEST_F(MenuFaladoTeste, SemVoltaAsSetasParamNasPontas) {
    struct Caso {
        const char* nome;
        bool com_aviso;
        bool abertura_calada;
        std::vector<std::string> falas;
        int movimentos;
    } casos[] = {
        {"repete a ponta", false, false, {"Olá.", "A", "A", "B", "C", "C"}, 4},
        {"avisa na ponta", true, false, {"Olá.", "A", "começo", "B", "C", "fim"}, 2},
        {"abertura calada", true, true, {"começo", "B", "C", "fim"}, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fala.falas.clear();
        som.eventos.clear();
        roteiro.limpar();
        roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN)})
            .quadro({tecla(SDLK_ESCAPE)});
        roteiro.comecar();
        MenuFalado m = menu_abc();
        m.circular = false;
        if (c.com_aviso) m.na_ponta = [](int delta) { falar(delta < 0 ? "começo" : "fim"); };
        if (c.abertura_calada) {
            m.saudacao = "";
            m.fala_inicial = "";
        }
        Relogio relogio;
        rodar_menu_falado(tela, relogio, m);
        EXPECT_EQ(fala.textos(), c.falas);
        EXPECT_EQ(vezes("mover.mp3"), c.movimentos);
    }
}

// Uma tecla fora da tabela não faz nada; a linha do F1 fala a ajuda da
// própria tabela, só com o modo acolhedor.
TEST_F(MenuFaladoTeste, SoAsTeclasDaTabelaAgemEF1FalaAAjudaDela) {
    for (bool acolhedor : {false, true}) {
        SCOPED_TRACE(acolhedor);
        config.definir("modo_acolhedor", acolhedor);
        fala.falas.clear();
        roteiro.limpar();
        roteiro.quadro({tecla(SDLK_LEFT), tecla(SDLK_HOME), tecla(SDLK_F1)}).quadro({tecla(SDLK_ESCAPE)});
        roteiro.comecar();
        Relogio relogio;
        rodar_menu_falado(tela, relogio, menu_abc());
        std::vector<std::string> esperadas = {"Olá.", "A"};
        if (acolhedor)
            esperadas.push_back("Ajuda de ABC. Setas para cima e para baixo: escolhem. Enter: confirma. Escape: sai. "
                                "F1: esta ajuda. " + std::string(AJUDA_HISTORICO));
        EXPECT_EQ(fala.textos(), esperadas);
        EXPECT_EQ(vezes("mover.mp3"), 0);
    }
}
