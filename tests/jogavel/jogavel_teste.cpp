// Partidas de verdade: o executável sob o Xvfb, jogado pelo teclado, ouvido
// pelo console.

#include "jogavel/jogavel.h"

#include "core/constantes.h"
#include "core/fala.h"
#include "online/apoio_clube.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

using nlohmann::ordered_json;
using jogavel::Jogo;
namespace fs = std::filesystem;

namespace {

// A posição que as teclas do histórico dizem no fim da fala ("... 3 de 40."):
// (3, 40), ou (0, 0) quando a fala não termina assim.
std::pair<int, int> posicao_no_historico(const std::string& fala) {
    std::smatch m;
    static const std::regex FIM(R"( (\d+) de (\d+)\.$)");
    if (!std::regex_search(fala, m, FIM)) return {0, 0};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

class Jogavel : public testing::Test {
protected:
    apoio::PastaTemp pasta;

    fs::path raiz() const { return pasta.caminho / "jogo"; }
    fs::path appdata() const { return pasta.caminho / "usuario"; }
    fs::path pasta_usuario() const { return appdata() / "Torvelim" / "brejaval"; }
    fs::path arquivo_config() const { return pasta_usuario() / "config.json"; }

    void SetUp() override {
        ASSERT_NO_THROW(jogavel::display_x());
        jogavel::montar_raiz(raiz());
    }

    // config.json escrito antes do jogo abrir.
    void configurar(const ordered_json& valores) {
        fs::create_directories(pasta_usuario());
        std::ofstream(arquivo_config(), std::ios::binary) << valores.dump(4);
    }

    ordered_json config_gravada() const {
        return ordered_json::parse(apoio::ler(arquivo_config()), nullptr, false);
    }

    // O jogo aberto até o menu principal, sem introdução (logo_sound desligado).
    std::unique_ptr<Jogo> abrir_no_menu(const std::string& nome = "Herói") {
        auto jogo = std::make_unique<Jogo>(raiz(), appdata(), pasta.caminho);
        if (!jogo->ouvir("Jogo inicializado. Bem-vindo ao lago!") || !jogo->achar_janela() ||
            !jogo->ouvir("Menu principal. Bem-vindo, " + nome + ". Use as setas para navegar.") || !jogo->ouvir("Jogar"))
            return nullptr;
        return jogo;
    }

    // No menu principal: a janela fechada encerra o jogo, com a despedida e status 0.
    static void fechar_no_menu(Jogo& jogo) {
        ASSERT_TRUE(jogo.fechar_janela());
        ASSERT_TRUE(jogo.ouvir("Encerrando o sistema. Até a próxima caçada!"));
        EXPECT_EQ(jogo.esperar_fim(), 0);
    }

    // Do menu principal, desce até a opção (índice) e confirma.
    static void escolher(Jogo& jogo, int indice, const std::string& texto) {
        jogo.teclas("Down", indice);
        ASSERT_TRUE(jogo.ouvir(texto));
        jogo.tecla("Return");
    }
};

// A primeira abertura, sem config.json: boas-vindas, a introdução pulada
// (com Enter, ou com o pedido de fechar, que só a pula), o menu, "Sair" e o
// arquivo com exatamente os padrões.
class PrimeiraAbertura : public Jogavel, public testing::WithParamInterface<bool> {};

TEST_P(PrimeiraAbertura, PulaIntroSaiEGravaOsPadroes) {
    const bool pular_fechando = GetParam();
    // Uma introdução de um minuto: só o pulo leva ao menu dentro do prazo.
    fs::remove(raiz() / "sons" / "game" / "logo.mp3");
    apoio::gravar_wav(raiz() / "sons" / "game" / "logo.mp3", 60000);

    Jogo jogo(raiz(), appdata(), pasta.caminho);
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.ouvir("Brejaval. Pressione Enter para pular a introdução."));
    ASSERT_TRUE(jogo.achar_janela());
    if (pular_fechando) {
        ASSERT_TRUE(jogo.fechar_janela());
    } else {
        jogo.tecla("Return");
    }
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    ASSERT_TRUE(jogo.ouvir("Jogar"));
    // Para cima da primeira opção dá a volta até a última.
    jogo.tecla("Up");
    ASSERT_TRUE(jogo.ouvir("Sair"));
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Saindo."));
    ASSERT_TRUE(jogo.ouvir("Encerrando o sistema. Até a próxima caçada!"));
    EXPECT_EQ(jogo.esperar_fim(), 0);

    const std::string padroes =
        "{\n"
        "    \"nvda\": true,\n"
        "    \"logo_sound\": true,\n"
        "    \"volume_musica\": 0.3,\n"
        "    \"volume_efeitos\": 0.8,\n"
        "    \"volume_ambiente\": 0.6,\n"
        "    \"enviar_ranking\": true,\n"
        "    \"player_name\": \"Herói\"\n"
        "}";
    EXPECT_EQ(apoio::ler(arquivo_config()), padroes);
    EXPECT_FALSE(fs::exists(pasta.caminho / "erro_critico.log"));
    EXPECT_FALSE(fs::exists(pasta.caminho / "brejaval.log"));
}

INSTANTIATE_TEST_SUITE_P(Jogavel, PrimeiraAbertura, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "FechandoAJanela" : "ComEnter"; });

