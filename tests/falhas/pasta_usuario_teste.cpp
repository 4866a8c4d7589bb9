// A pasta do usuário que não dá para gravar: o jogo segue, avisando no
// console e no ranking.log; sem como criá-la, o início falha com o registro
// de falha crítica.

#include "apoio/raiz_temporaria.h"
#include "core/config.h"
#include "falhas/montagem.h"
#include "falhas/processo_falhas.h"
#include "online/ambiente_online.h"
#include "online/ranking.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

bool tem_linha_com_prefixo(const std::string& saida, const std::string& prefixo) {
    return saida.rfind(prefixo, 0) == 0 || saida.find("\n" + prefixo) != std::string::npos;
}

void gravar(const fs::path& caminho, const std::string& texto) {
    fs::create_directories(caminho.parent_path());
    std::ofstream(caminho, std::ios::binary) << texto;
}

// O jogo abre, chega ao menu e fecha normalmente.
void esperar_jogo_inteiro(int status, const std::string& saida) {
    EXPECT_EQ(status, 0) << saida;
    EXPECT_NE(saida.find("[TTS Offline]: Jogo inicializado. Bem-vindo ao lago!"), std::string::npos) << saida;
    EXPECT_NE(saida.find("Menu principal."), std::string::npos) << saida;
    EXPECT_NE(saida.find("[TTS Offline]: Encerrando o sistema. Até a próxima caçada!"), std::string::npos) << saida;
}

using FalhasPastaUsuario = apoio::AmbienteOnline;

}  // namespace

// Um arquivo onde a pasta do usuário deveria estar: ela não pode ser criada,
// o início falha, brejaval.log explica e nenhuma janela abre.
TEST_F(FalhasPastaUsuario, ArquivoNoLugarDaPastaParaOInicioComORegistro) {
    gravar(pasta.caminho / "arquivo", "não sou uma pasta");
    auto [status, saida] = apoio::rodar_ate_fechar(falhas::copiar_jogo(pasta.caminho / "raiz"), pasta.caminho,
                                                   pasta.caminho / "arquivo");
    EXPECT_NE(status, 0) << saida;
    EXPECT_NE(saida.find("Ocorreu um erro critico. Detalhes salvos em brejaval.log:"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("Bem-vindo"), std::string::npos) << saida;
    std::string log = apoio::ler(pasta.caminho / "brejaval.log");
    EXPECT_EQ(log.rfind("--- LOG DE ERRO CRITICO ---\n", 0), 0u) << log;
    EXPECT_NE(log.find((pasta.caminho / "arquivo" / "Torvelim" / "brejaval").string()), std::string::npos) << log;
}

// config.json que é uma pasta: não carrega nem salva, e o jogo segue com os padrões.
TEST_F(FalhasPastaUsuario, ConfigQueEPastaNaoParaOJogo) {
    const fs::path usuario = pasta.caminho / "jogador";
    fs::create_directories(usuario / "Torvelim" / "brejaval" / "config.json");
    auto [status, saida] = apoio::rodar_ate_fechar(falhas::copiar_jogo(pasta.caminho / "raiz"), pasta.caminho, usuario);
    esperar_jogo_inteiro(status, saida);
    EXPECT_TRUE(tem_linha_com_prefixo(saida, "Erro ao carregar config: ")) << saida;
    EXPECT_TRUE(tem_linha_com_prefixo(saida, "Erro ao salvar config: ")) << saida;
    EXPECT_TRUE(fs::is_directory(usuario / "Torvelim" / "brejaval" / "config.json"));
}

// Pasta do usuário só de leitura (montada assim: root grava em qualquer pasta
// com chmod): o jogo abre e fecha, o salvamento avisa e o arquivo fica como estava.
TEST_F(FalhasPastaUsuario, PastaSoDeLeituraOJogoSegue) {
    const fs::path usuario = pasta.caminho / "jogador";
    fs::create_directories(usuario);
    falhas::Tmpfs disco(usuario, 1 << 20);
    if (!disco.erro.empty()) GTEST_SKIP() << disco.erro;
    const std::string original = R"({"nvda": false, "player_name": "Leitora"})";
    gravar(usuario / "Torvelim" / "brejaval" / "config.json", original);
    ASSERT_EQ(disco.remontar(1 << 20, true), "");

    auto [status, saida] = apoio::rodar_ate_fechar(falhas::copiar_jogo(pasta.caminho / "raiz"), pasta.caminho, usuario);
    esperar_jogo_inteiro(status, saida);
    EXPECT_FALSE(tem_linha_com_prefixo(saida, "Erro ao carregar config: ")) << saida;
    EXPECT_TRUE(tem_linha_com_prefixo(saida, "Erro ao salvar config: ")) << saida;
    EXPECT_NE(saida.find("Read-only file system"), std::string::npos) << saida;
    EXPECT_EQ(apoio::ler(usuario / "Torvelim" / "brejaval" / "config.json"), original);
}

// As listas do ranking com a pasta do usuário só de leitura: a cópia da raiz
// do jogo recebe a pontuação, a outra falha no ranking.log, e o aviso é falado.
TEST_F(FalhasPastaUsuario, PastaSoDeLeituraAsListasUsamACopiaDaRaiz) {
    // A pasta do usuário do ambiente passa a ser um tmpfs só de leitura.
    const fs::path usuario = pasta.caminho / "usuario";
    falhas::Tmpfs disco(usuario, 1 << 20);
    if (!disco.erro.empty()) GTEST_SKIP() << disco.erro;
    fs::create_directories(APPDATA());
    ASSERT_EQ(disco.remontar(1 << 20, true), "");

    const auto e = entrada("Sem pasta", 300, 3);
    ranking::_salvar_em_ranking_local(e);
    ranking::_salvar_no_cache(e);
    salvar();

    EXPECT_EQ(ler_json(ARQUIVO_RANKING_LOCAL_RESERVA()), nlohmann::ordered_json::array({e}));
    EXPECT_EQ(ler_json(ARQUIVO_CACHE_RESERVA()), nlohmann::ordered_json::array({e}));
    EXPECT_FALSE(fs::exists(ARQUIVO_RANKING_LOCAL()));
    EXPECT_FALSE(fs::exists(ARQUIVO_CACHE()));
    auto log = mensagens_log();
    ASSERT_EQ(log.size(), 2u) << testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("Erro ao salvar ranking local em " + ARQUIVO_RANKING_LOCAL().string() + ": ", 0), 0u)
        << log[0];
    EXPECT_EQ(log[1].rfind("Erro ao salvar cache em " + ARQUIVO_CACHE().string() + ": ", 0), 0u) << log[1];
    EXPECT_EQ(fala->textos(), std::vector<std::string>{"Servidor offline. Pontuação guardada."});
    ASSERT_FALSE(console_linhas.empty());
    EXPECT_EQ(console_linhas.back().rfind("Erro ao salvar config: ", 0), 0u) << console_linhas.back();
}
