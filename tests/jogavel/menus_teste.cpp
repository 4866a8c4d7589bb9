// Partidas de verdade no menu principal e nas configurações: a primeira
// abertura, a tecla segurada, volumes, nome, diagnóstico, a galeria de sons
// ouvida na mistura e a sessão gráfica que acaba.

#include "jogavel/ambiente_jogavel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using jogavel::Jogavel;
using jogavel::Jogo;
using jogavel::posicao_no_historico;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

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

// Uma tecla segurada (com a repetição automática do X) age uma vez só. No
// mesmo jogo, as configurações: um volume com as setas laterais, o nome
// digitado, o diagnóstico falado; a janela fechada sai da tela e depois do jogo.
TEST_F(Jogavel, TeclaSeguradaEConfiguracoesVolumeNomeEDiagnostico) {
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
    // Do "Modo Missão" (2) às configurações (6).
    ASSERT_NO_FATAL_FAILURE(escolher(*jogo, 4, "Configurações"));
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