// Uma tecla segurada (com a repetição automática do X) age uma vez só.
TEST_F(Jogavel, TeclaSeguradaAgeUmaVez) {
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    jogo->segurar("Down", std::chrono::milliseconds(1500));
    ASSERT_TRUE(jogo->ouvir("Modo Tutorial"));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Modo Missão"));
    const std::string console = jogo->console();
    // Entre "Jogar" e "Modo Missão", só "Modo Tutorial".
    auto inicio = console.find("[TTS Offline]: Jogar\n");
    auto fim = console.find("[TTS Offline]: Modo Missão\n");
    ASSERT_NE(inicio, std::string::npos);
    EXPECT_EQ(console.substr(inicio, fim - inicio), "[TTS Offline]: Jogar\n[TTS Offline]: Modo Tutorial\n") << console;
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
}

// Configurações: um volume com as setas laterais, o nome digitado, o
// diagnóstico falado; a janela fechada sai da tela e depois do jogo.
TEST_F(Jogavel, ConfiguracoesVolumeNomeEDiagnostico) {
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 6, "Configurações"));
    ASSERT_TRUE(jogo->ouvir("Configurações. Use as setas para navegar e as setas laterais para volumes."));
    ASSERT_TRUE(jogo->ouvir("Volume da Música"));
    // O histórico de falas nas configurações: voltar duas, avançar uma; a
    // seleção fica onde estava (a seta lateral ainda mexe na música).
    jogo->tecla("F4");
    const std::string mais_nova = jogo->ouvir_comecando("Volume da Música. ");
    const auto [n, total] = posicao_no_historico(mais_nova);
    EXPECT_EQ(n, total) << mais_nova;
    EXPECT_GE(total, 4) << mais_nova;
    jogo->tecla("F4");
    ASSERT_TRUE(jogo->ouvir("Configurações. Use as setas para navegar e as setas laterais para volumes. " +
                            std::to_string(total - 1) + " de " + std::to_string(total) + "."));
    jogo->tecla("F5");
    ASSERT_TRUE(jogo->ouvir(mais_nova));
    jogo->tecla("Right");
    ASSERT_TRUE(jogo->ouvir("35 por cento"));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Volume dos Sons"));
    jogo->tecla("Left");
    ASSERT_TRUE(jogo->ouvir("75 por cento"));

    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Alterar Nome"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite seu novo nome:"));
    // Na entrada de texto: F3 repete e F4 fala com a posição, sem digitar nada.
    jogo->tecla("F3");
    ASSERT_TRUE(jogo->ouvir("Digite seu novo nome:"));
    jogo->tecla("F4");
    const std::string pedido = jogo->ouvir_comecando("Digite seu novo nome: ");
    EXPECT_NE(posicao_no_historico(pedido).first, 0) << pedido;
    jogo->digitar(" Zé Lima ");
    ASSERT_TRUE(jogo->ouvir("é"));
    ASSERT_TRUE(jogo->ouvir("a"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Nome alterado para Zé Lima"));

    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Som da Intro"));
    jogo->tecla("Right");
    ASSERT_TRUE(jogo->ouvir("Som da intro Ligado"));
    jogo->teclas("Down", 2);
    ASSERT_TRUE(jogo->ouvir("Diagnóstico"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Versão 1.0.0. Jogador Zé Lima. Ranking ligado. NVDA indisponível. Intro ligada. "
                            "Música 35 por cento. Efeitos 75 por cento. DLL do NVDA não encontrada."));

    // Fechar a janela nas configurações só volta ao menu principal.
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_TRUE(jogo->ouvir("Configurações"));
    // Ctrl segurado: o volume dos efeitos.
    jogo->tecla_com("Control_L", "Home");
    ASSERT_TRUE(jogo->ouvir("Aumentando volume efeitos para 80 por cento"));
    jogo->tecla("Home");
    ASSERT_TRUE(jogo->ouvir("Aumentando volume musica para 40 por cento"));
    const std::string ajuda = "Ajuda. Setas navegam no menu. Enter confirma. No jogo, espaço ou control atiram, C fala "
                              "posição, Tab fala status e em configurações existe diagnóstico do sistema. Em "
                              "qualquer tela, F3 repete a última fala, F4 volta e F5 avança no histórico das falas. O manual "
                              "completo está no arquivo manual.html, na pasta do jogo.";
    jogo->tecla("F1");
    ASSERT_TRUE(jogo->ouvir(ajuda));
    // No menu principal, F3 repete a ajuda inteira.
    jogo->tecla("F3");
    ASSERT_TRUE(jogo->ouvir(ajuda));

    // Fechar no menu principal encerra o jogo como "Sair".
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));

    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("volume_musica", -1.0), 0.4) << c.dump();
    EXPECT_EQ(c.value("volume_efeitos", -1.0), 0.8) << c.dump();
    EXPECT_EQ(c.value("player_name", ""), "Zé Lima") << c.dump();
    EXPECT_EQ(c.value("logo_sound", false), true) << c.dump();
}

