// Partidas de verdade dentro do jogo: o briefing e a partida da missão, o
// tutorial inteiro, a música que estraga no meio e o modo acolhedor.

#include "jogavel/ambiente_jogavel.h"

#include "core/fala.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using jogavel::Jogavel;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// O tutorial do começo ao fim, cada passo pela tecla que ele pede. No mesmo
// jogo, as missões: o capítulo bloqueado é recusado, o briefing é lido frase
// a frase e cancelado com Escape, sem partida; depois confirmado, a partida
// da missão começa e Escape volta aos capítulos, sem envio e sem progresso.
TEST_F(Jogavel, TutorialAteOFimEBriefingDaMissao) {
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 1, "Modo Tutorial"));
    ASSERT_TRUE(jogo->ouvir("Tutorial. Passo 1. Mova-se pelo mapa usando as setas ou W A S D. Ouça os passos reais "
                            "do jogo. Dê pelo menos dois passos."));
    // Um passo para cima e outro de volta: o jogador fica no começo, (50, 50).
    jogo->tecla("Up");
    jogo->tecla("s");
    ASSERT_TRUE(jogo->ouvir("Passo 2. Pressione N para localizar o pato de treino no mapa."));
    jogo->tecla("n");
    ASSERT_TRUE(jogo->ouvir("Pato de treino a 5 metros, direita."));
    ASSERT_TRUE(jogo->ouvir("Passo 3. Aproxime-se do pato e pressione espaço ou control esquerdo para atirar usando "
                            "o som real do jogo."));
    jogo->tecla("space");
    ASSERT_TRUE(jogo->ouvir("Passo 4. Há um item de treino no chão. Vá até ele e pressione G para coletar."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Passo 4. Há um item de treino no chão. Vá até ele e pressione G para coletar."));
    // O item está duas casas a leste: ao alcance do começo.
    jogo->tecla("g");
    ASSERT_TRUE(jogo->ouvir("Vida recuperada!"));
    ASSERT_TRUE(jogo->ouvir("Passo 5. Pressione H para usar um apito e atrair os patos do treino."));
    jogo->tecla("h");
    ASSERT_TRUE(jogo->ouvir("Você usou o apito!"));
    ASSERT_TRUE(jogo->ouvir("Passo 6. Pressione Tab ou F2 para ouvir seu status completo."));
    jogo->tecla("Tab");
    std::string status = jogo->ouvir_comecando("Vida ");
    EXPECT_NE(status.find(". Pontos 0. Você tem 0 apitos. Item exclusivo equipado padrao."), std::string::npos)
        << status;
    ASSERT_TRUE(jogo->ouvir("Tutorial concluído com sucesso. Você já pode jogar."));
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
    ASSERT_TRUE(jogo->ouvir("Modo Tutorial"));

    // Gravado na hora, antes de sair do jogo.
    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("tutorial_concluido", false), true) << c.dump();
    EXPECT_EQ(c.value("apito", -1), 0) << c.dump();

    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Jogar"));

    // Do "Jogar" (0) às missões (2).
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 2, "Modo Missão"));
    ASSERT_TRUE(jogo->ouvir("Crônicas do Apocalipse. Use as setas para navegar pelos capítulos."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Missão 2. Bloqueada."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("O capítulo 2 ainda está bloqueado. Conclua a missão anterior."));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Missão 1: Tambri: Amostras de 2020. Disponível."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Briefing da Missão 1: Tambri: Amostras de 2020. Use as setas para ler a história."));
    ASSERT_TRUE(jogo->ouvir("Atenção Recruta, aqui é o Tambri"));
    const std::vector<std::string> seguintes = {
        "O descarte de 2020 poluiu a lagoa",
        "Os mutágenos estão ativos! Recupere 5 amostras químicas usando a tecla G",
        "Cuidado: ficar parado na lama causa dano por radiação!",
        "Fim do relatório. Pressione Enter para começar.",
    };
    for (const auto& linha : seguintes) {
        jogo->tecla("Down");
        ASSERT_TRUE(jogo->ouvir(linha));
    }
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Os mutágenos estão ativos! Recupere 5 amostras químicas usando a tecla G"));
    jogo->tecla("space");
    ASSERT_TRUE(jogo->ouvir("Os mutágenos estão ativos! Recupere 5 amostras químicas usando a tecla G"));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu de capítulos."));
    // De novo, agora confirmado: a trilha da missão e a partida no pântano;
    // Escape na partida volta aos capítulos sem envio e sem progresso.
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Atenção Recruta, aqui é o Tambri"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Operação confirmada. Iniciando Tambri: Amostras de 2020."));
    ASSERT_TRUE(jogo->ler_linha("Trilha da Missão 1 iniciada: missao1.mp3"));
    ASSERT_TRUE(jogo->ouvir("Ronda 1 iniciada. Elimine 5 patos para avançar."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu de capítulos."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
    ASSERT_TRUE(jogo->ouvir("Modo Missão"));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));

    // O briefing cancelado não começou partida: uma só confirmação, uma só ronda.
    const std::string console = jogo->console();
    EXPECT_EQ(console.find("Operação confirmada"), console.rfind("Operação confirmada")) << console;
    EXPECT_EQ(console.find("Ronda 1 iniciada"), console.rfind("Ronda 1 iniciada")) << console;
    EXPECT_FALSE(config_gravada().contains("missao_atual")) << config_gravada().dump();
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_local.json"));
}


