/*
 * Checks the game's updater at three depths: direct calls that clean entry names and unpack zips,
 * direct calls that verify signatures, and whole runs of verificar_atualizacao against a local
 * fake HTTP server. Packages are built by montar_zip and signed with key pairs made on the spot,
 * so a test controls the exact bytes and signature that the updater receives. In the whole runs,
 * publicar sets the version, the package and the signature together, the server thread hands them
 * out under a mutex, and the test then inspects the disk, the config, the captured console and the
 * captured speech. Refused input must leave the installed files as they were, and an interrupted
 * installation must be undone or completed by the next run.
 */
#include "online/ambiente_online.h"
#include "online/atualizador_costura.h"
#include "online/instalacao_costura.h"
#include "online/servidor_falso.h"
#include "apoio/casos_versao.h"
#include "core/pacote_atualizacao.h"
#include "core/texto.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <mutex>

using apoio::AmbienteOnline;
using apoio::PedidoHttp;
using apoio::RespostaFalsa;
using apoio::ServidorFalso;
namespace fs = std::filesystem;

namespace {

// A name ending in '/' becomes a folder entry and its content is ignored. With link set, the
// content is the link's target and modo is ignored.
struct EntradaZip {
    std::string nome;
    std::string conteudo;
    unsigned modo = 0;  // permissões Unix; 0 = sem atributos
    bool link = false;
};

// Monta um pacote zip com as entradas dadas e devolve os bytes.
std::string montar_zip(const fs::path& arquivo, const std::vector<EntradaZip>& entradas) {
    int erro = 0;
    // ZIP_TRUNCATE discards an archive already at this path, so loops can build one package after
    // another under the same file name.
    zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& e : entradas) {
        zip_int64_t i;
        if (!e.nome.empty() && e.nome.back() == '/') {
            i = zip_dir_add(z, e.nome.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The final 0 leaves ownership of the buffer with the caller. libzip reads it when the
            // archive is closed, so the strings in entradas must stay alive and unchanged until
            // zip_close returns.
            zip_source_t* fonte = zip_source_buffer(z, e.conteudo.data(), e.conteudo.size(), 0);
            i = zip_file_add(z, e.nome.c_str(), fonte, ZIP_FL_ENC_UTF_8);
        }
        if (i < 0) throw std::runtime_error(zip_strerror(z));
        // The file type goes above the permission bits: 0120000 marks a symbolic link and 0100000
        // a regular file, so modo 0755 becomes 0100755. The shift by 16 below puts this in the
        // upper half of the external attributes, where zip keeps Unix modes.
        unsigned modo = e.link ? (0120000u | 0777u) : (e.modo ? (0100000u | e.modo) : 0u);
        // With no mode, the entry is explicitly marked as DOS with zero attributes instead of
        // being left to the library's default. This is how a test gets an entry that carries no
        // Unix permissions.
        if (modo) zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, modo << 16);
        else zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_DOS, 0);
    }
    // The archive is written to disk here, so the file can be read back only after this call
    // succeeds.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
    return apoio::ler(arquivo);
}

// Each instance draws a new random Ed25519 pair, so two instances stand for two unrelated
// publishers.
struct ParChaves {
    std::vector<unsigned char> publica = std::vector<unsigned char>(crypto_sign_PUBLICKEYBYTES);
    std::vector<unsigned char> secreta = std::vector<unsigned char>(crypto_sign_SECRETKEYBYTES);
    ParChaves() {
        // sodium_init returns 1 when the library is already initialised, so only a negative result
        // is a failure. Building several pairs in one process is fine.
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        crypto_sign_keypair(publica.data(), secreta.data());
    }
    std::string hex() const {
        // sodium_bin2hex also writes a terminating NUL, so 32 key bytes need 65 characters.
        // pop_back then drops the NUL and leaves the 64 digits.
        std::string h(publica.size() * 2 + 1, '\0');
        sodium_bin2hex(h.data(), h.size(), publica.data(), publica.size());
        h.pop_back();
        return h;
    }
    std::string assinar(const std::string& dados) const {
        std::string sig(crypto_sign_BYTES, '\0');
        // The length output can be null because a detached signature has a fixed size,
        // crypto_sign_BYTES, which is already the size of sig.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), secreta.data());
        return sig;
    }
};

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool comeca(const std::string& s, const std::string& prefixo) { return s.rfind(prefixo, 0) == 0; }

}  // namespace

// ---------------------------------------------------------------- pacote

