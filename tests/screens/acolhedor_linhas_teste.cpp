// O modo acolhedor e as linhas que ele promete ouvir inteiras: o resultado do
// fim com uma tecla apertada na pausa, F3 no meio do resultado, a abertura e
// o fim do tutorial, a linha de uma thread de envio sobre a opção do menu; e
// o estado dito ao chegar nas opções das configurações.
#include "core/acolhedor.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/fala_costura.h"
#include "match/eventos_jogo.h"
#include "online/ranking.h"
#include "online/ranking_costura.h"
#include "player/player.h"
#include "screens/apoio_telas.h"
#include "screens/menu.h"
#include "screens/menu_config.h"
#include "screens/tutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using apoio::fechar;
using apoio::tecla;

struct FalaComHora {
    std::string texto;
    bool interromper;
    uint32_t quando;
};

class LinhasAcolhedor : public apoio::TelaTeste {
protected:
    // A partida que o menu passa ao jogo e ao tutorial.
    Partida partida;
    std::vector<FalaComHora> falas;
    std::optional<costura::OuvinteFala> ouvinte;

    void SetUp() override {
        apoio::TelaTeste::SetUp();
        roteiro.limite = 100000;
        ouvinte.emplace([this](const std::string& t, bool i) { falas.push_back({t, i, roteiro.agora}); });
    }
    void TearDown() override {
        ouvinte.reset();
        apoio::TelaTeste::TearDown();
    }
    // A primeira (ou a última) fala igual ao texto; falha quando não houve.
    const FalaComHora& achar(const std::string& texto, bool ultima = false) const {
        const FalaComHora* achada = nullptr;
        for (const FalaComHora& f : falas) {
            if (f.texto != texto) continue;
            achada = &f;
            if (!ultima) break;
        }
        static const FalaComHora nada{};
        if (!achada) ADD_FAILURE() << "não falou: " << texto;
        return achada ? *achada : nada;
    }
    int vezes(const std::string& texto) const {
        return static_cast<int>(
            std::count_if(falas.begin(), falas.end(), [&](const FalaComHora& f) { return f.texto == texto; }));
    }
    void vazios(int n) {
        for (int i = 0; i < n; ++i) roteiro.quadro({});
    }
};

const std::string ULTIMA_VIDA = "Atenção, vida em 0";
const std::string DERROTA = "Você foi derrotado! Pontuação final: 40 pontos na onda 1.";
const std::string DE_VOLTA = "De volta ao menu principal.";

// Um tiro e uma seta no susto, durante a pausa de um segundo do fim: com o
// modo, o resultado é ouvido inteiro mesmo assim; sem ele, nada espera.
TEST_F(LinhasAcolhedor, ResultadoDoFimComTeclaApertadaNaPausa) {
    costura::EnvioRanking envio([](long long, long long) {});
    for (bool ligado : {false, true}) {
        SCOPED_TRACE(ligado);
        costura::zerar_estimativa_fala();
        config.definir("modo_acolhedor", ligado);
        falas.clear();
        // O primeiro quadro sai agora; o segundo, na pausa do fim.
        roteiro.quadro({}).quadro({tecla(SDLK_SPACE), tecla(SDLK_LEFT)});
        vazios(300);
        roteiro.comecar();
        falar(ULTIMA_VIDA);
        gerenciar_fim_jogo(40, 1, MotivoFim::morte);
        Relogio relogio;
        aguardar_resultado(tela, relogio);
        falar(DE_VOLTA);
        const uint32_t inicio = achar(ULTIMA_VIDA).quando;
        const uint32_t volta = achar(DE_VOLTA).quando;
        if (!ligado) {
            EXPECT_EQ(volta - inicio, 1000u);  // só a pausa
        } else {
            const uint32_t fim = duracao_estimada_fala_ms(ULTIMA_VIDA) + duracao_estimada_fala_ms(DERROTA);
            EXPECT_GE(volta - inicio, fim);
            EXPECT_LE(volta - inicio, fim + 34);
        }
        roteiro.limpar();
    }
}