// Uma falha dentro do laço de estados: a música do menu, que tocava ao
// abrir, estraga durante o tutorial e não decodifica quando o menu a recomeça.
// O relatório vai para erro_critico.log na pasta de trabalho, o erro é
// falado, a despedida vem e as configurações são gravadas.
TEST_F(Jogavel, MusicaQueNaoDecodificaTerminaEmErroCriticoEDespedida) {
    configurar({{"logo_sound", false}, {"player_name", "Resistente"}});
    auto jogo = abrir_no_menu("Resistente");
    ASSERT_TRUE(jogo);
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 1, "Modo Tutorial"));
    ASSERT_TRUE(jogo->ouvir_comecando("Tutorial. Passo 1.") != "");
    const fs::path musica = raiz() / "sons" / "game" / "musica_fundo.mp3";
    fs::remove(musica);
    std::ofstream(musica, std::ios::binary) << "isto não é um arquivo de som";
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Saindo do tutorial."));
    ASSERT_TRUE(jogo->ler_linha("Erro crítico:"));
    ASSERT_TRUE(jogo->ouvir("Ocorreu um erro no código. Verifique o arquivo de log."));
    ASSERT_TRUE(jogo->ouvir("Encerrando o sistema. Até a próxima caçada!"));
    EXPECT_EQ(jogo->esperar_fim(), 0);

    std::string relatorio = apoio::ler(pasta.caminho / "erro_critico.log");
    ASSERT_FALSE(relatorio.empty());
    EXPECT_NE(relatorio.find("musica_fundo.mp3"), std::string::npos) << relatorio;
    EXPECT_EQ(relatorio.back(), '\n');
    // O console traz o mesmo relatório depois de "Erro crítico:".
    EXPECT_NE(jogo->console().find("Erro crítico:\n" + relatorio), std::string::npos) << jogo->console();
    EXPECT_EQ(jogo->console().find("De volta ao menu principal."), std::string::npos) << jogo->console();
    EXPECT_FALSE(fs::exists(pasta.caminho / "brejaval.log"));
    EXPECT_FALSE(fs::exists(raiz() / "erro_critico.log"));

    // Gravadas na saída, com o apito que o tutorial deu (ainda só na memória).
    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("player_name", ""), "Resistente") << c.dump();
    EXPECT_EQ(c.value("apito", -1), 1) << c.dump();
}

// ---------------------------------------------------------- modo acolhedor

std::vector<std::string> linhas_de(const std::string& texto) {
    std::vector<std::string> linhas;
    std::size_t ini = 0, fim;
    while ((fim = texto.find('\n', ini)) != std::string::npos) {
        linhas.push_back(texto.substr(ini, fim - ini));
        ini = fim + 1;
    }
    return linhas;
}

// Uma resposta de N no modo acolhedor ("Alvo: 1 à direita, 1 acima, ao
// alcance."): o deslocamento do alvo e se ela disse "ao alcance".
struct RespostaMira {
    int dx = 0, dy = 0;
    bool alcance = false;
};
std::optional<RespostaMira> ler_mira(const std::string& linha) {
    const std::string prefixo = "[TTS Offline]: Alvo: ";
    if (linha.rfind(prefixo, 0) != 0 || linha.empty() || linha.back() != '.') return std::nullopt;
    RespostaMira r;
    std::string resto = linha.substr(prefixo.size(), linha.size() - prefixo.size() - 1);
    std::size_t ini = 0;
    while (ini <= resto.size()) {
        std::size_t fim = resto.find(", ", ini);
        if (fim == std::string::npos) fim = resto.size();
        const std::string parte = resto.substr(ini, fim - ini);
        int n = std::atoi(parte.c_str());
        if (parte == "ao alcance") {
            r.alcance = true;
        } else if (parte.find("à direita") != std::string::npos) {
            r.dx = n;
        } else if (parte.find("à esquerda") != std::string::npos) {
            r.dx = -n;
        } else if (parte.find("acima") != std::string::npos) {
            r.dy = -n;
        } else if (parte.find("abaixo") != std::string::npos) {
            r.dy = n;
        } else if (parte != "na mesma casa") {
            return std::nullopt;
        }
        ini = fim + 2;
    }
    return r;
}