// Com a biblioteca de fala na pasta do jogo e "nvda" desligado: a fala sai no
// console, o diagnóstico diz o NVDA ativo e acha a DLL; apagada a DLL com o
// jogo aberto, o diagnóstico deixa de achá-la, e o NVDA continua ativo.
TEST_F(Jogavel, DiagnosticoComABibliotecaDeFalaCarregada) {
    const fs::path dll = raiz() / "library" / "nvdaControllerClient64.dll";
    fs::create_directories(dll.parent_path());
    fs::copy_file(fs::path(BREJAVAL_JOGO_DIR) / "library" / "nvdaControllerClient64.dll", dll);
    configurar({{"nvda", false}, {"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    EXPECT_NE(jogo->console().find("Sucesso: DLL do NVDA carregada de " + dll.string()), std::string::npos)
        << jogo->console();
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 6, "Configurações"));
    ASSERT_TRUE(jogo->ouvir("Volume da Música"));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Voltar"));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Ouvir os sons do jogo"));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Modo acolhedor, desligado"));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Diagnóstico"));
    const std::string comum = "Versão 1.0.0. Jogador Herói. Ranking ligado. NVDA ativo. Intro desligada. Música 30 "
                              "por cento. Efeitos 80 por cento. DLL do NVDA ";
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir(comum + "encontrada."));
    fs::remove(dll);
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir(comum + "não encontrada."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
}

// A mistura que o driver de áudio "disk" do SDL grava: 16 bits com sinal,
// estéreo intercalado, 44 100 quadros por segundo, no ritmo do relógio.
class Mistura {
public:
    static constexpr int TAXA = 44100;
    explicit Mistura(fs::path arquivo) : arquivo_(std::move(arquivo)) {}

