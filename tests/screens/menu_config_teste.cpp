/*
 * Plays scripted key presses into the settings menu and checks the spoken phrases, the sounds and
 * the JSON left on disk. A test queues frames on `roteiro`, runs `menu_configuracoes` until one of
 * those events leaves it, then compares what `fala` recorded. The selection starts on the music
 * volume and up wraps round to "Voltar", so the count of arrow keys in a script decides which
 * option Enter reaches. The update test also signs a small package with a fresh key and offers it
 * through a local fake server, so version check, download and result are exercised without the
 * real service.
 */
#include "core/config.h"
#include "core/pacote_atualizacao.h"
#include "core/tempo_costura.h"
#include "online/atualizador.h"
#include "online/atualizador_costura.h"
#include "online/servidor_falso.h"
#include "screens/apoio_telas.h"
#include "screens/diagnostico.h"
#include "screens/menu_config.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

namespace {

using apoio::fechar;
using apoio::tecla;
using apoio::texto;
using Falas = std::vector<std::pair<std::string, bool>>;

const std::string SAUDACAO = "Configurações. Use as setas para navegar e as setas laterais para volumes.";

class ConfiguracoesTeste : public apoio::TelaTeste {
protected:
    // Reads the file again at each call, so it shows what was written to disk, which can differ
    // from what `config` holds in memory until the menu is left.
    ordered_json salvo() { return ordered_json::parse(apoio::ler(ARQUIVO_CONFIG())); }
    // Blocks until the menu returns, so the frames must be queued beforehand and must end with
    // something that leaves it: Escape, a window close, or Enter on "Voltar".
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        menu_configuracoes(tela, relogio);
    }
};

// Each side arrow on a volume speaks the percentage twice, while on the name, update, diagnostics,
// sounds and "Voltar" options it says nothing. On the intro and "Modo acolhedor" it flips the
// setting.
TEST_F(ConfiguracoesTeste, SetasLateraisSoMexemNosVolumesENaIntro) {
    // Starting at the lower limit shows that the left arrow stays at 0 and still speaks the value.
    config.definir("volume_musica", 0.0);
    roteiro.quadro({tecla(SDLK_LEFT), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RIGHT)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_LEFT), tecla(SDLK_RIGHT)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_RIGHT), tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_DOWN), tecla(SDLK_LEFT), tecla(SDLK_DOWN), tecla(SDLK_RIGHT), tecla(SDLK_DOWN),
                 tecla(SDLK_LEFT), tecla(SDLK_DOWN), tecla(SDLK_LEFT), tecla(SDLK_DOWN), tecla(SDLK_RIGHT)})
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
                              {"Modo acolhedor, desligado", true},
                              {"Modo acolhedor Ligado", true},
                              {"Ouvir os sons do jogo", true},
                              {"Voltar", true},
                          }));
    EXPECT_EQ(vezes("confirmar.mp3"), 3);  // dois Enter sem efeito e o Escape
    auto arquivo = salvo();
    EXPECT_DOUBLE_EQ(arquivo["volume_musica"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(arquivo["volume_efeitos"].get<double>(), 0.85);
    EXPECT_EQ(arquivo["logo_sound"], false);
    EXPECT_EQ(arquivo["modo_acolhedor"], true);
}

// Six ups from the first option wrap to "Voltar" and climb to "Som da Intro"; left then turns it
// off, as right does in the previous test.
TEST_F(ConfiguracoesTeste, IntroTrocadaSoVaiAoArquivoAoSair) {
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP),
                    tecla(SDLK_LEFT)})
        .quadro({fechar()});
    // Starts as true so that the test fails if the waiting hook below never runs.
    bool no_arquivo_antes = true;
    fala.falas.clear();
    roteiro.comecar();
    Relogio relogio;
    // `rodar` is not used here because the test needs its own hook between frames. The file is
    // looked at before the next frame is delivered, since that frame carries the close event that
    // triggers the save.
    costura::Espera espera([&](uint32_t) {
        // Quadro seguinte ao da troca: ainda não salvo.
        no_arquivo_antes = std::filesystem::exists(ARQUIVO_CONFIG());
        roteiro.entregar_proximo();
    });
    menu_configuracoes(tela, relogio);
    EXPECT_FALSE(no_arquivo_antes);
    EXPECT_EQ(fala.textos().back(), "Som da intro Desligado");
    EXPECT_EQ(salvo()["logo_sound"], false);  // janela fechada também salva
}

