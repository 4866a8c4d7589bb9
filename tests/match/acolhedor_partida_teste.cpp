// O modo acolhedor na partida e na cabana: a mesma partida roteirizada com o
// modo desligado e ligado só difere no que o modo promete, e a graça depois
// de um golpe conta no relógio de milissegundos do jogador.
#include "match/ambiente_partida.h"

#include "core/aleatorio.h"
#include "core/config.h"
#include "core/fala.h"
#include "ducks/gerenciador_patos.h"
#include "match/jogo.h"
#include "player/player.h"
#include "screens/teclas_telas.h"
#include "screens/missoes.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <algorithm>

using namespace teste_partida;

namespace {

Pato* pato_do_tipo(GerenciadorPatos& gerenciador, const std::string& tipo) {
    for (Pato& p : gerenciador.lista)
        if (p.tipo == tipo) return &p;
    return nullptr;
}

// Uma linha do registro como a diferença a mostra: a fala enfileirada ganha "[fila] ".
std::string como_texto(const Linha& l) { return (l.interromper ? "" : "[fila] ") + l.texto; }

// As linhas que saem ("- ") e entram ("+ ") de `antes` para `depois`, na ordem
// (a maior subsequência comum fica de fora; numa troca, o que sai vem antes).
std::vector<std::string> diferencas(const std::vector<Linha>& antes, const std::vector<Linha>& depois) {
    const std::size_t n = antes.size(), m = depois.size();
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = como_texto(antes[i]) == como_texto(depois[j]) ? lcs[i + 1][j + 1] + 1
                                                                      : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::string> d;
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && como_texto(antes[i]) == como_texto(depois[j])) {
            ++i, ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            d.push_back("- " + como_texto(antes[i++]));
        } else {
            d.push_back("+ " + como_texto(depois[j++]));
        }
    }
    return d;
}

class PartidaAcolhedora : public AmbientePartida {
protected:
    // Roda o roteiro com o modo dado, do mesmo ponto de partida (semente, jogador, configuração).
    std::vector<Linha> rodar_com(bool acolhedor, const std::function<void()>& roteiro,
                                 const std::optional<ParamsMissao>& params = std::nullopt) {
        restaurar_padroes();
        config.definir("modo_acolhedor", acolhedor);
        jogador = criar_jogador();
        gerenciador = GerenciadorPatos{};
        semear(2024);
        agora = 50000;
        registro.clear();
        lotes.clear();
        roteiro();
        rodar_partida(params);
        return registro;
    }
};

}  // namespace