TEST(PacoteAtualizador, CaminhosNuncaSaemDaRaiz) {
    struct Caso {
        const char* nome;
        const char* relativo;  // nullptr: entrada recusada
    };
    // Parent steps are dropped, not resolved: "a/../b" must give "a/b", not "b". One leading drive
    // is removed, so "C:\\x" gives "x", but "C:D:x" still holds a colon afterwards and is refused.
    // Device names count up to the first dot, which refuses "prn.tar.gz" and accepts "com10.ogg".
    // A tilde with digits is refused when it ends the stem, as in "TIRO~12.OGG", while "v2~1a.txt"
    // passes.
    const Caso casos[] = {
        {"sons/game/tiro.ogg", "sons/game/tiro.ogg"},
        {"../x", "x"},
        {"../../../etc/passwd", "etc/passwd"},
        {"/etc/x", "etc/x"},
        {"C:\\x", "x"},
        {"c:/Windows/x.dll", "Windows/x.dll"},
        {"a/./b", "a/b"},
        {"a/../b", "a/b"},
        {"..\\..\\x", "x"},
        {"//servidor/pasta/x", "servidor/pasta/x"},
        {"./", ""},
        {"..", ""},
        {"", ""},
        // Uma unidade ou ':' depois do começo mudaria o destino no Windows.
        {"a/D:x", nullptr},
        {"x/D:evil.dll", nullptr},
        {"x\\D:\\evil.dll", nullptr},
        {"C:D:x", nullptr},
        {"brejaval.exe:fluxo", nullptr},
        {"../C:/x", nullptr},
        // Nomes que o Windows não grava como estão, em qualquer parte do caminho.
        {"CON", nullptr},
        {"sons/nul.txt", nullptr},
        {"Aux.ogg", nullptr},
        {"com1", nullptr},
        {"LPT9.dll", nullptr},
        {"sons/COM\xc2\xb9.ogg", nullptr},
        {"conin$", nullptr},
        {"x/CON .txt", nullptr},
        {"prn.tar.gz/x", nullptr},
        {"sons./a.ogg", nullptr},
        {"a /b", nullptr},
        {"brejaval.exe.", nullptr},
        {"brejaval.exe ", nullptr},
        {"PROGRA~1/x.dll", nullptr},
        {"BREJAV~1.EXE", nullptr},
        {"sons/game/TIRO~12.OGG", nullptr},
        // Parecidos que o Windows aceita.
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"com10.ogg", "com10.ogg"},
        {"lpt", "lpt"},
        {"auxilio/nulo.ogg", "auxilio/nulo.ogg"},
        {"a~b.txt", "a~b.txt"},
        {"v2~1a.txt", "v2~1a.txt"},
        {".dados2/x", ".dados2/x"},
    };
    for (const Caso& c : casos) {
        auto rel = instalacao::caminho_seguro_entrada(c.nome);
        if (c.relativo) {
            // The assertion has to stop the test here, because the next line dereferences the
            // result.
            ASSERT_TRUE(rel) << c.nome << ": " << rel.erro;
            EXPECT_EQ(*rel, fs::path(c.relativo)) << c.nome;
        } else {
            EXPECT_FALSE(rel) << c.nome;
            EXPECT_NE(rel.erro, "") << c.nome;
        }
    }
}

class ExtracaoAtualizador : public AmbienteOnline {};

