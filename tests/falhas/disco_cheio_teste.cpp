// Disco cheio: a extração de uma atualização que não cabe termina ou é
// desfeita (nunca fica meio instalada), o jogo de verdade ainda abre, e as
// gravações das configurações mantêm o arquivo antigo.

#include "core/config.h"
#include "falhas/montagem.h"
#include "falhas/processo_falhas.h"
#include "online/ambiente_online.h"
#include "online/atualizador.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string bytes_ao_acaso(size_t n, unsigned semente) {
    std::mt19937 rng(semente);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

class FalhasDiscoCheio : public apoio::AmbienteOnline {
public:
    // Publica `origem` como `versao` com a chave de teste; devolve o erro, ou vazio.
    static std::string publicar(const fs::path& origem, const std::string& versao, const fs::path& saida) {
        auto r = site_teste::executar({site_teste::binario_publicar(), "publicar", "--segredo",
                                       (site_teste::pasta_pki() / "atualizacao.seed").string(), "--origem",
                                       origem.string(), "--versao", versao, "--saida", saida.string()});
        return r.codigo == 0 ? "" : r.saida + r.erros;
    }
};

// Porta de URL_BASE_JOGO quando ela aponta para este computador; 0 se não.
int porta_local_do_jogo() {
    const std::string prefixo = "https://www.localhost:";
    if (URL_BASE_JOGO.rfind(prefixo, 0) != 0) return 0;
    return std::atoi(URL_BASE_JOGO.c_str() + prefixo.size());
}

}  // namespace

// A extração com cada quantidade de espaço livre, página a página: ou tudo
// instalado, ou a raiz como estava; nunca metade.
TEST_F(FalhasDiscoCheio, ExtracaoSemEspacoTerminaOuEDesfeita) {
    const fs::path origem = pasta.caminho / "origem", publicado = pasta.caminho / "publicado";
    const std::vector<std::pair<std::string, std::string>> novos = {
        {"brejaval", bytes_ao_acaso(10000, 1)}, {"sons/game/b.ogg", bytes_ao_acaso(20000, 2)}, {"library/c.txt", "c novo"}};
    for (const auto& [nome, conteudo] : novos) escrever(origem / nome, conteudo);
    ASSERT_EQ(publicar(origem, "2.0.0", publicado), "");
    const std::string zip = apoio::ler(publicado / "brejaval.zip");

    const fs::path raiz = pasta.caminho / "raiz";
    fs::create_directories(raiz);
    falhas::Tmpfs disco(raiz, 1 << 20);
    if (!disco.erro.empty()) GTEST_SKIP() << disco.erro;
    const std::uint64_t pagina = falhas::em_paginas(1);
    const std::uint64_t antigos = 3 * pagina;
    int desfeitas = 0, instaladas = 0;
    for (std::uint64_t livres = 0; livres <= 14; ++livres) {
        SCOPED_TRACE(std::to_string(livres) + " páginas livres");
        for (const auto& e : fs::directory_iterator(raiz)) fs::remove_all(e.path());
        ASSERT_EQ(disco.remontar(antigos + livres * pagina, false), "");
        for (const auto& [nome, conteudo] : novos) escrever(raiz / nome, "velho " + nome);

        const std::string erro = instalacao::extrair_zip(zip, raiz, "2.0.0");
        // A abertura seguinte termina ou desfaz o que tiver ficado.
        const Resultado<instalacao::Retomada> retomada = instalacao::retomar_instalacao(raiz);
        EXPECT_TRUE(retomada) << retomada.erro;
        EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
        bool tudo_novo = true, tudo_velho = true;
        for (const auto& [nome, conteudo] : novos) {
            const std::string agora = apoio::ler(raiz / nome);
            tudo_novo = tudo_novo && agora == conteudo;
            tudo_velho = tudo_velho && agora == "velho " + nome;
        }
        if (erro.empty()) {
            EXPECT_TRUE(tudo_novo);
            ++instaladas;
        } else {
            EXPECT_NE(erro.find("No space left on device"), std::string::npos) << erro;
            EXPECT_TRUE(tudo_velho || (retomada && retomada->concluida && tudo_novo)) << erro;
            ++desfeitas;
        }
    }
    EXPECT_GT(desfeitas, 0);
    EXPECT_GT(instaladas, 0) << "o espaço do teste nunca bastou";
}

// Configurações e listas num disco cheio: a gravação falha com aviso, o
// arquivo antigo fica inteiro e nenhum temporário sobra.
TEST_F(FalhasDiscoCheio, GravacoesNumDiscoCheioMantemOArquivoAntigo) {
    const fs::path usuario = pasta.caminho / "usuario";
    falhas::Tmpfs disco(usuario, 4 * falhas::em_paginas(1));
    if (!disco.erro.empty()) GTEST_SKIP() << disco.erro;
    fs::create_directories(APPDATA());
    salvar();
    const auto e = entrada("Cheio", 10, 1);
    ranking::_salvar_em_ranking_local(e);
    const std::string config_antes = apoio::ler(ARQUIVO_CONFIG());
    const std::string ranking_antes = apoio::ler(ARQUIVO_RANKING_LOCAL());
    // O resto do disco vai para um arquivo qualquer.
    {
        std::ofstream enche(APPDATA() / "enche.bin", std::ios::binary);
        const std::string bloco(4096, 'x');
        while (enche.write(bloco.data(), bloco.size())) {
        }
    }
    config.definir("texto", std::string(10000, 'y'));
    console_linhas.clear();
    salvar();
    ranking::_salvar_em_ranking_local(entrada("Mais um", 20, 2));

    ASSERT_FALSE(console_linhas.empty());
    EXPECT_EQ(console_linhas.back().rfind("Erro ao salvar config: ", 0), 0u) << console_linhas.back();
    EXPECT_NE(console_linhas.back().find("No space left on device"), std::string::npos) << console_linhas.back();
    EXPECT_EQ(apoio::ler(ARQUIVO_CONFIG()), config_antes);
    EXPECT_EQ(apoio::ler(ARQUIVO_RANKING_LOCAL()), ranking_antes);
    auto log = mensagens_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("Erro ao salvar ranking local em " + ARQUIVO_RANKING_LOCAL().string() + ": ", 0), 0u)
        << log.back();
    for (const auto& arquivo : fs::directory_iterator(APPDATA()))
        EXPECT_EQ(arquivo.path().filename().string().find(".tmp"), std::string::npos) << arquivo.path();
}

