#include "apoio/apoio.h"
#include "core/arquivos.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Linhas acrescentadas a um log numa pasta com acentos e espaços: cada uma
// inteira, com uma quebra só, mesmo com várias threads escrevendo juntas.
TEST(Arquivos, AcrescentaLinhasInteirasEmPastaComAcentos) {
    apoio::PastaTemp pasta;
    const fs::path log = pasta.caminho / "Jogos do João" / "Brejaval Ação" / "registro ç.log";
    fs::create_directories(log.parent_path());
    ASSERT_EQ(acrescentar_linha(log, "sem quebra"), "");
    ASSERT_EQ(acrescentar_linha(log, "com quebra\n"), "");
    ASSERT_EQ(acrescentar_linha(log, ""), "");
    EXPECT_EQ(apoio::ler(log), "sem quebra\ncom quebra\n\n");

    fs::remove(log);
    const std::string longa(5000, 'x');
    std::vector<std::thread> threads;
    for (char marca : {'a', 'b', 'c', 'd'}) {
        threads.emplace_back([&, marca] {
            for (int i = 0; i < 100; ++i) (void)acrescentar_linha(log, std::string(1, marca) + longa);
        });
    }
    for (auto& t : threads) t.join();
    std::istringstream linhas(apoio::ler(log));
    std::string linha;
    int contadas = 0;
    while (std::getline(linhas, linha)) {
        ++contadas;
        ASSERT_EQ(linha.size(), longa.size() + 1) << "linha misturada na " << contadas;
        EXPECT_EQ(linha.find_first_of("abcd", 1), std::string::npos);
    }
    EXPECT_EQ(contadas, 400);

    // Sem a pasta: o erro volta com o caminho e o motivo, e nada é criado.
    const fs::path sem_pasta = pasta.caminho / "Não Existe" / "x.log";
    EXPECT_EQ(acrescentar_linha(sem_pasta, "x"), sem_pasta.string() + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(fs::exists(sem_pasta.parent_path()));
}

// Uma linha de log que não pode ser gravada se perde sem erro e sem exceção:
// o jogo segue, e nada é criado no caminho.
TEST(Arquivos, LinhaDeLogQueNaoPodeSerGravadaSePerde) {
    apoio::PastaTemp pasta;
    const fs::path log = pasta.caminho / "Brejaval Ação" / "registro.log";
    fs::create_directories(log.parent_path());
    registrar_linha(log, "primeira");
    registrar_linha(log, "segunda\n");
    EXPECT_EQ(apoio::ler(log), "primeira\nsegunda\n");

    const fs::path sem_pasta = pasta.caminho / "Não Existe" / "x.log";
    registrar_linha(sem_pasta, "x");
    EXPECT_FALSE(fs::exists(sem_pasta.parent_path()));
    // Uma pasta no lugar do arquivo.
    registrar_linha(log.parent_path(), "x");
    EXPECT_TRUE(fs::is_directory(log.parent_path()));
}

// Abrir, gravar, sincronizar e fechar por RAII, no mesmo caminho com acentos.
TEST(Arquivos, AbreSincronizaEFechaConferindoAsFalhas) {
    apoio::PastaTemp pasta;
    const fs::path caminho = pasta.caminho / "Usuários" / "João Conceição" / "dados.bin";
    fs::create_directories(caminho.parent_path());
    {
        Resultado<ArquivoC> f = abrir_arquivo(caminho, "wb");
        ASSERT_TRUE(f) << f.erro;
        ASSERT_EQ(std::fputs("conteúdo", f->get()) >= 0, true);
        EXPECT_EQ(sincronizar(f->get()), "");
        EXPECT_EQ(fechar_arquivo(*f), "");
        EXPECT_FALSE(*f);
        EXPECT_EQ(fechar_arquivo(*f), "");
    }
    EXPECT_EQ(apoio::ler(caminho), "conteúdo");
    Resultado<ArquivoC> ausente = abrir_arquivo(pasta.caminho / "ausente.bin", "rb");
    EXPECT_FALSE(ausente);
    EXPECT_EQ(ausente.erro, (pasta.caminho / "ausente.bin").string() + ": " + std::strerror(ENOENT));
    EXPECT_EQ(texto_caminho(caminho), caminho.string());
}
