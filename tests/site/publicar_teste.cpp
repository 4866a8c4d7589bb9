// brejaval_publicar: chaves, pacote zip, assinatura e ver.txt, conferidos com
// libsodium e libzip como o jogo faria.

#include "apoio/casos_versao.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <sys/stat.h>

#include <array>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace site_teste;

struct DescartaZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FechaArquivoZip {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Nome -> conteúdo de cada entrada do pacote.
std::map<std::string, std::string> ler_zip(const fs::path& caminho) {
    std::map<std::string, std::string> entradas;
    int erro = 0;
    std::unique_ptr<zip_t, DescartaZip> zip(zip_open(caminho.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro));
    EXPECT_TRUE(zip) << "zip_open: " << erro;
    if (!zip) return entradas;
    zip_int64_t n = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st);
        std::unique_ptr<zip_file_t, FechaArquivoZip> f(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        std::string conteudo(static_cast<size_t>(st.size), '\0');
        if (f && st.size > 0) zip_fread(f.get(), conteudo.data(), st.size);
        entradas[st.name] = conteudo;
    }
    return entradas;
}

std::vector<unsigned char> de_hex(const std::string& hex) {
    std::vector<unsigned char> bin(hex.size() / 2);
    size_t n = 0;
    if (sodium_hex2bin(bin.data(), bin.size(), hex.data(), hex.size(), nullptr, &n, nullptr) != 0) return {};
    bin.resize(n);
    return bin;
}

// A assinatura publicada cobre "brejaval-update\n" + versão + "\n" + pacote;
// sem versão dada, vale a de ver.txt.
bool assinatura_confere(const fs::path& saida, const std::string& publica_hex, std::string versao = {}) {
    if (versao.empty()) versao = ler_arquivo(saida / "ver.txt");
    std::string mensagem = "brejaval-update\n" + versao + "\n" + ler_arquivo(saida / "brejaval.zip");
    std::string assinatura = ler_arquivo(saida / "brejaval.zip.sig");
    std::vector<unsigned char> publica = de_hex(publica_hex);
    if (assinatura.size() != crypto_sign_BYTES || publica.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(assinatura.data()),
                                       reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(),
                                       publica.data()) == 0;
}

// 64 dígitos hexadecimais minúsculos e uma quebra de linha.
bool hex64_com_quebra(const std::string& s) {
    return s.size() == 65 && s.back() == '\n' && s.find_first_not_of("0123456789abcdef") == 64;
}