TEST_F(ExtracaoAtualizador, ExtraiDentroDaRaizESubstituiArquivos) {
    fs::path raiz = pasta.caminho / "raiz";
    fs::create_directories(raiz);
    escrever(raiz / "brejaval", "velho");
    fs::permissions(raiz / "brejaval", fs::perms(0755));
    escrever(raiz / "config_local.txt", "antigo");
    // 0600 is narrower than the mode a new file usually gets, so the later check can tell
    // inherited permissions from default ones.
    fs::permissions(raiz / "config_local.txt", fs::perms(0600));
    std::string zip = montar_zip(pasta.caminho / "p.zip", {
                                                              {"brejaval", "novo", 0755},
                                                              {"config_local.txt", "novo"},
                                                              {"sons/", ""},
                                                              {"sons/game/tiro.ogg", "ogg"},
                                                              {"../fora.txt", "escapou?"},
                                                              {"/abs.txt", "abs"},
                                                          });
    ASSERT_EQ(instalacao::extrair_zip(zip, raiz), "");
    EXPECT_EQ(apoio::ler(raiz / "brejaval"), "novo");
    EXPECT_EQ(fs::status(raiz / "brejaval").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // Sem modo no pacote, herda o do arquivo substituído.
    EXPECT_EQ(fs::status(raiz / "config_local.txt").permissions(), fs::perms(0600));
    EXPECT_EQ(apoio::ler(raiz / "sons" / "game" / "tiro.ogg"), "ogg");
    // The name "../fora.txt" is not refused: it loses its parent step and lands inside the root.
    // The check on the parent folder below covers the other half, that nothing was written
    // outside.
    EXPECT_EQ(apoio::ler(raiz / "fora.txt"), "escapou?");
    EXPECT_EQ(apoio::ler(raiz / "abs.txt"), "abs");
    EXPECT_FALSE(fs::exists(pasta.caminho / "fora.txt"));
    // A pasta de preparo some depois da troca.
    EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
}

TEST_F(ExtracaoAtualizador, PacoteComEntradaRecusadaNaoGravaNada) {
    const std::vector<EntradaZip> recusadas[] = {
        {{"atalho", "/etc", 0, true}},
        {{"a/D:x", "x"}},
        {{"x/D:evil.dll", "MZ"}},
        {{"sons\\C:\\x.dll", "MZ"}},
        {{"brejaval:fluxo", "x"}},
        {{"CON", "x"}},
        {{"sons/aux.ogg", "x"}},
        {{"library/Nul.DLL", "MZ"}},
        {{"COM7.txt", "x"}},
        {{"lpt1/x", "x"}},
        {{"sons/game/tiro.ogg.", "x"}},
        {{"sons /tiro.ogg", "x"}},
        {{"PROGRA~1/brejaval.exe", "MZ"}},
        {{"sons/game/TIRO~1.OGG", "x"}},
    };
    // Every round starts from a rebuilt root, so files left by one refused package cannot affect
    // the next.
    for (const auto& ruim : recusadas) {
        SCOPED_TRACE(ruim[0].nome);
        fs::path raiz = pasta.caminho / "raiz";
        fs::remove_all(raiz);
        fs::create_directories(raiz);
        escrever(raiz / "antes.txt", "velho");
        std::vector<EntradaZip> entradas = {{"antes.txt", "novo"}, {"sons/novo.ogg", "n"}};
        // The refused entry goes between two good ones: a replacement for antes.txt before it and
        // a new file after it. An extractor that wrote entries as it read them would already have
        // changed antes.txt when it reached the bad one.
        entradas.insert(entradas.begin() + 1, ruim.begin(), ruim.end());
        std::string zip = montar_zip(pasta.caminho / "p.zip", entradas);
        std::string erro = instalacao::extrair_zip(zip, raiz);
        // The message has to quote the entry name as it stands in the package, so the refusal can
        // be traced to its entry and is not some other failure.
        EXPECT_NE(erro.find(ruim[0].nome), std::string::npos) << erro;
        EXPECT_EQ(apoio::ler(raiz / "antes.txt"), "velho");
        EXPECT_FALSE(fs::exists(raiz / "sons"));
        EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
    }
}

// A soma dos arquivos descompactados tem teto: um pacote pequeno que se
// expande demais é recusado antes de gravar qualquer coisa.
TEST_F(ExtracaoAtualizador, PacoteQueDescompactaAlemDoTetoNaoGravaNada) {
    fs::path raiz = pasta.caminho / "raiz";
    fs::create_directories(raiz);
    escrever(raiz / "a.bin", "velho");
    // Zeros se compactam a quase nada: 1 MiB cabe em pouco mais de 1 KiB.
    const std::string mega(1 << 20, '\0');
    const std::string zip = montar_zip(pasta.caminho / "p.zip", {{"a.bin", mega}, {"sons/b.bin", mega},
                                                                  {"config.json", mega}});
    // This shows that the refusal below must come from the unpacked size: the archive itself is
    // far smaller than the limit passed to extrair_zip.
    ASSERT_LT(zip.size(), 16u * 1024);
    const long long dois_mega = 2LL << 20;
    // The two entries that count add up to 2 × 1,048,576 = 2,097,152 bytes, and the limit here is
    // 2,097,151, one byte too small. Together with the call at exactly 2,097,152 this pins both
    // sides of the boundary.
    std::string erro = instalacao::extrair_zip(zip, raiz, "2.0.0", dois_mega - 1);
    EXPECT_NE(erro.find("limite de " + std::to_string(dois_mega - 1) + " bytes"), std::string::npos) << erro;
    EXPECT_EQ(apoio::ler(raiz / "a.bin"), "velho");
    EXPECT_FALSE(fs::exists(raiz / "sons"));
    EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
    // Exatamente no teto passa; o arquivo do jogador, que nunca é gravado, não conta.
    ASSERT_EQ(instalacao::extrair_zip(zip, raiz, "2.0.0", dois_mega), "");
    EXPECT_EQ(fs::file_size(raiz / "sons" / "b.bin"), mega.size());
    EXPECT_FALSE(fs::exists(raiz / "config.json"));
}

TEST_F(ExtracaoAtualizador, ArquivosDoJogadorNuncaSaoSobrescritos) {
    fs::path raiz = pasta.caminho / "raiz";
    // Names from this list are both placed on disk and packed below. Matching entries are skipped
    // without failing the package, unlike the names that cause a refusal, so extraction still has
    // to succeed and install novo.txt.
    const std::vector<std::string> do_jogador = {
        "config.json",        "ranking_local.json",  "ranking_cache.json", "ranking.log",
        "kdx_login.log",      "brejaval.log",        "temp_update.zip",    ".dados/Torvelim/brejaval/config.json",
        "sons/velho.log",     ".atualizando/pronto",
    };
    for (const auto& nome : do_jogador) escrever(raiz / nome, "do jogador");
    std::vector<EntradaZip> entradas = {{"novo.txt", "n"}};
    for (const auto& nome : do_jogador) entradas.push_back({nome, "do pacote"});
    // No Windows a caixa não distingue: CONFIG.JSON é o mesmo arquivo.
    entradas.push_back({"CONFIG.JSON", "do pacote"});
    // Nothing exists at this path beforehand, so its absence afterwards shows that the skip
    // depends on the folder name and not on finding a file to protect.
    entradas.push_back({".dados/novo.json", "do pacote"});
    std::string zip = montar_zip(pasta.caminho / "p.zip", entradas);

    ASSERT_EQ(instalacao::extrair_zip(zip, raiz), "");
    EXPECT_EQ(apoio::ler(raiz / "novo.txt"), "n");
    for (const auto& nome : do_jogador) {
        // The staging folder belongs to the updater and is removed by a successful extraction, so
        // its old content is not expected to survive.
        if (nome.rfind(".atualizando", 0) == 0) continue;
        EXPECT_EQ(apoio::ler(raiz / nome), "do jogador") << nome;
    }
    EXPECT_FALSE(fs::exists(raiz / ".dados" / "novo.json"));
    // Where the file system distinguishes case, this would be a second file beside config.json.
    // Its absence shows that the name comparison ignores case.
    EXPECT_FALSE(fs::exists(raiz / "CONFIG.JSON"));
}

TEST_F(ExtracaoAtualizador, PreparoIncompletoEDesfeitoNaRetomada) {
    fs::path raiz = pasta.caminho / "raiz";
    escrever(raiz / "a.txt", "velho");
    // Uma queda enquanto os arquivos eram preparados: sem a marca "pronto".
    escrever(raiz / ".atualizando" / "novos" / "a.txt", "meio gravado");
    Resultado<instalacao::Retomada> r = instalacao::retomar_instalacao(raiz);
    ASSERT_TRUE(r) << r.erro;
    // The two flags tell the outcomes apart: desfeita means that staged files were thrown away,
    // concluida that a pending swap was finished. With nothing staged both stay false, as the
    // second call checks.
    EXPECT_TRUE(r->desfeita);
    EXPECT_FALSE(r->concluida);
    EXPECT_EQ(apoio::ler(raiz / "a.txt"), "velho");
    EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
    // Nada a retomar.
    r = instalacao::retomar_instalacao(raiz);
    ASSERT_TRUE(r) << r.erro;
    EXPECT_FALSE(r->desfeita || r->concluida);
}

TEST_F(ExtracaoAtualizador, FalhaAoPrepararDeixaARaizIntacta) {
    fs::path raiz = pasta.caminho / "raiz";
    escrever(raiz / "a.txt", "velho");
    // "b" é arquivo e depois pasta: a preparação falha no meio.
    std::string zip = montar_zip(pasta.caminho / "p.zip", {{"a.txt", "novo"}, {"b", "x"}, {"b/c", "y"}});
    // By the time "b/c" fails, a.txt may already be staged. The root must still hold the old text,
    // since staged files replace the installed ones only after the whole package is prepared.
    EXPECT_NE(instalacao::extrair_zip(zip, raiz), "");
    EXPECT_EQ(apoio::ler(raiz / "a.txt"), "velho");
    EXPECT_FALSE(fs::exists(raiz / "b"));
    EXPECT_FALSE(fs::exists(raiz / ".atualizando"));
}

// The third entry passes through the link created by the second. If links were extracted as such,
// "atalho/passwd" would be written under /etc. The root must end up empty, without even the
// harmless first entry or the staging folder.
TEST_F(ExtracaoAtualizador, EntradaDeLinkSimbolicoRecusaOPacoteInteiro) {
    fs::path raiz = pasta.caminho / "raiz";
    fs::create_directories(raiz);
    std::string zip = montar_zip(pasta.caminho / "p.zip", {
                                                              {"antes.txt", "a"},
                                                              {"atalho", "/etc", 0, true},
                                                              {"atalho/passwd", "x"},
                                                          });
    std::string erro = instalacao::extrair_zip(zip, raiz);
    EXPECT_NE(erro.find("atalho"), std::string::npos) << erro;
    EXPECT_TRUE(fs::is_empty(raiz));
}

TEST(AssinaturaAtualizador, AceitaSoOPacoteAssinadoPelaChave) {
    ParChaves dono, outro;
    const std::string pacote = "PK\x03\x04 conteúdo do pacote";
    const std::string sig = dono.assinar(pacote);
    std::string adulterado = pacote;
    // Flipping a single bit keeps the length unchanged, so only the signature check itself can
    // notice the difference.
    adulterado.back() ^= 1;
    std::string hex_maiusculo = dono.hex();
    std::transform(hex_maiusculo.begin(), hex_maiusculo.end(), hex_maiusculo.begin(), ::toupper);

    EXPECT_EQ(atualizador::verificar_assinatura(pacote, sig, dono.hex()), "");
    EXPECT_EQ(atualizador::verificar_assinatura(pacote, sig, hex_maiusculo), "");
    EXPECT_NE(atualizador::verificar_assinatura(adulterado, sig, dono.hex()), "");
    EXPECT_NE(atualizador::verificar_assinatura(pacote, outro.assinar(pacote), dono.hex()), "");
    // A signature has 64 bytes, so this line and the next try 63 and 65. The two key cases after
    // them use 62 digits, which is one byte short, and the right length with characters that are
    // not hexadecimal.
    EXPECT_NE(atualizador::verificar_assinatura(pacote, sig.substr(0, 63), dono.hex()), "");
    EXPECT_NE(atualizador::verificar_assinatura(pacote, sig + "x", dono.hex()), "");
    EXPECT_NE(atualizador::verificar_assinatura(pacote, sig, dono.hex().substr(2)), "");
    EXPECT_NE(atualizador::verificar_assinatura(pacote, sig, "zz" + dono.hex().substr(2)), "");
    EXPECT_NE(atualizador::verificar_assinatura(pacote, "", ""), "");
}

// ---------------------------------------------------------------- fluxo completo

class FluxoAtualizador : public AmbienteOnline {
public:
    ParChaves chave;
    // This field and the ones below, down to cortar_zip, are what the server answers with. They
    // are read anew on every request, so a test can change them between two update runs without
    // restarting the server.
    std::string versao = "1.0.0";
    int status_versao = 200;
    int gotejar_versao_ms = 0;
    std::string zip;
    std::string assinatura;
    int status_assinatura = 200;
    bool cortar_zip = false;
    // O servidor lê a publicação na thread dele.
    std::mutex mutex_publicacao;
    std::unique_ptr<ServidorFalso> srv;

    void SetUp() override {
        // The base comes first because it sets up the game root and the other hooks that an update
        // run relies on.
        AmbienteOnline::SetUp();
        srv = std::make_unique<ServidorFalso>([this](const PedidoHttp& p) {
            // The answer copies the published data while the lock is held, so a change made by the
            // test cannot mix into a response already being built.
            std::lock_guard<std::mutex> trava(mutex_publicacao);
            if (p.caminho == "/ver.txt") {
                RespostaFalsa r{status_versao, versao};
                r.gotejar_ms = gotejar_versao_ms;
                return r;
            }
            if (p.caminho == "/brejaval.zip") {
                RespostaFalsa r{200, zip};
                r.cortar = cortar_zip;
                return r;
            }
            if (p.caminho == "/brejaval.zip.sig") return RespostaFalsa{status_assinatura, assinatura};
            return RespostaFalsa{404, "não achei"};
        });
        definir_fonte();
    }
    // The server must already exist, because its URLs are taken here. Calling this again replaces
    // the source, which is how a test lowers the package limit and later restores the default. It
    // does not take mutex_publicacao, so it may be called while that lock is held.
    void definir_fonte(long long limite_pacote = MAXIMO_BYTES_ZIP_ATUALIZACAO) {
        fonte_atualizacao.reset();
        fonte_atualizacao.emplace(atualizador::FonteAtualizacao{srv->url("/ver.txt"), srv->url("/brejaval.zip"),
                                                                srv->url("/brejaval.zip.sig"), chave.hex(),
                                                                limite_pacote});
    }
    // The base runs first so that the sending threads have ended and the updater no longer points
    // at these URLs when the server goes away.
    void TearDown() override {
        AmbienteOnline::TearDown();
        srv.reset();
    }

    void publicar(const std::string& nova, const std::vector<EntradaZip>& entradas) {
        // The lock covers the version, the package and the signature as one unit, so the server
        // cannot serve a new package with an old signature. The mutex is not recursive: code that
        // already holds it must not call publicar.
        std::lock_guard<std::mutex> trava(mutex_publicacao);
        versao = nova;
        zip = montar_zip(pasta.caminho / "publicado.zip", entradas);
        assinar(nova);
    }

    // Assina o pacote atual para a versão dada, como o publicador faz.
    void assinar(const std::string& para_versao) {
        // The signature covers a prefix derived from the version followed by the package bytes,
        // which ties a package to one version number. Trimming makes "1.2\n" and "1.2" sign the
        // same data. zip must be set first, since its current value is what gets signed.
        assinatura = chave.assinar(pacote_atualizacao::prefixo_assinatura(aparar(para_versao)) + zip);
    }

    std::vector<std::string> console_update() {
        std::vector<std::string> v;
        for (const auto& l : console_linhas) {
            if (comeca(l, "[UPDATE]")) v.push_back(l);
        }
        return v;
    }
};

TEST_F(FluxoAtualizador, InstalaGravaAVersaoComoLidaEPedeReinicio) {
    escrever(PASTA_BASE() / "brejaval", "executável velho");
    publicar("1.2\n", {{"brejaval", "executável novo", 0755}, {"sons/game/novo.ogg", "som"}, {"../../fora.txt", "x"}});

    // A true result tells the caller to restart the game; the later tests expect false whenever
    // nothing was fully installed.
    EXPECT_TRUE(verificar_atualizacao());

    EXPECT_EQ(apoio::ler(PASTA_BASE() / "brejaval"), "executável novo");
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "sons" / "game" / "novo.ogg"), "som");
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "fora.txt"), "x");
    EXPECT_FALSE(fs::exists(ZIP_TEMPORARIO_ATUALIZACAO()));
    // Como veio, sem as voltas da normalização ("1.2.0").
    EXPECT_EQ(config.ler_texto("versao", ""), "1.2");
    // The value is checked in the saved file as well as in memory, because the restarted game will
    // read it from disk.
    EXPECT_NE(apoio::ler(ARQUIVO_CONFIG()).find("\"versao\": \"1.2\""), std::string::npos);
    EXPECT_EQ(console_update(), std::vector<std::string>{"[UPDATE] Versão local: 1.0.0. Verificando servidor..."});
    EXPECT_EQ(fala->textos(), (std::vector<std::string>{
                                  "Nova versão 1.2 detectada. A sua é a 1.0.0.",
                                  "Iniciando download do pacote Brejaval ponto zip. Aguarde.",
                                  "Atualização concluída com sucesso! O jogo será reiniciado.",
                              }));
}