// O jogo de verdade com a raiz num disco em que a atualização não cabe (nem
// o pacote baixado, ou só ele e não a extração): avisa, abre o menu
// normalmente e a raiz fica como estava. Com espaço, a abertura seguinte instala.
TEST_F(FalhasDiscoCheio, JogoAbreQuandoAAtualizacaoNaoCabe) {
    const int porta = porta_local_do_jogo();
    if (porta <= 0) GTEST_SKIP() << "URL_BASE_JOGO não é local: " << URL_BASE_JOGO;
    const fs::path executavel = fs::path(BREJAVAL_JOGO_DIR) / "brejaval";
    const fs::path origem = pasta.caminho / "origem", publicado = pasta.caminho / "publicado";
    fs::create_directories(origem);
    fs::copy_file(executavel, origem / "brejaval");
    escrever(origem / "sons" / "game" / "grande.ogg", bytes_ao_acaso(4 << 20, 3));
    ASSERT_EQ(publicar(origem, "1.2.0", publicado), "");

    const std::uint64_t exe = falhas::em_paginas(fs::file_size(executavel));
    const std::uint64_t pacote = falhas::em_paginas(fs::file_size(publicado / "brejaval.zip"));
    const fs::path raiz = pasta.caminho / "raiz", jogador = pasta.caminho / "jogador";
    fs::create_directories(raiz);
    falhas::Tmpfs disco(raiz, exe + (1 << 20));
    if (!disco.erro.empty()) GTEST_SKIP() << disco.erro;
    const fs::path jogo = falhas::copiar_jogo(raiz);
    escrever(jogador / "Torvelim" / "brejaval" / "config.json", R"({"nvda": false})");

    site_teste::ProcessoSite site;
    ASSERT_TRUE(site_teste::iniciar_site(
        site,
        {"--porta", std::to_string(porta), "--endereco", "127.0.0.1", "--banco", (pasta.caminho / "site.db").string(),
         "--arquivos", publicado.string(), "--cert", (site_teste::pasta_pki() / "servidor.pem").string(), "--chave",
         (site_teste::pasta_pki() / "servidor.key").string()},
        pasta.caminho / "site.log"))
        << site_teste::ler_arquivo(pasta.caminho / "site.log");

    struct Caso {
        const char* nome;
        std::uint64_t livre;  // além do jogo instalado
    };
    const Caso casos[] = {
        {"o pacote não cabe", 1 << 20},
        {"o pacote cabe, a extração não", pacote + (1 << 20)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_EQ(disco.remontar(exe + caso.livre, false), "");
        auto [status, saida] = apoio::rodar_ate_fechar(jogo, pasta.caminho, jogador);
        EXPECT_EQ(status, 0) << saida;
        auto erro = saida.find("[UPDATE] Erro no download/extração: ");
        auto aviso = saida.find("[TTS Offline]: Erro ao baixar atualização. Verifique sua conexão.");
        auto menu = saida.find("Menu principal.");
        ASSERT_NE(erro, std::string::npos) << saida;
        EXPECT_NE(saida.find("No space left on device", erro), std::string::npos) << saida;
        ASSERT_NE(aviso, std::string::npos) << saida;
        ASSERT_NE(menu, std::string::npos) << saida;
        EXPECT_LT(aviso, menu);
        EXPECT_NE(saida.find("[TTS Offline]: Encerrando o sistema. Até a próxima caçada!"), std::string::npos) << saida;
        EXPECT_FALSE(fs::exists(raiz / "sons" / "game" / "grande.ogg"));
        EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
        EXPECT_TRUE(apoio::ler(jogo) == apoio::ler(executavel)) << "o executável instalado mudou";
        EXPECT_EQ(apoio::ler(jogador / "Torvelim" / "brejaval" / "config.json").find("versao"), std::string::npos);
    }

    // Espaço liberado: a próxima abertura instala, reinicia e chega ao menu.
    ASSERT_EQ(disco.remontar(2 * exe + pacote + (16 << 20), false), "");
    auto [status, saida] = apoio::rodar_ate_fechar(jogo, pasta.caminho, jogador);
    EXPECT_EQ(status, 0) << saida;
    EXPECT_NE(saida.find("Menu principal."), std::string::npos) << saida;
    EXPECT_EQ(apoio::ler(raiz / "sons" / "game" / "grande.ogg"), bytes_ao_acaso(4 << 20, 3));
    EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
    EXPECT_NE(apoio::ler(jogador / "Torvelim" / "brejaval" / "config.json").find("\"versao\": \"1.2.0\""),
              std::string::npos);
}