// F3 e F4 durante a espera do resultado: a tecla é atendida, a espera não
// acaba e o resultado é ouvido inteiro depois dela.
TEST_F(LinhasAcolhedor, TeclasDoHistoricoDuranteOResultado) {
    config.definir("modo_acolhedor", true);
    struct Caso {
        const char* nome;
        std::vector<SDL_Event> teclas;
        std::vector<std::string> ditas;  // o que sai depois das teclas
    } casos[] = {
        {"F3", {tecla(SDLK_F3)}, {DERROTA}},
        {"F4 duas vezes", {tecla(SDLK_F4), tecla(SDLK_F4)}, {DERROTA + " 2 de 2.", ULTIMA_VIDA + ". 1 de 2.", DERROTA}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        costura::zerar_estimativa_fala();
        costura::HistoricoFalasVazio historico;
        falas.clear();
        roteiro.quadro({});
        vazios(10);
        roteiro.quadro(c.teclas);
        vazios(400);
        roteiro.comecar();
        falar(ULTIMA_VIDA);
        falar_resultado(DERROTA);
        const std::size_t antes = falas.size();
        Relogio relogio;
        aguardar_resultado(tela, relogio);
        falar(DE_VOLTA);
        std::vector<std::string> ditas;
        for (std::size_t i = antes; i + 1 < falas.size(); ++i) ditas.push_back(falas[i].texto);
        EXPECT_EQ(ditas, c.ditas);
        // O resultado, da última vez que entrou, é ouvido até o fim.
        const FalaComHora& ultimo = falas[falas.size() - 2];
        uint32_t fim = ultimo.quando + duracao_estimada_fala_ms(ultimo.texto);
        if (!ultimo.interromper) fim += duracao_estimada_fala_ms(falas[falas.size() - 3].texto);
        EXPECT_GE(falas.back().quando, fim);
        EXPECT_LE(falas.back().quando, fim + 34);
        roteiro.limpar();
    }
}

// O tutorial pelo menu principal: a abertura (que ensina Escape e Enter) e o
// primeiro passo na fila, sem se cortarem; a despedida e o fim ouvidos antes
// de "De volta ao menu principal.", mesmo atrás do status longo.
TEST_F(LinhasAcolhedor, TutorialAberturaEFimOuvidos) {
    // Uma partida para todos os casos, como a do jogo, que passa de um tutorial ao outro.
    carregar_som_apito();
    partida.jogador = criar_jogador();
    const std::string abertura =
        "Modo tutorial iniciado. Agora você treina dentro do mapa. Escape volta ao menu. Enter repete a instrução "
        "atual.";
    const std::string concluido = "Tutorial concluído com sucesso. Você já pode jogar.";
    struct Caso {
        const char* nome;
        bool ligado;
        std::vector<std::vector<SDL_Event>> teclas;  // um quadro cada
        std::string fim;                             // a última fala do tutorial
    } casos[] = {
        {"Escape, desligado", false, {{tecla(SDLK_ESCAPE)}}, "Saindo do tutorial."},
        {"Escape, ligado", true, {{tecla(SDLK_ESCAPE)}}, "Saindo do tutorial."},
        {"até o fim, desligado",
         false,
         {{tecla(SDLK_UP), tecla(SDLK_DOWN)},
          {tecla(SDLK_n)},
          {tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_n)},
          {tecla(SDLK_SPACE)},
          {tecla(SDLK_g)},
          {tecla(SDLK_h)},
          {tecla(SDLK_TAB)}},
         concluido},
        {"até o fim, ligado",
         true,
         {{tecla(SDLK_UP), tecla(SDLK_DOWN)},
          {tecla(SDLK_n)},
          {tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_RIGHT), tecla(SDLK_n)},
          {tecla(SDLK_SPACE)},
          {tecla(SDLK_g)},
          {tecla(SDLK_h)},
          {tecla(SDLK_TAB)}},
         concluido},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        costura::zerar_estimativa_fala();
        restaurar_padroes();
        config.definir("modo_acolhedor", c.ligado);
        falas.clear();
        roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
        // A abertura e o passo 1 passam antes das teclas do tutorial.
        vazios(400);
        for (const auto& q : c.teclas) roteiro.quadro(q);
        vazios(600);
        roteiro.quadro({fechar()});
        roteiro.comecar();
        Relogio relogio;
        menu_principal(tela, relogio, partida);

        // A abertura e o passo 1: com o modo, ambos na fila.
        const auto it = std::find_if(falas.begin(), falas.end(), [&](const FalaComHora& f) { return f.texto == abertura; });
        ASSERT_NE(it, falas.end());
        ASSERT_NE(it + 1, falas.end());
        EXPECT_EQ(it->interromper, !c.ligado);
        EXPECT_EQ((it + 1)->texto, PASSOS_TUTORIAL[0].fala);
        EXPECT_EQ((it + 1)->interromper, !c.ligado);

        // O fim: ouvido inteiro antes da volta ao menu (sem o modo, cortado na hora).
        const FalaComHora& fim = achar(c.fim, true);
        const uint32_t folga = achar(DE_VOLTA).quando - fim.quando;
        if (!c.ligado) {
            EXPECT_EQ(folga, 0u);
        } else {
            EXPECT_GE(folga, duracao_estimada_fala_ms(c.fim));
            // Atrás do status, nunca mais que o limite e o próprio fim.
            EXPECT_LE(folga, ESPERA_MAXIMA_RESULTADO_MS + duracao_estimada_fala_ms(c.fim) + 68);
        }
        roteiro.limpar();
    }
    descarregar_som_apito();
}

