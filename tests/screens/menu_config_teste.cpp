#include "core/config.h"
#include "screens/apoio_telas.h"
#include "screens/diagnostico.h"
#include "screens/menu_config.h"

#include <gtest/gtest.h>

namespace {

using apoio::fechar;
using apoio::tecla;
using apoio::texto;
using Falas = std::vector<std::pair<std::string, bool>>;

const std::string SAUDACAO = "Configurações. Use as setas para navegar e as setas laterais para volumes.";

class ConfiguracoesTeste : public apoio::TelaTeste {
protected:
    ordered_json salvo() { return ordered_json::parse(apoio::ler(CONFIG_FILE())); }
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        menu_configuracoes(tela, relogio);
    }
};

TEST_F(ConfiguracoesTeste, SetasLateraisSoMexemNosVolumesENaIntro) {
    config.definir("volume_musica", 0.0);
    roteiro.quadro({tecla(SDLK_LEFT), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RIGHT)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_LEFT), tecla(SDLK_RIGHT)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RIGHT), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_LEFT), tecla(SDLK_DOWN), tecla(SDLK_RIGHT), tecla(SDLK_DOWN),
                 tecla(SDLK_LEFT)})
        .quadro({tecla(SDLK_ESCAPE)});
    rodar();
    EXPECT_EQ(fala.falas, (Falas{
                              {SAUDACAO, true},
                              {"Volume da Música", false},
                              {"0 por cento", true},
                              {"0 por cento", true},
                              {"Volume dos Sons", true},
                              {"85 por cento", true},
                              {"85 por cento", true},
                              {"Alterar Nome", true},
                              {"Som da Intro", true},
                              {"Som da intro Desligado", true},
                              {"Verificar Atualização", true},
                              {"Diagnóstico", true},
                              {"Voltar", true},
                          }));
    EXPECT_EQ(vezes("confirmar.mp3"), 3);  // dois Enter sem efeito e o Escape
    auto arquivo = salvo();
    EXPECT_DOUBLE_EQ(arquivo["volume_musica"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(arquivo["volume_efeitos"].get<double>(), 0.85);
    EXPECT_EQ(arquivo["logo_sound"], false);
}

TEST_F(ConfiguracoesTeste, IntroTrocadaSoVaiAoArquivoAoSair) {
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_LEFT)})
        .quadro({fechar()});
    bool no_arquivo_antes = true;
    fala.falas.clear();
    roteiro.comecar();
    Relogio relogio;
    definir_espera([&](uint32_t) {
        // Quadro seguinte ao da troca: ainda não salvo.
        no_arquivo_antes = std::filesystem::exists(CONFIG_FILE());
        roteiro.entregar_proximo();
    });
    menu_configuracoes(tela, relogio);
    EXPECT_FALSE(no_arquivo_antes);
    EXPECT_EQ(fala.textos().back(), "Som da intro Desligado");
    EXPECT_EQ(salvo()["logo_sound"], false);  // janela fechada também salva
}

TEST_F(ConfiguracoesTeste, NovoNomeAparadoOuCancelado) {
    const SDL_Event ret = tecla(SDLK_RETURN);
    struct Caso {
        std::vector<std::vector<SDL_Event>> quadros_da_entrada;
        std::string nome;
        std::string fala;
    } casos[] = {
        {{{texto(" "), texto("Z"), texto("é"), texto(" ")}, {ret}}, "Zé", "Nome alterado para Zé"},
        {{{texto(" "), texto(" ")}, {ret}}, "Herói", "Cancelado."},
        {{{ret}}, "Herói", "Cancelado."},
        {{{texto("a"), tecla(SDLK_ESCAPE)}}, "Herói", "Cancelado."},
        {{{texto("a"), fechar()}}, "Herói", "Cancelado."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fala);
        restaurar_padroes();
        std::filesystem::remove(CONFIG_FILE());
        fala.falas.clear();
        roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
        for (const auto& q : c.quadros_da_entrada) roteiro.quadro(q);
        roteiro.quadro({tecla(SDLK_ESCAPE)});
        rodar();
        auto falas = fala.textos();
        ASSERT_GE(falas.size(), 2u);
        EXPECT_EQ(std::find(falas.begin(), falas.end(), "Digite seu novo nome:") - falas.begin(), 4);
        EXPECT_EQ(config.ler_texto("player_name", ""), c.nome);
        EXPECT_EQ(salvo()["player_name"], c.nome);
        // A última fala vem do menu depois da entrada; o Escape final não fala.
        EXPECT_EQ(falas.back(), c.fala);
        roteiro.quadros.clear();
    }
}

TEST_F(ConfiguracoesTeste, AtualizacaoEDiagnosticoFalamOResultado) {
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RETURN), tecla(SDLK_DOWN),
                    tecla(SDLK_RETURN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
    rodar();
    auto falas = fala.textos();
    ASSERT_EQ(falas.size(), 10u);
    EXPECT_EQ(falas[5], "Verificando radar de atualizações.");
    EXPECT_EQ(falas[6], "Nenhuma atualização nova encontrada.");
    EXPECT_EQ(falas[8], obter_relatorio_diagnostico());
    EXPECT_EQ(falas[9], "Voltar");
    EXPECT_TRUE(std::filesystem::exists(CONFIG_FILE()));  // "Voltar" salva
}

}  // namespace