TEST_F(FluxoAtualizador, MesmaVersaoNaoBaixaNada) {
    // Local " 1.0 " and published "1.0.0" must compare as equal: the spaces are trimmed and the
    // missing third part counts as zero. The console shows the trimmed form without the added
    // zero.
    config.definir("versao", " 1.0 ");
    publicar("1.0.0", {{"x", "y"}});
    EXPECT_FALSE(verificar_atualizacao());
    EXPECT_EQ(console_update(), (std::vector<std::string>{"[UPDATE] Versão local: 1.0. Verificando servidor...",
                                                          "[UPDATE] O jogo já está na versão mais recente."}));
    // The single request is the one for ver.txt, so neither the package nor its signature was
    // fetched.
    EXPECT_EQ(srv->pedidos().size(), 1u);
    EXPECT_TRUE(fala->falas.empty());
}

// A regra das versões vista de fora: quem tem 1.2.3.4 instala só o ver.txt válido e mais novo.
TEST_F(FluxoAtualizador, UmaRegraDeVersaoDecideAAtualizacao) {
    for (const apoio::CasoVersao& c : apoio::CASOS_VERSAO) {
        SCOPED_TRACE("\"" + c.texto + "\"");
        // A successful round stores its own version in the config, so the starting point has to be
        // set again for each case.
        config.definir("versao", "1.2.3.4");
        console_linhas.clear();
        // The file's content is the version text itself. A novo.txt left by an earlier round
        // therefore cannot pass for the one this round should install.
        publicar(c.texto, {{"novo.txt", c.texto}});
        const bool instalou = verificar_atualizacao();
        EXPECT_EQ(instalou, c.valida && c.mais_nova_que_1_2_3_4);
        const std::vector<std::string> linhas = console_update();
        // An installation prints just the opening line. Otherwise a second line gives the reason,
        // and the checks below rely on this count before reading index 1.
        ASSERT_EQ(linhas.size(), instalou ? 1u : 2u);
        if (!c.valida) {
            EXPECT_EQ(linhas[1], "[UPDATE] Falha na conexão ou servidor offline: versão do servidor recusada (só "
                                 "números separados por pontos, até 4 partes)");
        } else if (!instalou) {
            EXPECT_EQ(linhas[1], "[UPDATE] O jogo já está na versão mais recente.");
        } else {
            EXPECT_EQ(config.ler_texto("versao", ""), c.texto);
            EXPECT_EQ(apoio::ler(PASTA_BASE() / "novo.txt"), c.texto);
        }
    }
}

