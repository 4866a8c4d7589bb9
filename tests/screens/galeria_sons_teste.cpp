// A galeria de sons: as entradas saem dos sons que o jogo carregou, cada uma
// com o seu nome, e Enter toca no mixer, pela panorâmica quando o som diz de
// que lado está quem o faz.
#include "core/config.h"
#include "core/constantes_costura.h"
#include "core/som.h"
#include "match/jogo.h"
#include "player/player.h"
#include "screens/apoio_telas.h"
#include "screens/galeria_sons.h"
#include "screens/menu_config.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apoio::tecla;

const std::string SAUDACAO = "Sons do jogo. Use as setas para escolher um som e Enter para ouvi-lo. Esc volta.";

// Os sons que cada módulo guarda para si começam descarregados; o teste
// carrega os que quer.
void descarregar_sons_dos_modulos() {
    descarregar_sons_mapa();
    descarregar_sons_loja();
    descarregar_som_apito();
    descarregar_som_parede();
}

class GaleriaTeste : public apoio::TelaTeste {
protected:
    void SetUp() override {
        apoio::TelaTeste::SetUp();
        descarregar_sons_dos_modulos();
    }
    void TearDown() override {
        descarregar_sons_dos_modulos();
        apoio::TelaTeste::TearDown();
    }
    // Um som do banco com um WAV sintético.
    static void no_banco(const std::string& chave, const std::string& arquivo) {
        apoio::gravar_wav(PASTA_SONS_JOGO() / arquivo);
        sons[chave] = carregar_som(arquivo);
    }
    static std::vector<std::string> nomes(const std::vector<EntradaGaleria>& entradas) {
        std::vector<std::string> v;
        for (const auto& e : entradas) v.push_back(e.nome);
        return v;
    }
};

TEST_F(GaleriaTeste, EntradasNaOrdemDaTabelaComLadosVariacoesESemRepetirArquivo) {
    sons.clear();
    no_banco("tiro", "tiro.mp3");
    no_banco("som_novo", "som_novo.wav");
    no_banco("asa_batendo", "asa_batendo.wav");
    no_banco("uni_grito", "uni_grito.wav");
    no_banco("item", "item.ogg");
    sons["dano"] = Som{};  // não carregou: fica fora
    // O mapa: os passos da grama (quatro variações) e uma batida; o resto sem arquivo.
    for (int i = 1; i <= 4; ++i) apoio::gravar_wav(PASTA_PASSOS() / ("shortgrassstep" + std::to_string(i) + ".ogg"));
    for (const char* f : {"madeira.ogg", "parede.wav"}) apoio::gravar_wav(PASTA_SONS_JOGO() / f);
    carregar_sons_mapa();
    // parede.wav carregado duas vezes (o mapa e a partida): uma entrada só.
    carregar_som_parede();
    // Um som que um módulo guarda e a tabela não conhece.
    apoio::gravar_wav(PASTA_SONS_JOGO() / "grilo.wav");
    Som grilo = carregar_som("grilo.wav");

    const auto entradas = entradas_galeria();
    EXPECT_EQ(nomes(entradas), (std::vector<std::string>{
                                   "Asas de pato comum à esquerda",
                                   "Asas de pato comum à direita",
                                   "Brilho do item",
                                   "Parede ou fim do mapa",
                                   "Batida em obstáculo de madeira",
                                   "Passos na grama",
                                   "Tiro",
                                   "Grito do Unicórnio",
                                   "Som novo",
                                   "Grilo",
                               }));
    auto achar = [&](const std::string& nome) {
        return *std::find_if(entradas.begin(), entradas.end(), [&](const EntradaGaleria& e) { return e.nome == nome; });
    };
    EXPECT_EQ(achar("Asas de pato comum à esquerda").posicao, 0.0);
    EXPECT_EQ(achar("Asas de pato comum à direita").posicao, 1024.0);
    EXPECT_EQ(achar("Grito do Unicórnio").posicao, 512.0);
    EXPECT_EQ(achar("Tiro").posicao, std::nullopt);
    EXPECT_EQ(achar("Passos na grama").sons.size(), 4u);
    EXPECT_EQ(achar("Passos na grama").chave, "passos/grama");
    EXPECT_FALSE(achar("Som novo").com_nome);
    EXPECT_FALSE(achar("Grilo").com_nome);
    EXPECT_TRUE(achar("Tiro").com_nome);
}

TEST(NomeLegivelDeSom, SemExtensaoSemSublinhadoComMaiuscula) {
    EXPECT_EQ(nome_legivel_de_som("som_novo.wav"), "Som novo");
    EXPECT_EQ(nome_legivel_de_som("uni_chamada"), "Uni chamada");
    EXPECT_EQ(nome_legivel_de_som(""), "");
}

