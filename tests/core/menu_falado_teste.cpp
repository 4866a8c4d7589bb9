// O menu falado: setas com volta nas pontas, som e fala de cada entrada,
// Enter, Escape e a janela fechada.

#include "core/menu_falado.h"
#include "screens/apoio_telas.h"

#include <gtest/gtest.h>

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;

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
