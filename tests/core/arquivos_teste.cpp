#include "apoio/apoio.h"
#include "core/arquivos.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Gravar e ler de volta devolve os mesmos bytes, sem sobra de temporários.
TEST(Arquivos, GravaELeDeVoltaOsMesmosBytes) {
    apoio::PastaTemp pasta;
    const fs::path destino = pasta.caminho / "dados.json";
    for (const std::string& conteudo : {std::string("[1, 2]"), std::string(), std::string("a\0b\r\nç", 7)}) {
        ASSERT_EQ(gravar_atomico(destino, conteudo), "");
        Resultado<std::string> lido = ler_arquivo(destino);
        ASSERT_TRUE(lido) << lido.erro;
        EXPECT_EQ(*lido, conteudo);
        EXPECT_EQ(lido.erro, "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho), fs::directory_iterator()), 1);
}

// As falhas voltam como valor, com o caminho e o motivo, e nada fica pela metade.
TEST(Arquivos, FalhasVoltamComOCaminhoEOMotivo) {
    apoio::PastaTemp pasta;
    const fs::path ausente = pasta.caminho / "nao_existe.json";
    Resultado<std::string> lido = ler_arquivo(ausente);
    EXPECT_FALSE(lido);
    EXPECT_EQ(lido.erro, ausente.string() + ": " + std::strerror(ENOENT));

    const fs::path sem_pasta = pasta.caminho / "sem_pasta" / "dados.json";
    const std::string erro = gravar_atomico(sem_pasta, "x");
    EXPECT_EQ(erro.rfind((pasta.caminho / "sem_pasta" / "dados.json.tmp").string(), 0), 0u) << erro;
    EXPECT_NE(erro.find(std::strerror(ENOENT)), std::string::npos) << erro;
    EXPECT_FALSE(fs::exists(pasta.caminho / "sem_pasta"));

    // A troca final falha (o destino é uma pasta cheia): o temporário some.
    const fs::path pasta_cheia = pasta.caminho / "cheia";
    fs::create_directories(pasta_cheia / "dentro");
    const std::string erro_troca = gravar_atomico(pasta_cheia, "x");
    EXPECT_EQ(erro_troca.rfind(pasta_cheia.string() + ": ", 0), 0u) << erro_troca;
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho), fs::directory_iterator()), 1);
}