// A pontuação que não chegou ao site é avisada pela thread do envio: com o
// modo, a fala espera a opção do menu que se ouve em vez de cortá-la.
TEST_F(LinhasAcolhedor, LinhaDaThreadDeEnvioEsperaAOpcaoDoMenu) {
    for (bool ligado : {false, true}) {
        SCOPED_TRACE(ligado);
        config.definir("modo_acolhedor", ligado);
        falas.clear();
        falar("Jogar", false);
        ranking::_salvar_no_cache(ordered_json{{"nome", "Ana"}, {"pontos", 10}, {"onda", 1}});
        ASSERT_EQ(falas.size(), 2u);
        EXPECT_EQ(falas[1].texto, "Servidor offline. Pontuação guardada.");
        EXPECT_EQ(falas[1].interromper, !ligado);
    }
}

// Ao chegar nas opções: "Modo acolhedor" diz o estado sempre; "Som da
// Intro", só com o modo ligado. O status da partida diz o item pelo nome.
TEST_F(LinhasAcolhedor, EstadoDasOpcoesEItemPeloNome) {
    struct Caso {
        bool ligado;
        std::string intro, modo, item;
    } casos[] = {
        {false, "Som da Intro", "Modo acolhedor, desligado", "lagoa_prata"},
        {true, "Som da Intro, ligado", "Modo acolhedor, ligado", "Lagoa de Prata"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ligado);
        restaurar_padroes();
        config.definir("modo_acolhedor", c.ligado);
        falas.clear();
        roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN)})
            .quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN)})
            .quadro({tecla(SDLK_ESCAPE)});
        roteiro.comecar();
        Relogio relogio;
        menu_configuracoes(tela, relogio);
        EXPECT_EQ(vezes(c.intro), 1);
        EXPECT_EQ(vezes(c.modo), 1);

        config.definir("skin_pato_equipada", "lagoa_prata");
        Jogador p;
        EXPECT_NE(p.texto_status().find(". Item exclusivo equipado " + c.item + "."), std::string::npos)
            << p.texto_status();
        roteiro.limpar();
    }
}

}  // namespace