TEST_F(FluxoAtualizador, FalhaDaVersaoEConexao) {
    struct Caso {
        int status;
        std::string corpo;
        int gotejar_ms = 0;
    };
    // The bodies start with a version newer than the local one, so accepting any of them would
    // lead to a download attempt. The slow case sends 15 bytes at one per second, about 15 seconds
    // in total, well past the 5-second limit.
    const Caso casos[] = {
        {404, "9.9.9"},
        {500, "9.9.9"},
        {200, "9.9.\xff"},
        // Uma versão nova escondida numa resposta grande demais.
        {200, "9.9.9" + std::string(1000, ' ')},
        // Um byte por segundo nunca cai no prazo ocioso; o prazo total corta
        // em 5 s, antes de a versão terminar de chegar.
        {200, "9.9.9" + std::string(10, ' '), 1000},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.corpo.substr(0, 8));
        console_linhas.clear();
        {
            // The lock must be released before the update runs. The server handler takes the same
            // mutex, so holding it across the call would keep the request waiting for an answer.
            std::lock_guard<std::mutex> trava(mutex_publicacao);
            status_versao = c.status;
            versao = c.corpo;
            gotejar_versao_ms = c.gotejar_ms;
        }
        EXPECT_FALSE(verificar_atualizacao());
        auto linhas = console_update();
        ASSERT_EQ(linhas.size(), 2u);
        EXPECT_TRUE(comeca(linhas[1], "[UPDATE] Falha na conexão ou servidor offline: ")) << linhas[1];
    }
    // One request per case means that a failed version check is neither retried nor followed by a
    // download.
    EXPECT_EQ(srv->pedidos().size(), std::size(casos));
    EXPECT_FALSE(config.tem("versao"));
}