// A mesma partida roteirizada, desligado e ligado: a tabela diz tudo o que muda.
TEST_F(PartidaAcolhedora, MesmaPartidaSoDifereNoQueOModoPromete) {
    const std::string ajuda = texto_ajuda(ajuda::PARTIDA);
    const Missao& m1 = MISSOES.at(1);

    // Sobrevivência: mira de longe e de perto, F1, um kamikaze que chega, se
    // afasta e volta, dois golpes em quadros seguidos, a ronda limpa por um
    // tiro e o tempo esgotado de uma vez.
    auto sobrevivencia = [this] {
        acao([this] {
            limpar_arredores(partida, 4);
            gerenciador.lista = {pato_em("normal", jogador.x + 3, jogador.y)};
            gerenciador.meta_ronda = 0;
        });
        lote({tecla(SDLK_n)});
        lote({tecla(SDLK_n)}, KMOD_NONE, [this] {
            Pato* p = pato_do_tipo(gerenciador, "normal");
            p->x = jogador.x + 1;
            p->y = jogador.y - 1;
        });
        lote({tecla(SDLK_F1)});
        acao([this] { gerenciador.lista.push_back(pato_em("kamikaze", jogador.x - 2, jogador.y)); });
        acao([this] { pato_do_tipo(gerenciador, "kamikaze")->x = jogador.x - 3; });
        acao([this] { pato_do_tipo(gerenciador, "kamikaze")->x = jogador.x - 1; });
        for (int golpe = 0; golpe < 2; ++golpe) {
            acao([this] {
                Pato* k = pato_do_tipo(gerenciador, "kamikaze");
                k->x = jogador.x;
                k->timer_atordoado = 0;
            });
        }
        // Sem o kamikaze, o abate do normal fecha a ronda 1 (o quinto).
        acao([this] {
            gerenciador.lista.erase(std::remove_if(gerenciador.lista.begin(), gerenciador.lista.end(),
                                                   [](const Pato& p) { return p.tipo == "kamikaze"; }),
                                    gerenciador.lista.end());
            gerenciador.total_derrotados = 4;
        });
        lote({tecla(SDLK_SPACE)});
        vazios(2);
        acao([this] { agora += 200000; });
    };

    // Missão 1: o começo, o status antes e depois de pegar um item.
    auto missao = [this] {
        acao([this] {
            limpar_arredores(partida, 4);
            gerenciador.lista.clear();
        });
        lote({tecla(SDLK_TAB)});
        lote({tecla(SDLK_g)}, KMOD_NONE,
             [this] { celula(partida.mapa, jogador.x, jogador.y)->item = "Amostra Química"; });
        lote({tecla(SDLK_TAB)});
        lote({tecla(SDLK_ESCAPE)});
    };

    const std::string status = "Vida 5. Munição 6. Pontos 0. Você tem 0 apitos. Item exclusivo equipado padrao.";
    // O modo diz o item pelo nome: sem item, "nenhum".
    const std::string status_nome = "Vida 5. Munição 6. Pontos 0. Você tem 0 apitos. Item exclusivo equipado nenhum.";
    struct Caso {
        const char* nome;
        std::function<void()> roteiro;
        std::optional<ParamsMissao> params;
        std::vector<std::string> esperadas;
    } casos[] = {
        {"sobrevivência",
         sobrevivencia,
         std::nullopt,
         {
             "- Alvo a 3 metros, direita",
             "- Alvo a 1 metros, acima direita",
             "- Atenção, vida em 4",
             "- Atenção, vida em 3",
             "+ Alvo: 3 à direita.",
             "+ Alvo: 1 à direita, 1 acima, ao alcance.",
             "+ " + ajuda,
             // Um aviso só: o kamikaze recua uma casa e volta, sem se afastar de verdade.
             "+ Pato perto, à esquerda",
             // O golpe espera o aviso, e o segundo golpe cai na trégua.
             "+ [fila] Atenção, vida em 4",
             "- Onda 1 concluída. Pontuação atual: 11.",
             "+ [fila] Onda 1 concluída. Pontuação atual: 11.",
             "- Ronda 2 iniciada. Elimine 7 patos para avançar.",
             "- Prepare-se para a ronda 2.",
             "+ [fila] Ronda 2 iniciada. Elimine 7 patos para avançar.",
             "+ [fila] Prepare-se para a ronda 2.",
             "- O tempo acabou! Pontuação final: 11 pontos na onda 2.",
             "+ [fila] O tempo acabou! Pontuação final: 11 pontos na onda 2.",
         }},
        {"missão 1",
         missao,
         params_missao(m1),
         {
             "- Ronda 1 iniciada. Elimine 5 patos para avançar.",
             "- " + status,
             // A meta espera na fila o que se ouve (a confirmação da missão).
             "+ [fila] Objetivo: colete 5 amostras químicas com a tecla G.",
             "+ " + status_nome + " 0 de 5 amostras químicas.",
             "- " + status,
             "+ " + status_nome + " 1 de 5 amostras químicas.",
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::vector<Linha> desligado = rodar_com(false, c.roteiro, c.params);
        const std::vector<Linha> ligado = rodar_com(true, c.roteiro, c.params);
        EXPECT_EQ(diferencas(desligado, ligado), c.esperadas);
        // O roteiro chegou ao fim nos dois modos.
        EXPECT_GE(desligado.size(), 5u);
    }
}

// Um caçador parado na casa do jogador golpeia a cada atualização: no modo
// acolhedor, um golpe só conta 1000 ms (ou mais) depois do anterior, e o
// escudo do item também abre a graça.
TEST_F(PartidaAcolhedora, GracaDeUmSegundoDepoisDeCadaGolpe) {
    for (bool escudo : {false, true}) {
        SCOPED_TRACE(escudo ? "com escudo" : "sem escudo");
        const auto golpes = rodar_com(true, [this, escudo] {
            atordoar_patos = false;
            acao([this, escudo] {
                limpar_arredores(partida, 4);
                if (escudo) jogador.escudo_exclusivo = 1;
                Pato k = pato_em("kamikaze", jogador.x, jogador.y);
                k.timer_atordoado = 0;
                k.velocidade = 999999;
                gerenciador.lista = {k};
                gerenciador.meta_ronda = 0;
            });
        });
        atordoar_patos = true;
        std::vector<Linha> golpes_falados;
        for (const Linha& l : golpes) {
            if (l.texto.rfind("Atenção, vida em ", 0) == 0 || l.texto == "Escudo exclusivo absorveu o dano.")
                golpes_falados.push_back(l);
        }
        ASSERT_EQ(golpes_falados.size(), escudo ? 6u : 5u);
        EXPECT_EQ(golpes_falados.back().texto, "Atenção, vida em 0");
        for (std::size_t i = 1; i < golpes_falados.size(); ++i) {
            const uint32_t intervalo = golpes_falados[i].quando - golpes_falados[i - 1].quando;
            // Um quadro a 60 por segundo depois do fim da graça, no máximo.
            EXPECT_GE(intervalo, GRACA_APOS_GOLPE_MS) << i;
            EXPECT_LE(intervalo, GRACA_APOS_GOLPE_MS + 17) << i;
        }
    }
}

// O aviso de pato perto chega inteiro antes do golpe, mesmo do pato mais
// rápido (um kamikaze; um líder enraivecido), uma vez só por aproximação, e o
// que o jogo solta sozinho enquanto ele é dito (radar, golpe, pensamentos)
// espera na fila.
TEST_F(PartidaAcolhedora, AvisoDoPatoRapidoOuvidoInteiroAntesDoGolpe) {
    struct Caso {
        const char* tipo;
        bool raiva;
    } casos[] = {{"kamikaze", false}, {"lider", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        const auto linhas = rodar_com(true, [this, c] {
            atordoar_patos = false;
            acao([this, c] {
                limpar_arredores(partida, 4);
                Pato p = pato_em(c.tipo, jogador.x - 20, jogador.y + 20);
                p.timer_atordoado = 0;
                p.raiva = c.raiva;
                gerenciador.lista = {p};
                gerenciador.meta_ronda = 0;
            });
        });
        atordoar_patos = true;
        std::vector<std::size_t> avisos;
        std::optional<std::size_t> golpe;
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            if (linhas[i].texto.rfind("Pato perto, ", 0) == 0) avisos.push_back(i);
            if (!golpe && linhas[i].texto == "Atenção, vida em 4") golpe = i;
        }
        ASSERT_EQ(avisos.size(), 1u);
        ASSERT_TRUE(golpe);
        const Linha& aviso = linhas[avisos[0]];
        EXPECT_EQ(aviso.texto, "Pato perto, à esquerda, abaixo");
        const uint32_t fim_do_aviso = aviso.quando + duracao_estimada_fala_ms(aviso.texto);
        EXPECT_LE(fim_do_aviso, linhas[*golpe].quando);
        // Nada corta o aviso enquanto ele é dito.
        for (std::size_t i = avisos[0] + 1; i < linhas.size() && linhas[i].quando < fim_do_aviso; ++i)
            EXPECT_FALSE(linhas[i].interromper) << linhas[i].texto;
    }
}

// Um aviso por aproximação: o pato que recua um pouco e volta não é avisado
// de novo; o que se afasta bem além do ponto do aviso, sim.
TEST_F(PartidaAcolhedora, AvisoSoVoltaDepoisDoPatoSeAfastarDeVerdade) {
    const int limite = jogo::_casas_do_aviso(velocidade_do_tipo("kamikaze"));
    ASSERT_GE(limite, 2);
    for (bool ligado : {false, true}) {
        SCOPED_TRACE(ligado);
        const auto linhas = rodar_com(ligado, [this, limite] {
            acao([this] {
                limpar_arredores(partida, 4);
                gerenciador.lista = {pato_em("kamikaze", jogador.x - 2, jogador.y)};
                gerenciador.meta_ronda = 0;
            });
            // Recua até duas casas além do aviso e volta: nada de novo.
            for (int x : {limite + 2, 2, limite, 2}) acao([this, x] { gerenciador.lista.front().x = jogador.x - x; });
            // Bem longe e de volta: um aviso novo.
            for (int x : {limite + 3, 2}) acao([this, x] { gerenciador.lista.front().x = jogador.x - x; });
            // Tempo para cada aviso ser ouvido antes do seguinte.
            acao([this] { agora += 5000; });
            acao([this] { gerenciador.lista.front().x = jogador.x - 30; });
            acao([this] { agora += 5000; });
            acao([this] { gerenciador.lista.front().x = jogador.x - 1; });
            lote({tecla(SDLK_ESCAPE)});
        });
        const auto avisos = std::count_if(linhas.begin(), linhas.end(),
                                          [](const Linha& l) { return l.texto == "Pato perto, à esquerda"; });
        EXPECT_EQ(avisos, ligado ? 3 : 0);
    }
}

// A cabana no modo acolhedor: o brinde é ouvido antes das boas-vindas, e F1
// fala as teclas da sala; desligado, F1 não faz nada.
TEST_F(PartidaAcolhedora, CabanaBrindeNaFilaEAjuda) {
    for (bool acolhedor : {false, true}) {
        SCOPED_TRACE(acolhedor);
        restaurar_padroes();
        config.definir("modo_acolhedor", acolhedor);
        registro.clear();
        lote({tecla(SDLK_F1)});
        lote({tecla(SDLK_RETURN)}, KMOD_LSHIFT);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        abrir_menu(tela, jogador);
        ASSERT_GE(registro.size(), 2u);
        EXPECT_EQ(registro[0].texto, "Kaspel diz: Pegue 1000 pontos como cortesia. É por conta da casa.");
        EXPECT_EQ(registro[0].interromper, !acolhedor);
        EXPECT_EQ(registro[1].texto.rfind("Mercadinho do Kaspel.", 0), 0u);
        EXPECT_EQ(registro[1].interromper, !acolhedor);
        EXPECT_EQ(falou(texto_ajuda(ajuda::CABANA)), acolhedor);
        EXPECT_EQ(registro.size(), acolhedor ? 3u : 2u);
    }
}