// Com o modo acolhedor, numa só partida: o apito chama os patos, N diz o
// deslocamento por eixo e "ao alcance" só quando o tiro alcança (uma casa de
// distância incluída); o primeiro pato que chega é avisado antes do golpe; o
// jogador sobrevive ao primeiro segundo com o pato na sua casa; e o fim da
// partida é ouvido inteiro antes de "De volta ao menu principal.".
TEST_F(Jogavel, ModoAcolhedorAvisoGracaMiraEFimOuvido) {
    using relogio = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    configurar({{"logo_sound", false}, {"modo_acolhedor", true}, {"apito", 1}, {"enviar_ranking", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Ronda 1 iniciada. Elimine 5 patos para avançar."));
    jogo->tecla_com("Control_R", "t");
    ASSERT_TRUE(jogo->ouvir("Tempo parado"));
    jogo->tecla("h");
    ASSERT_TRUE(jogo->ouvir("Você usou o apito!"));

    const std::string vida4 = "[TTS Offline]: Atenção, vida em 4\n";
    const std::string vida3 = "[TTS Offline]: Atenção, vida em 3\n";
    auto tem = [&](const std::string& linha) { return jogo->console().find(linha) != std::string::npos; };
    auto mira_de_uma_casa = [&] {
        for (const std::string& l : linhas_de(jogo->console())) {
            auto m = ler_mira(l);
            if (m && std::max(std::abs(m->dx), std::abs(m->dy)) == 1) return true;
        }
        return false;
    };

    // Os patos vêm: N de tempos em tempos até um deles chegar a 2 casas.
    auto limite = relogio::now() + std::chrono::seconds(60);
    while (!tem("[TTS Offline]: Pato perto, ") && !tem(vida4) && relogio::now() < limite) jogo->tecla("n");
    ASSERT_TRUE(tem("[TTS Offline]: Pato perto, ")) << jogo->console();
    // Visto depois da última tecla: um pouco mais tarde que o aviso saiu.
    const auto viu_aviso = relogio::now();
    std::string aviso;
    for (const std::string& l : linhas_de(jogo->console())) {
        if (l.rfind("[TTS Offline]: Pato perto, ", 0) == 0) {
            aviso = l.substr(std::string("[TTS Offline]: ").size());
            break;
        }
    }
    // Daqui até o golpe, só se olha o console: o instante do golpe é medido de perto.
    relogio::time_point viu_vida4{};
    while (relogio::now() < limite) {
        if (tem(vida4)) {
            viu_vida4 = relogio::now();
            break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(tem(vida4)) << jogo->console();
    relogio::time_point sem_vida3 = viu_vida4;
    while (!tem(vida3) && relogio::now() < limite) {
        sem_vida3 = relogio::now();
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(tem(vida3)) << jogo->console();
    // O segundo golpe veio ao menos 0,7 s depois do primeiro (1 s de graça,
    // menos a folga de quem olha de fora); sem o modo seriam uns 17 ms.
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(sem_vida3 - viu_vida4).count(), 700) << jogo->console();
    const std::string console_golpe = jogo->console();
    EXPECT_LT(console_golpe.find("[TTS Offline]: Pato perto, "), console_golpe.find(vida4));
    // O aviso sai cedo o bastante para ser ouvido inteiro antes do golpe (com
    // folga para quem olha de fora; antes, um kamikaze golpeava em 0,7 s).
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(viu_vida4 - viu_aviso).count(),
              static_cast<long long>(duracao_estimada_fala_ms(aviso)) - 300)
        << aviso << "\n" << console_golpe;

    // Uma casa de distância: se nenhuma resposta de N pegou um pato ali, um
    // passo para o lado deixa o pato da casa do jogador a uma casa, até ele
    // voltar a ela; o N vai logo atrás do passo. Sem passar da última vida:
    // as teclas iriam para o menu.
    const std::string vida1 = "[TTS Offline]: Atenção, vida em 1\n";
    for (int volta = 0; volta < 3 && !mira_de_uma_casa() && !tem(vida1); ++volta) {
        for (const char* lado : {"Left", "Right", "Up", "Down"}) {
            if (mira_de_uma_casa() || tem(vida1)) break;
            jogo->teclas_seguidas({lado, "n"});
        }
    }
    ASSERT_TRUE(mira_de_uma_casa()) << jogo->console();
    for (const std::string& l : linhas_de(jogo->console())) {
        auto m = ler_mira(l);
        if (!m) continue;
        // A regra do tiro: até 2 casas, em linha reta.
        EXPECT_EQ(m->alcance, m->dx * m->dx + m->dy * m->dy <= 4) << l;
    }

    // O fim: o anúncio entra na fila atrás do último golpe, e a volta ao
    // menu espera a estimativa de quando ele acaba de ser dito.
    // Os pontos variam: um ovo de ouro absorvido no caminho dá 200.
    const std::string inicio_fim = "[TTS Offline]: Você foi derrotado! Pontuação final: ";
    const std::string linha_volta = "[TTS Offline]: De volta ao menu principal.\n";
    limite = relogio::now() + std::chrono::seconds(60);
    while (!tem(inicio_fim) && relogio::now() < limite) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(tem(inicio_fim)) << jogo->console();
    const auto viu_fim = relogio::now();
    std::string fim;
    for (const std::string& l : linhas_de(jogo->console()))
        if (l.rfind(inicio_fim, 0) == 0) fim = l.substr(std::string("[TTS Offline]: ").size());
    const std::string linha_fim = "[TTS Offline]: " + fim + "\n";
    // Um tiro no susto, na pausa de um segundo do fim: não pula o resultado.
    jogo->tecla("space");
    auto sem_volta = viu_fim;
    while (!tem(linha_volta) && relogio::now() < limite) {
        sem_volta = relogio::now();
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(tem(linha_volta)) << jogo->console();
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(sem_volta - viu_fim).count(),
              static_cast<long long>(duracao_estimada_fala_ms(fim)) - 100)
        << jogo->console();
    // Nada foi dito entre um e outro.
    const std::string console = jogo->console();
    EXPECT_EQ(console.find(linha_volta), console.find(linha_fim) + linha_fim.size()) << console;
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));

    // No mesmo jogo, o tutorial: a abertura e o passo 1 chegam, e o fim, atrás
    // do status longo, é ouvido inteiro mesmo com F3 no meio da espera (o F3
    // o repete, e a volta ao menu espera a repetição acabar).
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 1, "Modo Tutorial"));
    ASSERT_TRUE(jogo->ouvir("Modo tutorial iniciado. Agora você treina dentro do mapa. Escape volta ao menu. Enter "
                            "repete a instrução atual."));
    ASSERT_FALSE(jogo->ouvir_comecando("Tutorial. Passo 1.").empty());
    jogo->tecla("Up");
    jogo->tecla("s");
    ASSERT_FALSE(jogo->ouvir_comecando("Passo 2.").empty());
    jogo->tecla("n");
    ASSERT_FALSE(jogo->ouvir_comecando("Passo 3.").empty());
    jogo->tecla("space");
    ASSERT_FALSE(jogo->ouvir_comecando("Passo 4.").empty());
    jogo->tecla("g");
    ASSERT_FALSE(jogo->ouvir_comecando("Passo 5.").empty());
    jogo->tecla("h");
    ASSERT_FALSE(jogo->ouvir_comecando("Passo 6.").empty());
    const std::string concluido = "Tutorial concluído com sucesso. Você já pode jogar.";
    const std::string linha_concluido = "[TTS Offline]: " + concluido + "\n";
    auto vezes = [&](const std::string& linha) {
        int n = 0;
        const std::string c = jogo->console();
        for (auto p = c.find(linha); p != std::string::npos; p = c.find(linha, p + 1)) ++n;
        return n;
    };
    jogo->tecla("Tab");
    limite = relogio::now() + std::chrono::seconds(30);
    while (vezes(linha_concluido) < 1 && relogio::now() < limite) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(vezes(linha_concluido), 1) << jogo->console();
    const auto viu_concluido = relogio::now();
    std::this_thread::sleep_for(milliseconds(1000));
    jogo->tecla("F3");
    while (vezes(linha_concluido) < 2 && relogio::now() < limite) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(vezes(linha_concluido), 2) << jogo->console();
    auto sem_volta_tutorial = relogio::now();
    while (vezes(linha_volta) < 2 && relogio::now() < limite) {
        sem_volta_tutorial = relogio::now();
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_EQ(vezes(linha_volta), 2) << jogo->console();
    // O F3 veio ao menos 1 s depois do fim dito pela primeira vez, e a volta
    // espera a repetição inteira. (A partir do F3 visto, não: o xdotool
    // devolve a tecla um tanto depois de entregá-la.)
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(sem_volta_tutorial - viu_concluido).count(),
              1000 + static_cast<long long>(duracao_estimada_fala_ms(concluido)) - 100)
        << jogo->console();
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
}

}  // namespace