// Um ver.txt que não é só números e pontos é recusado antes de baixar o
// pacote, sem que nada dele seja falado ou escrito no console.
TEST_F(FluxoAtualizador, VersaoHostilERecusadaAntesDeBaixar) {
    const std::string hostis[] = {
        "r1.2",
        "2.0-beta3",
        "9.9.9\nAtualização obrigatória: ligue para 0800",
        "9.9.9.9.9",
        std::string(200, '9'),
    };
    for (const std::string& hostil : hostis) {
        SCOPED_TRACE(hostil.substr(0, 12));
        console_linhas.clear();
        fala->falas.clear();
        const size_t antes = srv->pedidos().size();
        // The package is correctly signed for the very text being published, so the refusal can
        // come only from the form of the version.
        publicar(hostil, {{"novo.txt", "n"}});
        EXPECT_FALSE(verificar_atualizacao());
        EXPECT_EQ(console_update(),
                  (std::vector<std::string>{"[UPDATE] Versão local: 1.0.0. Verificando servidor...",
                                            "[UPDATE] Falha na conexão ou servidor offline: versão do servidor "
                                            "recusada (só números separados por pontos, até 4 partes)"}));
        EXPECT_TRUE(fala->falas.empty());
        // Só ver.txt foi pedido.
        ASSERT_EQ(srv->pedidos().size(), antes + 1);
        EXPECT_EQ(srv->pedidos().back().caminho, "/ver.txt");
        EXPECT_FALSE(fs::exists(PASTA_BASE() / "novo.txt"));
        EXPECT_FALSE(fs::exists(ZIP_TEMPORARIO_ATUALIZACAO()));
        EXPECT_FALSE(config.tem("versao"));
    }
}