// The typed text is trimmed at both ends: " Zé " becomes "Zé", and two spaces become empty, which
// counts as cancelling, just like Enter with nothing typed, Escape or a window close.
TEST_F(ConfiguracoesTeste, NovoNomeAparadoOuCancelado) {
    const SDL_Event ret = tecla(SDLK_RETURN);
    struct Caso {
        // The outer list holds frames and the inner one the events of a frame, so text and Enter
        // can arrive in separate frames or text and Escape in the same one.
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
        // Settings, file and recorded phrases are reset for each case; otherwise the name "Zé"
        // saved by the first would still be there for the cancelled ones.
        restaurar_padroes();
        std::filesystem::remove(ARQUIVO_CONFIG());
        fala.falas.clear();
        roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
        for (const auto& q : c.quadros_da_entrada) roteiro.quadro(q);
        roteiro.quadro({tecla(SDLK_ESCAPE)});
        rodar();
        auto falas = fala.textos();
        ASSERT_GE(falas.size(), 2u);
        // Position 4 follows the greeting and the three options passed on the way: "Volume da
        // Música", "Volume dos Sons" and "Alterar Nome".
        EXPECT_EQ(std::find(falas.begin(), falas.end(), "Digite seu novo nome:") - falas.begin(), 4);
        EXPECT_EQ(config.ler_texto("player_name", ""), c.nome);
        // Leaving the menu saves even after a cancelled entry, so the file then holds the
        // unchanged name.
        EXPECT_EQ(salvo()["player_name"], c.nome);
        // A última fala vem do menu depois da entrada; o Escape final não fala.
        EXPECT_EQ(falas.back(), c.fala);
        roteiro.limpar();
    }
}