    std::uintmax_t bytes() const {
        std::error_code ec;
        auto n = fs::file_size(arquivo_, ec);
        return ec ? 0 : n;
    }
    // As amostras gravadas a partir do byte `de` (par de quadro).
    std::vector<int16_t> desde(std::uintmax_t de) const {
        de -= de % 4;
        const std::uintmax_t n = bytes();
        if (de >= n) return {};
        std::vector<int16_t> a((n - de) / 4 * 2);
        std::ifstream f(arquivo_, std::ios::binary);
        f.seekg(static_cast<std::streamoff>(de));
        f.read(reinterpret_cast<char*>(a.data()), static_cast<std::streamsize>(a.size() * 2));
        a.resize(static_cast<std::size_t>(f.gcount()) / 2);
        return a;
    }
    // Espera o último quarto de segundo da mistura ficar mudo (o som de
    // mover ou de confirmar acabou). false no prazo.
    bool esperar_silencio() const {
        const std::uintmax_t janela = TAXA / 4 * 4;
        const auto fim = std::chrono::steady_clock::now() + jogavel::PRAZO;
        while (std::chrono::steady_clock::now() < fim) {
            const std::uintmax_t n = bytes();
            if (n > janela) {
                auto a = desde(n - janela);
                if (std::all_of(a.begin(), a.end(), [](int16_t x) { return std::abs(x) < 33; })) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Energia de cada lado nas amostras.
    static std::pair<double, double> energia(const std::vector<int16_t>& a) {
        double esquerda = 0, direita = 0;
        for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
            esquerda += double(a[i]) * a[i];
            direita += double(a[i + 1]) * a[i + 1];
        }
        return {esquerda, direita};
    }

private:
    fs::path arquivo_;
};

// A galeria de sons pelas configurações, ouvida na mistura do driver "disk":
// as asas à esquerda só no canal esquerdo, à direita só no direito.
TEST_F(Jogavel, GaleriaDeSonsTocaAsAsasDeCadaLado) {
    configurar({{"logo_sound", false}, {"volume_musica", 0.0}});
    const Mistura mistura(pasta.caminho / "mistura.raw");
    auto jogo = std::make_unique<Jogo>(raiz(), appdata(), pasta.caminho,
                                       std::vector<std::string>{"SDL_AUDIODRIVER=disk",
                                                                "SDL_DISKAUDIOFILE=" + (pasta.caminho / "mistura.raw").string()});
    ASSERT_TRUE(jogo->ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo->achar_janela());
    ASSERT_TRUE(jogo->ouvir("Jogar"));
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 6, "Configurações"));
    ASSERT_TRUE(jogo->ouvir("Volume da Música"));
    jogo->teclas("Up", 2);
    ASSERT_TRUE(jogo->ouvir("Ouvir os sons do jogo"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Sons do jogo. Use as setas para escolher um som e Enter para ouvi-lo. Esc volta."));
    ASSERT_TRUE(jogo->ouvir("Asas de pato comum à esquerda"));

    struct Lado {
        const char* nome;
        bool esquerda;
    };
    for (const Lado& lado : {Lado{"à esquerda", true}, Lado{"à direita", false}}) {
        SCOPED_TRACE(lado.nome);
        if (!lado.esquerda) {
            jogo->tecla("Down");
            ASSERT_TRUE(jogo->ouvir(std::string("Asas de pato comum ") + lado.nome));
        }
        ASSERT_TRUE(mistura.esperar_silencio()) << "a mistura não ficou muda";
        const std::uintmax_t antes = mistura.bytes();
        jogo->tecla("Return");
        // As asas duram pouco mais de um segundo.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const auto [esquerda, direita] = Mistura::energia(mistura.desde(antes));
        const double forte = lado.esquerda ? esquerda : direita;
        const double fraco = lado.esquerda ? direita : esquerda;
        EXPECT_GT(forte, 1e9) << "esquerda " << esquerda << ", direita " << direita;
        EXPECT_LT(fraco, forte / 100) << "esquerda " << esquerda << ", direita " << direita;
    }
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Voltando às configurações."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
}

// Missões: o capítulo bloqueado é recusado, o briefing é lido frase a frase
// e cancelado com Escape, sem partida; depois confirmado, a partida da missão
// começa e Escape volta aos capítulos, sem envio e sem progresso.
TEST_F(Jogavel, BriefingDaMissaoLidoECancelado) {
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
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

// O tutorial do começo ao fim, cada passo pela tecla que ele pede.
TEST_F(Jogavel, TutorialAteOFim) {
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
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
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

// Com o site do projeto no loopback, por HTTPS com a CA de teste, na porta
// em que esta compilação do jogo o procura.
class JogavelComSite : public Jogavel {
protected:
    site_teste::ProcessoSite site;
    int porta = 0;

    void SetUp() override {
        Jogavel::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string prefixo = "https://www.localhost:";
        if (GAME_BASE_URL.rfind(prefixo, 0) != 0) GTEST_SKIP() << "o jogo não aponta para o loopback: " << GAME_BASE_URL;
        porta = std::stoi(GAME_BASE_URL.substr(prefixo.size()));
        fs::create_directories(pasta.caminho / "publicado");
        ASSERT_NO_FATAL_FAILURE(subir_site());
    }

    void subir_site() {
        const fs::path pki = site_teste::pasta_pki();
        ASSERT_TRUE(site_teste::iniciar_site(
            site,
            {"--porta", std::to_string(porta), "--banco", banco().string(), "--arquivos",
             (pasta.caminho / "publicado").string(), "--cert", (pki / "servidor.pem").string(), "--chave",
             (pki / "servidor.key").string(), "--endereco", "127.0.0.1"},
            pasta.caminho / "site.log"))
            << site_teste::ler_arquivo(pasta.caminho / "site.log");
    }

    fs::path banco() const { return pasta.caminho / "site.db"; }

    // Publica no site a versão 1.2.0: o executável de verdade (sem os
    // símbolos de depuração, um pacote pequeno) e um som novo, assinados com a
    // chave de teste das atualizações.
    void publicar_1_2_0() {
        const fs::path origem = pasta.caminho / "origem";
        fs::create_directories(origem / "sons" / "game");
        auto [status_strip, saida_strip] =
            jogavel::rodar({"/usr/bin/strip", "-o", (origem / "brejaval").string(), (raiz() / "brejaval").string()});
        ASSERT_EQ(status_strip, 0) << saida_strip;
        std::ofstream(origem / "sons" / "game" / "novo.ogg", std::ios::binary) << "som novo";
        auto [status, saida] = jogavel::rodar({site_teste::binario_publicar(), "publicar", "--segredo",
                                               (site_teste::pasta_pki() / "atualizacao.seed").string(), "--origem",
                                               origem.string(), "--versao", "1.2.0", "--saida",
                                               (pasta.caminho / "publicado").string()});
        ASSERT_EQ(status, 0) << saida;
    }

    site_teste::RespostaRecebida pedir(const std::string& url, const std::string& corpo = {}) {
        site_teste::Pedido p;
        p.url = url;
        p.post = !corpo.empty();
        p.corpo = corpo;
        p.porta_resolver = porta;
        return site_teste::requisitar(p);
    }

    // A lista que o site publica agora.
    ordered_json lista_do_site() {
        auto r = pedir(RANKING_JSON_URL + "?v=1");
        EXPECT_EQ(r.status, 200) << r.corpo;
        return ordered_json::parse(r.corpo, nullptr, false);
    }

    void postar_pontos(const std::string& nome, int pontos, int onda) {
        auto r = pedir(RANKING_URL, site_teste::formulario({{"nome", nome},
                                                            {"pontos", std::to_string(pontos)},
                                                            {"onda", std::to_string(onda)}}));
        ASSERT_EQ(r.status, 200) << r.corpo;
    }
};

ordered_json entrada(const std::string& nome, int pontos, int onda) {
    return ordered_json{{"nome", nome}, {"pontos", pontos}, {"onda", onda}};
}

// Uma partida de sobrevivência: o relógio parado com Ctrl+T, o envio manual
// pela barra chega ao site, Escape volta ao menu.
TEST_F(JogavelComSite, PartidaComEnvioManualChegaAoSite) {
    configurar({{"logo_sound", false}, {"player_name", "Caçadora Ñ"}});
    auto jogo = abrir_no_menu("Caçadora Ñ");
    ASSERT_TRUE(jogo);
    jogo->tecla("Return");
    const std::string ronda = "Ronda 1 iniciada. Elimine 5 patos para avançar.";
    ASSERT_TRUE(jogo->ouvir(ronda));
    // Na partida, antes dos primeiros pensamentos dos patos (6 s no mínimo):
    // F3 repete a fala da ronda e F4 a diz com a posição no histórico.
    jogo->tecla("F3");
    ASSERT_TRUE(jogo->ouvir(ronda));
    jogo->tecla("F4");
    const std::string com_posicao = jogo->ouvir_comecando(ronda + " ");
    const auto [n, total] = posicao_no_historico(com_posicao);
    EXPECT_TRUE(n > 0 && n == total) << com_posicao;
    // O Ctrl da direita não atira; segurado em volta do T para o relógio.
    jogo->tecla_com("Control_R", "t");
    ASSERT_TRUE(jogo->ouvir("Tempo parado"));
    jogo->tecla("c");
    ASSERT_NE(jogo->ouvir_comecando("Posição 50, 50, terreno "), "");
    jogo->tecla("slash");
    ASSERT_TRUE(jogo->ouvir("Sincronizando ranking manual. 0 pontos."));
    ASSERT_TRUE(jogo->ouvir("Ranking sincronizado com sucesso!"));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
    ASSERT_TRUE(jogo->ouvir("Jogar"));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Sair"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Encerrando o sistema. Até a próxima caçada!"));
    EXPECT_EQ(jogo->esperar_fim(), 0);

    // Só o envio manual: Escape não envia nada.
    EXPECT_EQ(lista_do_site(), ordered_json::array({entrada("Caçadora Ñ", 0, 1)}));
    EXPECT_EQ(ordered_json::parse(apoio::ler(pasta_usuario() / "ranking_local.json"), nullptr, false),
              ordered_json::array({entrada("Caçadora Ñ", 0, 1)}));
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_cache.json"));
}

// O visor do ranking lê a lista do site, na ordem do site, e reconhece o
// nome do jogador em outra caixa.
TEST_F(JogavelComSite, VisorDoRankingLeAListaDoSite) {
    ASSERT_NO_FATAL_FAILURE(postar_pontos("Bia", 300, 2));
    ASSERT_NO_FATAL_FAILURE(postar_pontos("ÁGATA", 100, 1));
    ASSERT_NO_FATAL_FAILURE(postar_pontos("Ana", 500, 3));
    configurar({{"logo_sound", false}, {"player_name", "ágata"}});
    auto jogo = abrir_no_menu("ágata");
    ASSERT_TRUE(jogo);
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 5, "Ver Ranking"));
    ASSERT_TRUE(jogo->ouvir("Acessando registros da resistência. Aguarde."));
    ASSERT_TRUE(jogo->ouvir("Líder da resistência:  Ana, 500 pontos na ronda 3."));
    jogo->tecla("Up");
    ASSERT_TRUE(jogo->ouvir("Início da lista."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Posição 2.  Bia, 300 pontos na ronda 2."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Posição 3.  Você está aqui: ÁGATA, com 100 pontos na ronda 1."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Fim da lista."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_TRUE(jogo->ouvir("Ver Ranking"));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
    // Nada veio dos arquivos locais: o jogador não tem nenhum.
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_local.json"));
}

// Uma versão nova publicada no site com o executável de verdade: o jogo a
// acha ao abrir, instala, reinicia sem ter aberto janela e a segunda
// execução, já atualizada, abre a janela e o menu.
TEST_F(JogavelComSite, AtualizacaoInstaladaReiniciaEAbreOMenu) {
    ASSERT_NO_FATAL_FAILURE(publicar_1_2_0());
    configurar({{"logo_sound", false}});
    Jogo jogo(raiz(), appdata(), pasta.caminho);
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] Versão local: 1.0.0. Verificando servidor..."));
    ASSERT_TRUE(jogo.ouvir("Nova versão 1.2.0 detectada. A sua é a 1.0.0."));
    ASSERT_TRUE(jogo.ouvir("Atualização concluída com sucesso! O jogo será reiniciado."));
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] Versão local: 1.2.0. Verificando servidor..."));
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] O jogo já está na versão mais recente."));
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.achar_janela());
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    EXPECT_EQ(apoio::ler(raiz() / "sons" / "game" / "novo.ogg"), "som novo");
    EXPECT_FALSE(fs::exists(raiz() / "temp_update.zip"));

    // O diagnóstico já diz a versão nova; a verificação pedida não acha outra.
    ASSERT_NO_FATAL_FAILURE(escolher(jogo, 6, "Configurações"));
    jogo.teclas("Down", 4);
    ASSERT_TRUE(jogo.ouvir("Verificar Atualização"));
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Verificando radar de atualizações."));
    ASSERT_TRUE(jogo.ouvir("Nenhuma atualização nova encontrada."));
    jogo.tecla("Down");
    ASSERT_TRUE(jogo.ouvir("Diagnóstico"));
    jogo.tecla("Return");
    ASSERT_TRUE(jogo.ouvir("Versão 1.2.0. Jogador Herói. Ranking ligado. NVDA indisponível. Intro desligada. "
                           "Música 30 por cento. Efeitos 80 por cento. DLL do NVDA não encontrada."));
    jogo.tecla("Escape");
    ASSERT_TRUE(jogo.ouvir("Menu principal."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(jogo));
    // Uma só abertura de janela: a primeira execução foi trocada antes.
    const std::string console = jogo.console();
    EXPECT_EQ(console.find("Bem-vindo ao lago!"), console.rfind("Bem-vindo ao lago!")) << console;
    EXPECT_EQ(config_gravada().value("versao", ""), "1.2.0") << config_gravada().dump();
}