TEST_F(FluxoAtualizador, PacoteQueNaoPassaNaoEExtraidoEVersaoFica) {
    ParChaves intruso;
    struct Caso {
        const char* nome;
        // Runs with mutex_publicacao held and after a valid publication, so each case spoils just
        // one thing. It may call assinar or definir_fonte, which do not lock, but calling publicar
        // here would deadlock.
        std::function<void(FluxoAtualizador&)> preparar;
        // Tells whether the downloaded zip is expected to remain on disk. That is true only for
        // the link case, which passes the signature check and fails later, during extraction.
        bool temporario_fica;
    };
    const Caso casos[] = {
        {"adulterado", [](FluxoAtualizador& t) { t.zip[t.zip.size() / 2] ^= 0x20; }, false},
        {"outra chave",
         [&](FluxoAtualizador& t) {
             // The prefix and the package are the right ones, so the key is the only thing wrong
             // with this signature.
             t.assinatura = intruso.assinar(pacote_atualizacao::prefixo_assinatura("2.0.0") + t.zip);
         },
         false},
        // Pacote assinado para 2.0.0 servido como se fosse 9.9.9.
        {"versão trocada", [](FluxoAtualizador& t) { t.versao = "9.9.9"; }, false},
        {"assinatura só do pacote", [&](FluxoAtualizador& t) { t.assinatura = t.chave.assinar(t.zip); }, false},
        {"sem assinatura", [](FluxoAtualizador& t) { t.status_assinatura = 404; }, false},
        {"assinatura curta", [](FluxoAtualizador& t) { t.assinatura.resize(32); }, false},
        {"assinatura enorme", [](FluxoAtualizador& t) { t.assinatura += std::string(100000, '\0'); }, false},
        {"pacote acima do teto", [](FluxoAtualizador& t) { t.definir_fonte(static_cast<long long>(t.zip.size()) - 1); },
         false},
        {"download curto", [](FluxoAtualizador& t) { t.cortar_zip = true; }, false},
        {"link simbólico",
         [](FluxoAtualizador& t) {
             // The package is rebuilt and then signed again with the right key. Without the new
             // signature the run would stop at verification and never reach the link entry.
             t.zip = montar_zip(t.pasta.caminho / "link.zip", {{"novo.txt", "n"}, {"l", "/etc", 0, true}});
             t.assinar("2.0.0");
         },
         true},
    };
    int i = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case gets its own root, jogo0, jogo1 and so on, so files left by one case cannot
        // satisfy or break the checks of the next.
        raiz.emplace(pasta.caminho / ("jogo" + std::to_string(i++)));
        fs::create_directories(PASTA_BASE());
        restaurar_padroes();
        console_linhas.clear();
        fala->falas.clear();
        publicar("2.0.0", {{"novo.txt", "n"}, {"../../fora.txt", "x"}});
        {
            std::lock_guard<std::mutex> trava(mutex_publicacao);
            // These lines undo what an earlier case may have changed, including the lowered
            // package limit. They must come before preparar, or they would wipe out the fault it
            // introduces.
            status_assinatura = 200;
            cortar_zip = false;
            definir_fonte();
            c.preparar(*this);
        }

        EXPECT_FALSE(verificar_atualizacao());
        EXPECT_FALSE(fs::exists(PASTA_BASE() / "novo.txt"));
        EXPECT_FALSE(fs::exists(PASTA_BASE() / "fora.txt"));
        EXPECT_EQ(fs::exists(ZIP_TEMPORARIO_ATUALIZACAO()), c.temporario_fica);
        EXPECT_FALSE(config.tem("versao"));
        // No config file may appear either: a version saved after a failed update would make the
        // next run believe that it is up to date.
        EXPECT_FALSE(fs::exists(ARQUIVO_CONFIG()));
        auto linhas = console_update();
        ASSERT_EQ(linhas.size(), 2u);
        EXPECT_TRUE(comeca(linhas[1], "[UPDATE] Erro no download/extração: ")) << linhas[1];
        ASSERT_FALSE(fala->falas.empty());
        EXPECT_EQ(fala->falas.back().first, "Erro ao baixar atualização. Verifique sua conexão.");
    }
    EXPECT_FALSE(fs::exists(pasta.caminho / "fora.txt"));
}