// Das configurações à galeria e de volta: os nomes falados, Enter toca sem o
// som de confirmar por cima, à esquerda e à direita pelo ganho de cada lado,
// e os passos trocam de variação a cada Enter.
TEST_F(GaleriaTeste, ConfiguracoesAbremAGaleriaQueTocaPelaPanoramica) {
    config.definir("volume_efeitos", 0.5);
    no_banco("asa_batendo", "asa_batendo.wav");
    for (int i = 1; i <= 4; ++i) apoio::gravar_wav(PASTA_PASSOS() / ("shortgrassstep" + std::to_string(i) + ".ogg"));
    carregar_sons_mapa();
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP)})
        .quadro({tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_RETURN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_ESCAPE)})
        .quadro({tecla(SDLK_ESCAPE)});
    roteiro.comecar();
    Relogio relogio;
    som.eventos.clear();
    menu_configuracoes(tela, relogio);

    const auto falas = fala.textos();
    const std::vector<std::string> esperadas = {
        "Configurações. Use as setas para navegar e as setas laterais para volumes.",
        "Volume da Música",
        "Voltar",
        "Ouvir os sons do jogo",
        SAUDACAO,
        "Asas de pato comum à esquerda",
        "Asas de pato comum à direita",
        "Passos na grama",
        "Voltando às configurações.",
    };
    EXPECT_EQ(falas, esperadas);
    // O Enter das configurações e o Escape delas tocam confirmar; os da galeria, só o som.
    std::vector<std::string> tocados;
    for (const auto& e : som.eventos)
        if (e.arquivo != "mover.mp3") tocados.push_back(e.arquivo);
    EXPECT_EQ(tocados, (std::vector<std::string>{"confirmar.mp3", "asa_batendo.wav", "asa_batendo.wav",
                                                 "shortgrassstep1.ogg", "shortgrassstep2.ogg", "confirmar.mp3"}));
    std::vector<EventoSom> asas;
    for (const auto& e : som.eventos)
        if (e.arquivo == "asa_batendo.wav") asas.push_back(e);
    ASSERT_EQ(asas.size(), 2u);
    EXPECT_TRUE(asas[0].com_pan);
    EXPECT_DOUBLE_EQ(asas[0].esquerda, 0.5);
    EXPECT_DOUBLE_EQ(asas[0].direita, 0.0);
    EXPECT_DOUBLE_EQ(asas[1].esquerda, 0.0);
    EXPECT_DOUBLE_EQ(asas[1].direita, 0.5);
    EXPECT_DOUBLE_EQ(asas[1].volume, 0.5);
}

// Todo som que o jogo carrega no início tem nome na tabela: um som novo sem
// nome falha aqui em vez de aparecer na galeria com o nome do arquivo. Com a
// intro ligada ou desligada, a galeria tem cada nome da tabela (a abertura
// também, que o banco só carrega com a intro ligada).
TEST_F(GaleriaTeste, TodoSomDoJogoTemNome) {
    costura::RaizDoJogo dados(BREJAVAL_JOGO_DIR);
    for (bool intro : {true, false}) {
        SCOPED_TRACE(intro ? "intro ligada" : "intro desligada");
        config.definir("logo_sound", intro);
        carregar_banco();
        carregar_sons_loja();
        carregar_sons_mapa();
        carregar_som_apito();
        carregar_som_parede();
        EXPECT_EQ(static_cast<bool>(sons["logo"]), intro);
        const auto entradas = entradas_galeria();
        for (const auto& e : entradas) EXPECT_TRUE(e.com_nome) << e.chave;
        // Nenhum som carregado fica de fora.
        for (const Som& s : sons_carregados()) {
            bool achado = std::any_of(entradas.begin(), entradas.end(), [&](const EntradaGaleria& e) {
                return std::any_of(e.sons.begin(), e.sons.end(), [&](const Som& x) { return x->arquivo == s->arquivo; });
            });
            EXPECT_TRUE(achado) << s->arquivo;
        }
        // Os patos, o bip e o chefe vêm dos dois lados.
        for (const char* nome : {"Asas de pato comum", "Bip de item no chão por perto", "Chamado do Unicórnio"}) {
            for (const char* lado : {" à esquerda", " à direita"}) {
                const std::string completo = std::string(nome) + lado;
                EXPECT_TRUE(std::any_of(entradas.begin(), entradas.end(),
                                        [&](const EntradaGaleria& e) { return e.nome == completo; }))
                    << completo;
            }
        }
        // Sem os lados, os nomes são os da tabela, todos e na ordem.
        std::vector<std::string> base;
        for (const auto& e : entradas) {
            std::string nome = e.nome;
            for (const std::string lado : {" à esquerda", " à direita"}) {
                if (e.posicao && nome.size() > lado.size() && nome.ends_with(lado)) nome.resize(nome.size() - lado.size());
            }
            if (base.empty() || base.back() != nome) base.push_back(nome);
        }
        EXPECT_EQ(base, nomes_da_galeria());
    }
}

}  // namespace