// Pacote de atualização de um arquivo, assinado para a versão 9.9.9 com uma
// chave gerada no teste.
struct PacoteAssinado {
    std::string zip, assinatura, chave_hex;
    explicit PacoteAssinado(const std::filesystem::path& arquivo) {
        int erro = 0;
        zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
        // libzip does not copy this buffer, so it has to stay alive until `zip_close`. The length
        // 4 given below leaves out the terminating zero.
        static const char conteudo[] = "novo";
        zip_file_add(z, "leia.txt", zip_source_buffer(z, conteudo, 4, 0), 0);
        // The archive is written to disk on closing, so the bytes can be read back only after this
        // call.
        zip_close(z);
        zip = apoio::ler(arquivo);
        unsigned char pub[crypto_sign_PUBLICKEYBYTES], sec[crypto_sign_SECRETKEYBYTES];
        // A return of 1 means the library was already initialised, which is fine; only a negative
        // value is a failure.
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        crypto_sign_keypair(pub, sec);
        assinatura.resize(crypto_sign_BYTES);
        // The signed message is the version prefix followed by the zip bytes, so the signature
        // belongs to 9.9.9 and to this exact archive.
        const std::string mensagem = pacote_atualizacao::prefixo_assinatura("9.9.9") + zip;
        crypto_sign_detached(reinterpret_cast<unsigned char*>(assinatura.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(), sec);
        // Two hex digits per key byte plus the terminator: 2 * 32 + 1 = 65 characters.
        char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
        sodium_bin2hex(hex, sizeof hex, pub, sizeof pub);
        chave_hex = hex;
    }
};

// A failed download speaks its own error and still ends with the "nenhuma" phrase, whereas a
// successful install ends by asking for a restart.
TEST_F(ConfiguracoesTeste, VerificarAtualizacaoFalaOResultadoPorUltimo) {
    PacoteAssinado pacote(pasta.caminho / "pacote.zip");
    const std::string nenhuma = "Nenhuma atualização nova encontrada.";
    struct Caso {
        const char* nome;
        bool servidor;
        std::string versao;
        int status_zip;
        std::vector<std::string> falas;  // depois de "Verificando radar de atualizações."
    } casos[] = {
        {"servidor fora do ar", false, "", 200, {nenhuma}},
        {"mesma versão", true, "1.0.0", 200, {nenhuma}},
        {"download falhou", true, "9.9.9", 404,
         {"Nova versão 9.9.9 detectada. A sua é a 1.0.0.", "Iniciando download do pacote Brejaval ponto zip. Aguarde.",
          "Erro ao baixar atualização. Verifique sua conexão.", nenhuma}},
        {"instalada", true, "9.9.9", 200,
         {"Nova versão 9.9.9 detectada. A sua é a 1.0.0.", "Iniciando download do pacote Brejaval ponto zip. Aguarde.",
          "Atualização concluída com sucesso! O jogo será reiniciado.",
          "Atualização instalada. Reinicie o jogo para carregar a nova versão."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        restaurar_padroes();
        fala.falas.clear();
        // With `status_zip` at 404 the version file still answers, so the menu announces 9.9.9 and
        // fails only at the download.
        apoio::ServidorFalso srv([&](const apoio::PedidoHttp& p) {
            if (p.caminho == "/ver.txt") return apoio::RespostaFalsa{200, c.versao};
            if (p.caminho == "/brejaval.zip") return apoio::RespostaFalsa{c.status_zip, pacote.zip};
            if (p.caminho == "/brejaval.zip.sig") return apoio::RespostaFalsa{200, pacote.assinatura};
            return apoio::RespostaFalsa{404, ""};
        });
        // A closed port makes the connection itself fail, unlike a server that answers with an
        // error status.
        std::string base = c.servidor ? srv.url("") : "http://127.0.0.1:" + std::to_string(apoio::porta_fechada());
        {
            // The addresses and the key generated for the package replace the game's own for this
            // run; the inner block ends their life before the phrases are compared.
            costura::FonteAtualizacao fonte(atualizador::FonteAtualizacao{
                base + "/ver.txt", base + "/brejaval.zip", base + "/brejaval.zip.sig", pacote.chave_hex});
            // Five ups from the first option land on "Verificar Atualização". The Escape that
            // leaves the menu afterwards speaks nothing, so the result stays the last phrase.
            roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP),
                            tecla(SDLK_RETURN), tecla(SDLK_ESCAPE)});
            rodar();
        }
        auto falas = fala.textos();
        std::vector<std::string> esperadas = {SAUDACAO,         "Volume da Música", "Voltar", "Ouvir os sons do jogo",
                                              "Modo acolhedor, desligado", "Diagnóstico",      "Verificar Atualização",
                                              "Verificando radar de atualizações."};
        esperadas.insert(esperadas.end(), c.falas.begin(), c.falas.end());
        EXPECT_EQ(falas, esperadas);
    }
}

// Four ups reach "Diagnóstico", then three downs reach "Voltar". That gives ten phrases: greeting,
// first option, four moves, the report at index 6 and three more moves.
TEST_F(ConfiguracoesTeste, DiagnosticoEVoltar) {
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_UP), tecla(SDLK_RETURN),
                    tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_DOWN), tecla(SDLK_RETURN)});
    rodar();
    auto falas = fala.textos();
    ASSERT_EQ(falas.size(), 10u);
    // The report is generated a second time for the comparison, so its text must not vary between
    // two close calls.
    EXPECT_EQ(falas[6], obter_relatorio_diagnostico());
    EXPECT_EQ(falas[9], "Voltar");
    EXPECT_TRUE(std::filesystem::exists(ARQUIVO_CONFIG()));  // "Voltar" salva
}

}  // namespace