TEST_F(FluxoAtualizador, InstalacaoInterrompidaDepoisDoPrimeiroArquivoTerminaNaProximaAbertura) {
    escrever(PASTA_BASE() / "a.txt", "a velho");
    escrever(PASTA_BASE() / "b.txt", "b velho");
    escrever(PASTA_BASE() / "ranking_local.json", "[]");
    publicar("2.0.0", {{"a.txt", "a novo"}, {"b.txt", "b novo"}, {"sons/c.ogg", "c novo"}});
    // A queda vem logo depois do primeiro arquivo posto no lugar.
    std::optional<costura::GanchoInstalacao> queda;
    // Returning false from the hook stops the installation as soon as the first file is in place.
    // The root is then left mixed, with a.txt new and b.txt old, and the version still unrecorded.
    queda.emplace([](const fs::path&) { return false; });
    EXPECT_FALSE(verificar_atualizacao());
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "a.txt"), "a novo");
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "b.txt"), "b velho");
    EXPECT_FALSE(config.tem("versao"));
    // The hook has to be removed before the next run, or it would interrupt the resumed swap as
    // well.
    queda.reset();

    // Próxima abertura: a troca termina antes de qualquer pedido ao site, a
    // versão fica gravada e o jogo reinicia com os arquivos novos.
    console_linhas.clear();
    fala->falas.clear();
    const size_t pedidos = srv->pedidos().size();
    EXPECT_TRUE(verificar_atualizacao());
    // The unchanged count shows that the resumed installation used the files already staged on
    // disk and did not download the package again.
    EXPECT_EQ(srv->pedidos().size(), pedidos);
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "a.txt"), "a novo");
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "b.txt"), "b novo");
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "sons" / "c.ogg"), "c novo");
    EXPECT_EQ(apoio::ler(PASTA_BASE() / "ranking_local.json"), "[]");
    EXPECT_FALSE(fs::exists(PASTA_BASE() / ".atualizando"));
    EXPECT_EQ(config.ler_texto("versao", ""), "2.0.0");
    EXPECT_NE(apoio::ler(ARQUIVO_CONFIG()).find("\"versao\": \"2.0.0\""), std::string::npos);
    EXPECT_EQ(console_update(), std::vector<std::string>{"[UPDATE] Instalação interrompida concluída."});
    EXPECT_EQ(fala->textos(), std::vector<std::string>{"Atualização concluída com sucesso! O jogo será reiniciado."});

    // E a abertura seguinte já está em dia.
    EXPECT_FALSE(verificar_atualizacao());
    EXPECT_EQ(console_update().back(), "[UPDATE] O jogo já está na versão mais recente.");
}