std::string sem_espacos(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Uma pasta de jogo pequena, com subpastas, acentos, binário e arquivo vazio.
std::map<std::string, std::string> montar_origem(const fs::path& origem) {
    std::string binario("\x7F" "ELF\0\0\x01\xFF", 8);
    for (int i = 0; i < 5000; ++i) binario += static_cast<char>(i % 251);
    const std::map<std::string, std::string> arquivos = {
        {"brejaval", binario},
        {"SDL2.dll", "biblioteca do Windows"},
        {"manual.html", "<!DOCTYPE html><html lang=\"pt-BR\"></html>"},
        {"sons/game/tiro.ogg", "OggS tiro"},
        {"sons/passos/água 1.ogg", "OggS passo na água"},
        {"library/nvdaControllerClient64.dll", "biblioteca"},
        {"library/LEIA-ME.txt", ""},
    };
    for (const auto& [nome, conteudo] : arquivos) gravar_arquivo(origem / nome, conteudo);
    return arquivos;
}

TEST(Publicar, GeraChavesEPublicaPacoteAssinado) {
    ASSERT_GE(sodium_init(), 0);
    PastaTemporaria pasta("publicar");
    const fs::path segredo = pasta.caminho / "chave" / "segredo.hex";
    fs::create_directories(segredo.parent_path());

    ResultadoComando chaves = executar({binario_publicar(), "gerar-chaves", "--segredo", segredo.string()});
    ASSERT_EQ(chaves.codigo, 0) << chaves.erros;
    ASSERT_TRUE(hex64_com_quebra(chaves.saida)) << chaves.saida;
    const std::string publica = chaves.saida.substr(0, 64);

    std::string semente_hex = ler_arquivo(segredo);
    ASSERT_TRUE(hex64_com_quebra(semente_hex));
    struct stat info {};
    ASSERT_EQ(::stat(segredo.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A chave pública impressa é a da semente gravada.
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), de_hex(semente_hex.substr(0, 64)).data());
    EXPECT_EQ(std::vector<unsigned char>(pk.begin(), pk.end()), de_hex(publica));

    // A saída dentro da origem não entra no próprio pacote.
    const fs::path origem = pasta.caminho / "jogo";
    const auto arquivos = montar_origem(origem);
    fs::create_symlink(origem / "library" / "LEIA-ME.txt", origem / "library" / "atalho.txt");
    const fs::path saida = origem / "publicado";
    for (const char* versao : {"1.2.3", "1.10.0"}) {
        ResultadoComando r = executar({binario_publicar(), "publicar", "--segredo", segredo.string(), "--origem",
                                       origem.string(), "--versao", versao, "--saida", saida.string()});
        ASSERT_EQ(r.codigo, 0) << r.erros;
        EXPECT_EQ(r.saida.find(semente_hex.substr(0, 64)), std::string::npos);
        EXPECT_EQ(r.erros.find(semente_hex.substr(0, 64)), std::string::npos);
        EXPECT_EQ(ler_arquivo(saida / "ver.txt"), versao);
        EXPECT_EQ(fs::file_size(saida / "brejaval.zip.sig"), 64u);
        EXPECT_TRUE(assinatura_confere(saida, publica)) << versao;
        // A mesma assinatura não serve para outra versão anunciada.
        EXPECT_FALSE(assinatura_confere(saida, publica, "9.9.9")) << versao;
        EXPECT_EQ(ler_zip(saida / "brejaval.zip"), arquivos) << versao;
        // Só os três arquivos publicados ficam na saída, nada de temporários.
        size_t na_saida = 0;
        for (const auto& e : fs::directory_iterator(saida)) na_saida += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(na_saida, 3u);
    }

    // Um byte trocado no pacote e a assinatura não confere mais.
    std::string pacote = ler_arquivo(saida / "brejaval.zip");
    pacote[pacote.size() / 2] ^= 0x01;
    gravar_arquivo(saida / "brejaval.zip", pacote);
    EXPECT_FALSE(assinatura_confere(saida, publica));
}

TEST(Publicar, SementeFeitaPeloOpenSslServe) {
    PastaTemporaria pasta("publicar_openssl");
    const fs::path origem = pasta.caminho / "jogo";
    const auto arquivos = montar_origem(origem);
    const fs::path saida = pasta.caminho / "saida";
    ResultadoComando r =
        executar({binario_publicar(), "publicar", "--segredo", (pasta_pki() / "atualizacao.seed").string(), "--origem",
                  origem.string(), "--versao", "2.0.0", "--saida", saida.string()});
    ASSERT_EQ(r.codigo, 0) << r.erros;
    const std::string publica = sem_espacos(ler_arquivo(pasta_pki() / "atualizacao.pub"));
    EXPECT_TRUE(assinatura_confere(saida, publica));
    EXPECT_NE(r.saida.find(publica), std::string::npos) << r.saida;
    EXPECT_EQ(ler_zip(saida / "brejaval.zip"), arquivos);
}

// A pasta de onde se publica costuma ser um jogo que já rodou: o que o
// jogador gerou não vai no pacote.
TEST(Publicar, ArquivosDoJogadorFicamForaDoPacote) {
    PastaTemporaria pasta("publicar_jogador");
    const fs::path origem = pasta.caminho / "jogo";
    const auto arquivos = montar_origem(origem);
    for (const char* nome : {"config.json", "ranking_local.json", "ranking_cache.json", "ranking.log", "kdx_login.log",
                             "brejaval.log", "erro_critico.log", "temp_update.zip", "sons/game/teste.log",
                             ".dados/Torvelim/brejaval/config.json", ".atualizando/pronto", "Config.JSON"}) {
        gravar_arquivo(origem / nome, "do jogador");
    }
    const fs::path saida = pasta.caminho / "saida";
    ResultadoComando r =
        executar({binario_publicar(), "publicar", "--segredo", (pasta_pki() / "atualizacao.seed").string(), "--origem",
                  origem.string(), "--versao", "2.0.1", "--saida", saida.string()});
    ASSERT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(ler_zip(saida / "brejaval.zip"), arquivos);
}

TEST(Publicar, GerarChavesNuncaSobrescreve) {
    PastaTemporaria pasta("publicar_sobrescreve");
    const fs::path segredo = pasta.caminho / "segredo.hex";
    ASSERT_EQ(executar({binario_publicar(), "gerar-chaves", "--segredo", segredo.string()}).codigo, 0);
    const std::string antes = ler_arquivo(segredo);
    ResultadoComando r = executar({binario_publicar(), "gerar-chaves", "--segredo", segredo.string()});
    EXPECT_NE(r.codigo, 0);
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(ler_arquivo(segredo), antes);
}

// O publicador e o jogo seguem a mesma regra de versão (core/versao.h): o
// que se publica, o jogo aceita; o que ele recusaria, não sai.
TEST(Publicar, VersaoPelaMesmaRegraDoJogo) {
    PastaTemporaria pasta("publicar_versoes");
    const fs::path origem = pasta.caminho / "jogo";
    montar_origem(origem);
    const fs::path saida = pasta.caminho / "saida";
    const std::string publica = sem_espacos(ler_arquivo(pasta_pki() / "atualizacao.pub"));
    for (const apoio::CasoVersao& c : apoio::CASOS_VERSAO) {
        SCOPED_TRACE("\"" + c.texto + "\"");
        fs::remove_all(saida);
        ResultadoComando r =
            executar({binario_publicar(), "publicar", "--segredo", (pasta_pki() / "atualizacao.seed").string(),
                      "--origem", origem.string(), "--versao", c.texto, "--saida", saida.string()});
        EXPECT_EQ(r.codigo == 0, c.valida) << r.erros;
        EXPECT_EQ(fs::exists(saida / "ver.txt"), c.valida);
        if (c.valida) {
            EXPECT_EQ(ler_arquivo(saida / "ver.txt"), c.texto);
            EXPECT_TRUE(assinatura_confere(saida, publica));
        } else if (!c.texto.empty()) {  // a vazia, a linha de comando já recusa ("Falta --versao.")
            EXPECT_NE(r.erros.find("recusada (só números separados por pontos, até 4 partes)"), std::string::npos)
                << r.erros;
        }
    }
}

TEST(Publicar, RecusaPedidosRuinsSemTocarNaSaida) {
    PastaTemporaria pasta("publicar_ruins");
    const fs::path origem = pasta.caminho / "jogo";
    montar_origem(origem);
    const std::string boa = (pasta_pki() / "atualizacao.seed").string();
    const fs::path ruim = pasta.caminho / "ruim.hex";
    gravar_arquivo(ruim, "xyz");
    const fs::path curta = pasta.caminho / "curta.hex";
    gravar_arquivo(curta, std::string(62, 'a'));
    const fs::path dentro = origem / "segredo.hex";
    gravar_arquivo(dentro, ler_arquivo(boa));
    const fs::path vazia = pasta.caminho / "vazia";
    fs::create_directories(vazia);
    // Uma pasta com sons e bibliotecas, mas sem o executável do jogo.
    const fs::path sem_executavel = pasta.caminho / "sem_executavel";
    gravar_arquivo(sem_executavel / "sons" / "game" / "tiro.ogg", "OggS");
    gravar_arquivo(sem_executavel / "library" / "nvdaControllerClient64.dll", "biblioteca");
    // A semente boa com o modo aberto ao grupo ou a todos.
    const fs::path do_grupo = pasta.caminho / "grupo.seed";
    const fs::path de_todos = pasta.caminho / "todos.seed";
    gravar_arquivo(do_grupo, ler_arquivo(boa));
    gravar_arquivo(de_todos, ler_arquivo(boa));
    fs::permissions(do_grupo, fs::perms(0640));
    fs::permissions(de_todos, fs::perms(0644));
    for (const fs::path& p : {ruim, curta}) fs::permissions(p, fs::perms(0600));
    const fs::path saida = pasta.caminho / "saida";

    struct Caso {
        const char* descricao;
        std::string segredo, origem, versao;
    };
    const std::vector<Caso> casos = {
        {"versão com letra", boa, origem.string(), "v1.2.3"},
        {"versão com quebra de linha", boa, origem.string(), "1.2.3\n"},
        {"versão com ponto sobrando", boa, origem.string(), "1..3"},
        {"semente que não é hex", ruim.string(), origem.string(), "1.0.0"},
        {"semente curta", curta.string(), origem.string(), "1.0.0"},
        {"semente inexistente", (pasta.caminho / "nao.hex").string(), origem.string(), "1.0.0"},
        {"origem inexistente", boa, (pasta.caminho / "nao").string(), "1.0.0"},
        {"origem vazia", boa, vazia.string(), "1.0.0"},
        {"origem sem o executável do jogo", boa, sem_executavel.string(), "1.0.0"},
        {"semente legível pelo grupo", do_grupo.string(), origem.string(), "1.0.0"},
        {"semente legível por todos", de_todos.string(), origem.string(), "1.0.0"},
        {"chave secreta dentro da origem", dentro.string(), origem.string(), "1.0.0"},
    };
    for (const auto& caso : casos) {
        ResultadoComando r = executar({binario_publicar(), "publicar", "--segredo", caso.segredo, "--origem",
                                       caso.origem, "--versao", caso.versao, "--saida", saida.string()});
        EXPECT_NE(r.codigo, 0) << caso.descricao;
        EXPECT_FALSE(fs::exists(saida / "ver.txt")) << caso.descricao;
        EXPECT_FALSE(fs::exists(saida / "brejaval.zip")) << caso.descricao;
        EXPECT_EQ(r.erros.find(sem_espacos(ler_arquivo(boa))), std::string::npos) << caso.descricao;
    }
    // Comando e opções desconhecidos.
    EXPECT_NE(executar({binario_publicar(), "apagar-tudo"}).codigo, 0);
    EXPECT_NE(executar({binario_publicar(), "gerar-chaves", "--segredo", (pasta.caminho / "k").string(), "--x", "y"}).codigo, 0);
    EXPECT_FALSE(fs::exists(pasta.caminho / "k"));
}

// A origem costuma ser a pasta de compilação ou um clone do repositório: só a
// pasta do jogo vai no pacote, nada de .git, chaves do site ou anotações.
TEST(Publicar, SoAPastaDoJogoVaiNoPacote) {
    PastaTemporaria pasta("publicar_lista");
    const fs::path origem = pasta.caminho / "jogo";
    const auto arquivos = montar_origem(origem);
    for (const auto& [nome, conteudo] : std::map<std::string, std::string>{
             {".git/config", "[remote \"origin\"]\n\turl = git@exemplo:brejaval.git\n"},
             {"servidor.key", "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMG\n-----END PRIVATE KEY-----\n"},
             {"atualizacao.seed", ler_arquivo(pasta_pki() / "atualizacao.seed")},
             {"CMakeCache.txt", "BREJAVAL_UPDATE_PUBKEY:STRING=abc"},
             {"notas.txt", "senha do painel"},
             {"site/ranking.db", "SQLite format 3"},
             {"brejaval.pdb", "símbolos"},
         }) {
        gravar_arquivo(origem / nome, conteudo);
    }
    const fs::path saida = pasta.caminho / "saida";
    ResultadoComando r =
        executar({binario_publicar(), "publicar", "--segredo", (pasta_pki() / "atualizacao.seed").string(), "--origem",
                  origem.string(), "--versao", "2.1.0", "--saida", saida.string()});
    ASSERT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(ler_zip(saida / "brejaval.zip"), arquivos);
    // Quem publica vê o que ficou de fora.
    EXPECT_NE(r.saida.find("Fora do pacote (não são da pasta do jogo): .git, CMakeCache.txt, atualizacao.seed, "
                           "brejaval.pdb, notas.txt, servidor.key, site\n"),
              std::string::npos)
        << r.saida;
}

// Dentro das pastas do jogo, o que parece uma chave recusa a publicação
// inteira: quem publica tem de olhar, e nenhum pacote sai pela metade.
TEST(Publicar, RecusaChaveDentroDaPastaDoJogo) {
    PastaTemporaria pasta("publicar_chaves");
    const fs::path semente = pasta_pki() / "atualizacao.seed";
    const std::string semente_hex = sem_espacos(ler_arquivo(semente));
    const std::vector<unsigned char> semente_crua = de_hex(semente_hex);
    ASSERT_EQ(semente_crua.size(), 32u);
    std::string maiuscula = semente_hex;
    for (char& c : maiuscula) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string semente_texto(semente_crua.begin(), semente_crua.end());
    const std::string chave_site = (pasta_pki() / "servidor.key").string();
    // Chave em DER pelo openssl, a partir das chaves de teste.
    auto der = [&](std::vector<std::string> args) {
        const fs::path saida = pasta.caminho / "chave.der";
        args.insert(args.begin(), "/usr/bin/openssl");
        args.insert(args.end(), {"-out", saida.string()});
        ResultadoComando r = executar(args);
        EXPECT_EQ(r.codigo, 0) << r.erros;
        std::string conteudo = ler_arquivo(saida);
        EXPECT_GT(conteudo.size(), 30u);
        return conteudo;
    };
    auto base64 = [](const std::string& bytes) {
        std::string saida(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(saida.data(), saida.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        return std::string(saida.c_str());
    };
    std::string base64_url = base64(semente_texto);
    while (!base64_url.empty() && base64_url.back() == '=') base64_url.pop_back();
    for (char& c : base64_url) c = c == '+' ? '-' : c == '/' ? '_' : c;
    // Uma chave Ed25519 PKCS#8 com esta semente: ela fica no byte 16, num alinhamento de base64 próprio.
    const std::string ed25519_der =
        std::string("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16) + semente_texto;
    // Como o openssl mostra uma chave: 15 bytes por linha, com recuo.
    std::string dois_pontos = "priv:";
    for (size_t i = 0; i < semente_hex.size(); i += 2) {
        if (i % 30 == 0) dois_pontos += "\n    ";
        dois_pontos += semente_hex.substr(i, 2) + (i + 2 < semente_hex.size() ? ":" : "");
    }
    dois_pontos += "\npub:\n    00:11\n";
    // Pacote de chave secreta do OpenPGP: versão 4, instante de criação e o algoritmo (RSA; EdDSA).
    const std::string pgp_antiga("\x95\x01\xd8\x04\x5f\x00\x00\x01\x01\x08\x00", 11);
    const std::string pgp_nova("\xc5\x58\x04\x5f\x00\x00\x01\x16\x09\x2b", 10);
    // A semente em maiúsculas exatamente na divisa entre dois blocos de 1 MiB de leitura.
    std::string som_com_semente(1024 * 1024 - 20, 'o');
    som_com_semente += maiuscula + "fim";

    struct Caso {
        const char* descricao;
        std::string nome, conteudo;
    };
    const std::vector<Caso> casos = {
        {"cópia da semente com nome de semente", "sons/game/copia.seed", semente_hex + "\n"},
        {"cópia da semente com outro nome", "library/config.txt", semente_hex},
        {"semente crua", "sons/passos/ruido.raw", std::string(semente_crua.begin(), semente_crua.end())},
        {"semente no meio de um som grande", "sons/game/musica.ogg", som_com_semente},
        {"outra semente em hexadecimal", "library/outra.txt", std::string(64, 'a') + "\n"},
        {"chave secreta Ed25519 inteira em hexadecimal", "library/sk.txt", std::string(128, 'B')},
        {"chave PEM com nome .key", "library/servidor.key", "qualquer coisa"},
        {"certificado .pem", "library/ca.pem", "-----BEGIN CERTIFICATE-----\n"},
        {"chave PKCS#12", "library/site.pfx", "\x30\x82"},
        {"chave SSH pelo nome", "sons/id_ed25519", "qualquer coisa"},
        {"chave privada PKCS#8 num .txt", "library/leia.txt", "texto\n-----BEGIN PRIVATE KEY-----\nMIGH\n"},
        {"chave RSA num .ogg", "sons/game/x.ogg", "OggS-----BEGIN RSA PRIVATE KEY-----\n"},
        {"chave OpenSSH", "sons/game/y.ogg", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n"},
        {"chave cifrada", "library/z.dat", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"},
        {"chave na raiz com nome de dll", "chave.dll", "-----BEGIN EC PRIVATE KEY-----\n"},
        {"chave PGP em texto", "library/chave.asc", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQdGBF\n"},
        {"chave PGP binária, forma antiga", "library/secring.gpg", pgp_antiga},
        {"chave PGP binária, forma nova", "sons/game/chave.bin", pgp_nova},
        {"chave da PuTTY", "library/acesso.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n"},
        {"chave OpenSSH já decodificada", "library/k.bin", std::string("openssh-key-v1\0\0\0\0\4none", 22)},
        {"chave PKCS#8 em DER", "library/chave.der", der({"pkey", "-in", chave_site, "-outform", "DER"})},
        {"chave EC da SEC1 em DER", "sons/game/ec.dat", der({"ec", "-in", chave_site, "-outform", "DER"})},
        {"chave PKCS#8 cifrada em DER", "library/cifrada.dat",
         der({"pkcs8", "-topk8", "-in", chave_site, "-outform", "DER", "-passout", "pass:x"})},
        {"chave RSA do PKCS#1 em DER", "library/rsa.dat",
         der({"rsa", "-in", (pasta_pki() / "servidor_rsa.key").string(), "-outform", "DER", "-traditional"})},
        {"semente em base64", "library/semente.b64", base64(semente_texto) + "\n"},
        {"semente em base64 do URL, sem o =", "library/semente.txt", base64_url},
        {"semente dentro de uma chave Ed25519 em base64", "library/ed.txt", base64(ed25519_der) + "\n"},
        {"semente em hexadecimal com dois-pontos", "library/priv.txt", dois_pontos},
    };
    int n = 0;
    for (const auto& caso : casos) {
        const fs::path origem = pasta.caminho / ("jogo" + std::to_string(++n));
        montar_origem(origem);
        gravar_arquivo(origem / caso.nome, caso.conteudo);
        const fs::path saida = pasta.caminho / ("saida" + std::to_string(n));
        ResultadoComando r = executar({binario_publicar(), "publicar", "--segredo", semente.string(), "--origem",
                                       origem.string(), "--versao", "2.2.0", "--saida", saida.string()});
        EXPECT_NE(r.codigo, 0) << caso.descricao;
        EXPECT_NE(r.erros.find(caso.nome), std::string::npos) << caso.descricao << ": " << r.erros;
        EXPECT_EQ(r.erros.find(semente_hex), std::string::npos) << caso.descricao;
        EXPECT_FALSE(fs::exists(saida / "brejaval.zip")) << caso.descricao;
        EXPECT_FALSE(fs::exists(saida / "ver.txt")) << caso.descricao;
    }
}

// Tudo o que começa com ponto, em qualquer nível das pastas do jogo, fica
// de fora (e é listado); um certificado em DER, que é público, e dados que só
// lembram uma chave vão no pacote.
TEST(Publicar, OcultosEmQualquerNivelFicamForaECertificadoPassa) {
    PastaTemporaria pasta("publicar_ocultos");
    const fs::path origem = pasta.caminho / "jogo";
    auto arquivos = montar_origem(origem);
    for (const char* oculto : {"library/.git/config", "library/.env", "library/.aws_credentials", "sons/.ssh/secring.asc",
                               "sons/game/.DS_Store"}) {
        gravar_arquivo(origem / oculto, "-----BEGIN PGP PRIVATE KEY BLOCK-----\nsegredo\n");
    }
    const fs::path cert = pasta.caminho / "ca.der";
    ResultadoComando openssl = executar({"/usr/bin/openssl", "x509", "-in", (pasta_pki() / "ca.pem").string(),
                                         "-outform", "DER", "-out", cert.string()});
    ASSERT_EQ(openssl.codigo, 0) << openssl.erros;
    arquivos["library/ca.der"] = ler_arquivo(cert);
    // Começa como um pacote PGP, mas não é de chave secreta; e texto sobre chaves.
    arquivos["sons/game/dados.bin"] = std::string("\x99\x01\x0d\x04\x5f\x00\x00\x01\x01", 9);
    arquivos["library/LEIA-ME.txt"] = "Nunca ponha PRIVATE KEY nem PuTTY aqui; BEGIN de nada.\n";
    for (const auto& [nome, conteudo] : arquivos) gravar_arquivo(origem / nome, conteudo);
    const fs::path saida = pasta.caminho / "saida";
    ResultadoComando r =
        executar({binario_publicar(), "publicar", "--segredo", (pasta_pki() / "atualizacao.seed").string(), "--origem",
                  origem.string(), "--versao", "2.3.0", "--saida", saida.string()});
    ASSERT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(ler_zip(saida / "brejaval.zip"), arquivos);
    EXPECT_NE(r.saida.find("Fora do pacote (ocultos, começam com ponto): library/.aws_credentials, library/.env, "
                           "library/.git, sons/.ssh, sons/game/.DS_Store\n"),
              std::string::npos)
        << r.saida;
}

// O que o publicador grava o site serve byte a byte.
TEST(Publicar, SiteServeOQueFoiPublicado) {
    PastaTemporaria pasta("publicar_site");
    const fs::path origem = pasta.caminho / "jogo";
    montar_origem(origem);
    const fs::path saida = pasta.caminho / "saida";
    ASSERT_EQ(executar({binario_publicar(), "publicar", "--segredo", (pasta_pki() / "atualizacao.seed").string(),
                        "--origem", origem.string(), "--versao", "3.1.4", "--saida", saida.string()})
                  .codigo,
              0);
    ProcessoSite site;
    ASSERT_TRUE(iniciar_site(site,
                             {"--porta", "0", "--banco", (pasta.caminho / "r.db").string(), "--arquivos",
                              saida.string(), "--cert", (pasta_pki() / "servidor.pem").string(), "--chave",
                              (pasta_pki() / "servidor.key").string()},
                             pasta.caminho / "log.txt"));
    const std::string base = "https://www.localhost:" + std::to_string(site.porta) + "/brejaval/";
    for (const char* nome : {"ver.txt", "brejaval.zip", "brejaval.zip.sig"}) {
        RespostaRecebida r = requisitar({base + nome, false, "", {}, site.porta});
        EXPECT_EQ(r.status, 200) << nome;
        EXPECT_EQ(r.corpo, ler_arquivo(saida / nome)) << nome;
    }
    EXPECT_EQ(parar_site(site, SIGTERM), 0);
}

}  // namespace