// O clube: login pelo site, compra na Loja dos Patos com as moedas V R T e o
// item equipado já vale na partida seguinte (mais uma bala no pente). A
// senha não fica em arquivo nenhum, nem no console.
TEST_F(JogavelComSite, LoginCompraEItemEquipadoNaPartidaSeguinte) {
    const std::string senha = "Brejo#Secreto9";
    auto conta = site_teste::executar({site_teste::binario_contas(), "criar", "--banco", banco().string(), "--email",
                                       "ana@brejo.com", "--nome", "Ana Brejo", "--kdx", "10", "--vrt", "5"},
                                      senha + "\n");
    ASSERT_EQ(conta.codigo, 0) << conta.saida << conta.erros;
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);

    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 3, "Login Clube KDX"));
    ASSERT_TRUE(jogo->ouvir("Login Clube K D X. Use as setas para navegar."));
    ASSERT_TRUE(jogo->ouvir("Entrar com email e senha"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite seu e-mail K D X. Atual: vazio"));
    jogo->digitar("ana@brejo.com");
    ASSERT_TRUE(jogo->ouvir("@"));
    ASSERT_TRUE(jogo->ouvir("m"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite sua senha do Clube K D X:"));
    jogo->digitar(senha);
    // Na senha, o F2 fala só a contagem.
    jogo->tecla("F2");
    ASSERT_TRUE(jogo->ouvir("Senha com " + std::to_string(senha.size()) + " caracteres."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Conectando ao Clube K D X."));
    ASSERT_TRUE(jogo->ouvir("Login concluído com sucesso. Bem-vindo Ana Brejo. Você tem 10 moedas K D X e 5 moedas "
                            "V R T."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Voltando ao menu principal."));
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    ASSERT_TRUE(jogo->ouvir("Login Clube KDX"));

    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Loja dos Patos"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Loja dos Patos. Itens exclusivos por V R T. Use setas para navegar."));
    ASSERT_TRUE(jogo->ouvir("Seu saldo atual é 5 V R T."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Lagoa de Prata. 3 V R T. Mais 1 bala por pente."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Compra concluída. Lagoa de Prata agora é seu. Saldo restante: 2 V R T."));
    jogo->tecla("Down");
    ASSERT_TRUE(jogo->ouvir("Pato Rubi. 5 V R T. Mais 1 ponto de vida máxima."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Saldo insuficiente. Você tem 2 V R T e precisa de 5."));
    jogo->tecla("F2");
    ASSERT_TRUE(jogo->ouvir("Saldo atual: 2 V R T. Item equipado: lagoa_prata."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Saindo da Loja dos Patos."));
    ASSERT_TRUE(jogo->ouvir("Menu principal."));

    // A partida seguinte: pente de 7 balas em vez de 6.
    jogo->teclas("Up", 4);
    ASSERT_TRUE(jogo->ouvir("Jogar"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Ronda 1 iniciada. Elimine 5 patos para avançar."));
    jogo->tecla("Tab");
    std::string status = jogo->ouvir_comecando("Vida ");
    EXPECT_NE(status.find(". Munição 7. Pontos 0. "), std::string::npos) << status;
    EXPECT_NE(status.find("Item exclusivo equipado lagoa_prata."), std::string::npos) << status;
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));

    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("player_name", ""), "Ana Brejo") << c.dump();
    EXPECT_EQ(c.value("kdx_logado", false), true) << c.dump();
    EXPECT_EQ(c.value("kdx_vrt_coins", -1), 2) << c.dump();
    EXPECT_EQ(c.value("loja_patos_itens", ordered_json()), ordered_json::array({"lagoa_prata"})) << c.dump();
    EXPECT_EQ(c.value("skin_pato_equipada", ""), "lagoa_prata") << c.dump();
    EXPECT_EQ(apoio::arquivos_com(pasta.caminho, senha), std::vector<fs::path>{});
}

// Com o site fora do ar, o envio manual fica na cache e o visor mostra o
// ranking local; na abertura seguinte, com o site de volta, a cache é
// reenviada antes da janela e some.
TEST_F(JogavelComSite, SiteForaGuardaNaCacheEReenviaNaProximaAbertura) {
    ASSERT_EQ(site_teste::parar_site(site, SIGTERM), 0);
    configurar({{"logo_sound", false}, {"player_name", "Paciente"}});
    {
        auto jogo = abrir_no_menu("Paciente");
        ASSERT_TRUE(jogo);
        jogo->tecla("Return");
        ASSERT_TRUE(jogo->ouvir("Ronda 1 iniciada. Elimine 5 patos para avançar."));
        jogo->tecla("slash");
        ASSERT_TRUE(jogo->ouvir("Sincronizando ranking manual. 0 pontos."));
        // Escape na pausa do anúncio: a partida acaba sem outro envio.
        jogo->tecla("Escape");
        ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));
        ASSERT_TRUE(jogo->ouvir("Servidor offline. Pontuação guardada."));
        ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 5, "Ver Ranking"));
        ASSERT_TRUE(jogo->ouvir("Acessando registros da resistência. Aguarde."));
        ASSERT_TRUE(jogo->ouvir("Exibindo ranking local salvo no jogo."));
        ASSERT_TRUE(jogo->ouvir("Líder da resistência:  Você está aqui: Paciente, com 0 pontos na ronda 1."));
        jogo->tecla("Escape");
        ASSERT_TRUE(jogo->ouvir("Menu principal."));
        ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
    }
    const ordered_json guardada = ordered_json::array({entrada("Paciente", 0, 1)});
    EXPECT_EQ(ordered_json::parse(apoio::ler(pasta_usuario() / "ranking_cache.json"), nullptr, false), guardada);
    EXPECT_EQ(ordered_json::parse(apoio::ler(raiz() / "ranking_cache.json"), nullptr, false), guardada);

    ASSERT_NO_FATAL_FAILURE(subir_site());
    auto jogo = abrir_no_menu("Paciente");
    ASSERT_TRUE(jogo);
    EXPECT_EQ(lista_do_site(), guardada);
    EXPECT_FALSE(fs::exists(pasta_usuario() / "ranking_cache.json"));
    EXPECT_FALSE(fs::exists(raiz() / "ranking_cache.json"));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
}

// A janela fechada em cada tela aberta do menu principal só deixa aquela
// tela: o jogo volta ao menu, que continua ouvindo as teclas.
TEST_F(JogavelComSite, FecharAJanelaEmCadaTelaVoltaAoMenu) {
    ASSERT_NO_FATAL_FAILURE(postar_pontos("Ana", 500, 3));
    configurar({{"logo_sound", false}});
    auto jogo = abrir_no_menu();
    ASSERT_TRUE(jogo);
    struct Caso {
        int opcao;
        std::string nome;
        std::string pronta;  // a fala que mostra a tela pronta
        std::string volta;   // a fala do menu principal na volta
    };
    const std::vector<Caso> casos = {
        {0, "Jogar", "Ronda 1 iniciada. Elimine 5 patos para avançar.", "De volta ao menu principal."},
        {1, "Modo Tutorial", "Tutorial. Passo 1. Mova-se pelo mapa usando as setas ou W A S D. Ouça os passos reais do "
                             "jogo. Dê pelo menos dois passos.", "De volta ao menu principal."},
        {2, "Modo Missão", "Crônicas do Apocalipse. Use as setas para navegar pelos capítulos.",
         "De volta ao menu principal."},
        {3, "Login Clube KDX", "Entrar com email e senha", "Menu principal."},
        {4, "Loja dos Patos", "Você ainda não está logado no Clube K D X.", "Menu principal."},
        {5, "Ver Ranking", "Líder da resistência:  Ana, 500 pontos na ronda 3.", "Menu principal."},
        {6, "Configurações", "Volume da Música", "Menu principal."},
    };
    int selecionada = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        jogo->teclas("Down", c.opcao - selecionada);
        selecionada = c.opcao;
        if (c.opcao > 0) {
            ASSERT_TRUE(jogo->ouvir(c.nome));
        }
        jogo->tecla("Return");
        ASSERT_TRUE(jogo->ouvir(c.pronta));
        ASSERT_TRUE(jogo->fechar_janela());
        ASSERT_TRUE(jogo->ouvir(c.volta));
        ASSERT_TRUE(jogo->ouvir(c.nome));
    }
    // Dentro de telas de dentro: a entrada do nome e o briefing.
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Volume da Música"));
    jogo->teclas("Down", 2);
    ASSERT_TRUE(jogo->ouvir("Alterar Nome"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Digite seu novo nome:"));
    jogo->digitar("Zé");
    ASSERT_TRUE(jogo->ouvir("é"));
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("Cancelado."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("Menu principal."));
    jogo->teclas("Up", 4);
    ASSERT_TRUE(jogo->ouvir("Modo Missão"));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Crônicas do Apocalipse. Use as setas para navegar pelos capítulos."));
    jogo->tecla("Return");
    ASSERT_TRUE(jogo->ouvir("Atenção Recruta, aqui é o Tambri"));
    ASSERT_TRUE(jogo->fechar_janela());
    ASSERT_TRUE(jogo->ouvir("De volta ao menu de capítulos."));
    jogo->tecla("Escape");
    ASSERT_TRUE(jogo->ouvir("De volta ao menu principal."));

    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
    // Nada foi enviado: nem a partida fechada, nem o nome cancelado.
    EXPECT_EQ(lista_do_site(), ordered_json::array({entrada("Ana", 500, 3)}));
    EXPECT_EQ(config_gravada().value("player_name", ""), "Herói");
}

// A versão nova publicada com o jogo já aberto: a verificação pedida nas
// configurações instala e pede para reiniciar; a próxima abertura já é a nova.
TEST_F(JogavelComSite, AtualizacaoPelasConfiguracoesValeNaProximaAbertura) {
    configurar({{"logo_sound", false}});
    {
        auto jogo = abrir_no_menu();
        ASSERT_TRUE(jogo);
        ASSERT_NO_FATAL_FAILURE(publicar_1_2_0());
        ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 6, "Configurações"));
        jogo->teclas("Down", 4);
        ASSERT_TRUE(jogo->ouvir("Verificar Atualização"));
        jogo->tecla("Return");
        ASSERT_TRUE(jogo->ouvir("Verificando radar de atualizações."));
        ASSERT_TRUE(jogo->ouvir("Nova versão 1.2.0 detectada. A sua é a 1.0.0."));
        ASSERT_TRUE(jogo->ouvir("Atualização instalada. Reinicie o jogo para carregar a nova versão."));
        EXPECT_EQ(apoio::ler(raiz() / "sons" / "game" / "novo.ogg"), "som novo");
        jogo->tecla("Escape");
        ASSERT_TRUE(jogo->ouvir("Menu principal."));
        ASSERT_NO_FATAL_FAILURE(fechar_no_menu(*jogo));
        // Só uma execução: o jogo não reiniciou sozinho.
        EXPECT_EQ(jogo->console().find("Bem-vindo ao lago!"), jogo->console().rfind("Bem-vindo ao lago!"));
    }
    EXPECT_EQ(config_gravada().value("versao", ""), "1.2.0") << config_gravada().dump();

    Jogo jogo(raiz(), appdata(), pasta.caminho);
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] Versão local: 1.2.0. Verificando servidor..."));
    ASSERT_TRUE(jogo.ler_linha("[UPDATE] O jogo já está na versão mais recente."));
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.achar_janela());
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    ASSERT_NO_FATAL_FAILURE(fechar_no_menu(jogo));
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

// A sessão gráfica acaba com o jogo no menu principal: o servidor X dele
// (um Xvfb só deste teste) para. O jogo salva as configurações e sai sozinho,
// com status de falha, sem travar, sem registro de falha e sem liberar
// memória duas vezes.
TEST_F(Jogavel, TelaPerdidaNoMenuSalvaESaiComFalha) {
    configurar({{"logo_sound", false}, {"volume_musica", 0.5}});
    jogavel::ServidorX x;
    ASSERT_EQ(x.erro(), "");
    Jogo jogo(raiz(), appdata(), pasta.caminho, {"DISPLAY=" + x.display()});
    ASSERT_TRUE(jogo.ouvir("Jogo inicializado. Bem-vindo ao lago!"));
    ASSERT_TRUE(jogo.ouvir("Menu principal. Bem-vindo, Herói. Use as setas para navegar."));
    ASSERT_TRUE(jogo.ouvir("Jogar"));

    x.parar();
    // -1 quando não terminou no prazo ou morreu por um sinal.
    EXPECT_GT(jogo.esperar_fim(), 0);
    const std::string console = jogo.console();
    EXPECT_NE(console.find("Erro: a conexão com a tela foi perdida. Salvando as configurações e encerrando.\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("double free"), std::string::npos) << console;
    EXPECT_EQ(console.find("Ocorreu um erro critico"), std::string::npos) << console;
    EXPECT_FALSE(fs::exists(pasta.caminho / "brejaval.log"));
    EXPECT_FALSE(fs::exists(pasta.caminho / "erro_critico.log"));
    // Gravado pelo jogo: com as chaves que faltavam no arquivo, e o valor que já estava.
    ordered_json c = config_gravada();
    EXPECT_EQ(c.value("volume_musica", -1.0), 0.5) << c.dump();
    EXPECT_EQ(c.value("player_name", ""), "Herói") << c.dump();
}

}  // namespace
