#include "site/publicar.h"

#include "core/arquivos.h"
#include "core/pacote_atualizacao.h"
#include "core/versao.h"
#include "site/chaves_no_pacote.h"

#include <sodium.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct DescartaZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Apaga a semente e a chave secreta da memória ao sair do escopo.
template <typename T>
struct Apagar {
    T& dados;
    ~Apagar() { sodium_memzero(dados.data(), dados.size()); }
};

std::string em_hex(const unsigned char* dados, std::size_t n) {
    std::string hex(n * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), dados, n);
    hex.resize(n * 2);
    return hex;
}

[[nodiscard]] std::string iniciar_sodium() {
    if (sodium_init() < 0) return "não foi possível iniciar a libsodium";
    return {};
}

// Preenche a semente de quem chama (que a apaga depois). Devolve o erro, ou
// vazio. Uma semente que o grupo ou os outros podem ler já não é segredo de
// ninguém: é recusada antes de ser lida.
[[nodiscard]] std::string ler_semente(const fs::path& caminho, Semente& semente) {
    DescritorArquivo arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!arquivo || ::fstat(arquivo.get(), &info) != 0) {
        return "não foi possível ler a chave secreta " + caminho.string();
    }
    if ((info.st_mode & 077) != 0) {
        std::string modo(4, '0');
        for (auto [i, m] = std::pair{3, info.st_mode & 07777}; i >= 0; --i, m >>= 3) modo[i] = static_cast<char>('0' + (m & 7));
        return "a chave secreta " + caminho.string() + " pode ser lida por outros usuários (modo " + modo +
               "); deixe-a só com o dono: chmod 600";
    }
    std::array<char, 256> bruto{};
    Apagar<std::array<char, 256>> apagar{bruto};
    std::size_t n = 0;
    for (ssize_t lidos; n < bruto.size() && (lidos = ::read(arquivo.get(), bruto.data() + n, bruto.size() - n)) != 0;) {
        if (lidos < 0) {
            if (errno == EINTR) continue;
            return "não foi possível ler a chave secreta " + caminho.string();
        }
        n += static_cast<std::size_t>(lidos);
    }
    // Só espaços em volta são tolerados; o conteúdo nunca aparece nas mensagens.
    std::size_t ini = 0;
    while (ini < n && std::isspace(static_cast<unsigned char>(bruto[ini]))) ++ini;
    std::size_t fim = n;
    while (fim > ini && std::isspace(static_cast<unsigned char>(bruto[fim - 1]))) --fim;
    std::size_t lidos = 0;
    const char* final_hex = nullptr;
    if (fim - ini != crypto_sign_SEEDBYTES * 2 ||
        sodium_hex2bin(semente.data(), semente.size(), bruto.data() + ini, fim - ini, nullptr, &lidos, &final_hex) != 0 ||
        lidos != semente.size()) {
        return "a chave secreta " + caminho.string() + " não tem 64 dígitos hexadecimais";
    }
    return {};
}

// Grava num temporário da mesma pasta e troca pelo nome final: quem baixa no
// meio de uma publicação recebe o arquivo antigo inteiro ou o novo inteiro.
[[nodiscard]] std::string gravar_trocando(const fs::path& destino, const std::string& conteudo) {
    std::string erro = gravar_atomico(destino, conteudo);
    return erro.empty() ? erro : "não foi possível gravar " + erro;
}

bool dentro_de(const fs::path& caminho, const fs::path& pasta) {
    auto [fim_pasta, fim_caminho] = std::mismatch(pasta.begin(), pasta.end(), caminho.begin(), caminho.end());
    return fim_pasta == pasta.end();
}

// O que vai no pacote é uma lista fixa, a forma da pasta do jogo: o
// executável, as bibliotecas e o manual do jogador na raiz, e as pastas
// library/ e sons/ inteiras.
// Todo o resto da origem (.git, chaves, anotações, cópias) fica de fora.
bool executavel_do_jogo(const std::string& nome) { return nome == "brejaval" || nome == "brejaval.exe"; }

bool termina_com(std::string nome, std::string_view fim) {
    for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return nome.size() >= fim.size() && nome.compare(nome.size() - fim.size(), fim.size(), fim) == 0;
}

bool do_pacote_na_raiz(const std::string& nome) {
    return executavel_do_jogo(nome) || termina_com(nome, ".dll") || nome == "manual.html";
}

bool pasta_do_pacote(const std::string& nome) { return nome == "library" || nome == "sons"; }

// Arquivos comuns da lista, com o caminho relativo em barras normais, em
// ordem. Links simbólicos ficam de fora, os arquivos do jogador também, e a
// pasta de saída quando ela está dentro da origem. `fora` recebe os nomes da
// raiz que não são do pacote.
using ListaArquivos = std::vector<std::pair<std::string, fs::path>>;

Resultado<ListaArquivos> listar_arquivos(const fs::path& origem, const fs::path& saida, std::vector<std::string>& fora,
                                         std::vector<std::string>& ocultos) {
    ListaArquivos lista;
    std::error_code ec;
    fs::recursive_directory_iterator it(origem, ec), fim;
    for (; !ec && it != fim; it.increment(ec)) {
        const fs::path& p = it->path();
        auto estado = it->symlink_status(ec);
        if (ec) break;
        if (it.depth() == 0) {
            const std::string nome = p.filename().string();
            const bool entra = fs::is_directory(estado) ? pasta_do_pacote(nome) : do_pacote_na_raiz(nome);
            if (!entra) {
                fora.push_back(nome);
                if (fs::is_directory(estado)) it.disable_recursion_pending();
                continue;
            }
        }
        if (dentro_de(p, saida)) {
            if (fs::is_directory(estado)) it.disable_recursion_pending();
            continue;
        }
        // Oculto em qualquer nível (.git, .env, .ssh, .aws): configuração de
        // ferramenta ou segredo, nunca arquivo do jogo.
        if (p.filename().string().rfind('.', 0) == 0) {
            ocultos.push_back(p.lexically_relative(origem).generic_string());
            if (fs::is_directory(estado)) it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(estado)) continue;
        std::string relativo = p.lexically_relative(origem).generic_string();
        // O que o jogador gerou jogando (configuração, ranking, logs) não é do pacote.
        if (pacote_atualizacao::arquivo_do_jogador(relativo)) continue;
        lista.emplace_back(std::move(relativo), p);
    }
    if (ec) return Erro{"não foi possível percorrer " + origem.string() + ": " + ec.message()};
    std::sort(lista.begin(), lista.end());
    std::sort(fora.begin(), fora.end());
    std::sort(ocultos.begin(), ocultos.end());
    return lista;
}

[[nodiscard]] std::string montar_zip(const fs::path& destino, const ListaArquivos& lista) {
    int codigo = 0;
    std::unique_ptr<zip_t, DescartaZip> zip(zip_open(destino.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo));
    if (!zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, codigo);
        std::string erro = "não foi possível criar " + destino.string() + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return erro;
    }
    for (const auto& [nome, caminho] : lista) {
        zip_source_t* fonte = zip_source_file(zip.get(), caminho.c_str(), 0, 0);
        if (!fonte) return "não foi possível ler " + caminho.string() + ": " + zip_strerror(zip.get());
        if (zip_file_add(zip.get(), nome.c_str(), fonte, ZIP_FL_ENC_UTF_8) < 0) {
            // A fonte só passa a ser do pacote quando a inclusão dá certo.
            zip_source_free(fonte);
            return "não foi possível incluir " + nome + ": " + zip_strerror(zip.get());
        }
    }
    if (zip_close(zip.get()) != 0) {
        return "não foi possível gravar " + destino.string() + ": " + zip_strerror(zip.get());
    }
    zip.release();  // zip_close já liberou
    return {};
}

}  // namespace

Resultado<std::string> gerar_chaves(const fs::path& segredo) {
    if (std::string erro = iniciar_sodium(); !erro.empty()) return Erro{erro};
    Semente semente{};
    Apagar<Semente> apagar_semente{semente};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secreta{};
    Apagar<decltype(secreta)> apagar_secreta{secreta};
    randombytes_buf(semente.data(), semente.size());
    crypto_sign_seed_keypair(publica.data(), secreta.data(), semente.data());

    // O_EXCL: gerar de novo por engano não pode destruir a chave em uso.
    DescritorArquivo descritor(::open(segredo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!descritor) {
        return Erro{errno == EEXIST ? segredo.string() + " já existe; não sobrescrevo uma chave secreta"
                                    : "não foi possível criar " + segredo.string() + ": " + std::strerror(errno)};
    }
    ArquivoC f(::fdopen(descritor.get(), "w"));
    if (!f) {
        ::unlink(segredo.c_str());
        return Erro{"não foi possível abrir " + segredo.string()};
    }
    // Agora quem fecha é o FILE.
    const int fd = descritor.release();
    std::string hex = em_hex(semente.data(), semente.size()) + "\n";
    std::string erro = ::fchmod(fd, 0600) == 0 && std::fwrite(hex.data(), 1, hex.size(), f.get()) == hex.size()
                           ? sincronizar(f.get())
                           : std::strerror(errno);
    sodium_memzero(hex.data(), hex.size());
    if (!erro.empty()) {
        erro = "não foi possível gravar " + segredo.string() + ": " + erro;
        f.reset();
        ::unlink(segredo.c_str());
        return Erro{erro};
    }
    return em_hex(publica.data(), publica.size());
}

Resultado<ResumoPublicacao> publicar(const fs::path& segredo, const fs::path& origem_dada, const std::string& versao,
                                     const fs::path& saida_dada) {
    // A mesma regra com que o jogo lê ver.txt: o que se publica, ele aceita.
    if (!versao::valida(versao))
        return Erro{"versão \"" + versao + "\" recusada (só números separados por pontos, até " +
                    std::to_string(versao::MAX_PARTES) + " partes)"};
    if (std::string erro = iniciar_sodium(); !erro.empty()) return Erro{erro};
    std::error_code ec;
    if (!fs::is_directory(origem_dada, ec)) return Erro{origem_dada.string() + " não é uma pasta"};
    fs::path origem = fs::canonical(origem_dada, ec);
    if (ec) return Erro{"não foi possível abrir " + origem_dada.string() + ": " + ec.message()};
    fs::path chave = fs::weakly_canonical(segredo, ec);
    if (!ec && dentro_de(chave, origem)) {
        return Erro{"a chave secreta está dentro da pasta de origem e iria no pacote; guarde-a fora"};
    }
    fs::create_directories(saida_dada, ec);
    fs::path saida = fs::canonical(saida_dada, ec);
    if (ec) return Erro{"não foi possível criar a pasta " + saida_dada.string() + ": " + ec.message()};

    Semente semente{};
    Apagar<Semente> apagar_semente{semente};
    if (std::string erro = ler_semente(segredo, semente); !erro.empty()) return Erro{erro};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secreta{};
    Apagar<decltype(secreta)> apagar_secreta{secreta};
    crypto_sign_seed_keypair(publica.data(), secreta.data(), semente.data());

    ResumoPublicacao resumo;
    Resultado<ListaArquivos> lista = listar_arquivos(origem, saida, resumo.fora, resumo.ocultos);
    if (!lista) return Erro{lista.erro};
    if (std::none_of(lista->begin(), lista->end(), [](const auto& a) { return executavel_do_jogo(a.first); })) {
        return Erro{origem.string() + " não é a pasta de um jogo compilado: falta o executável brejaval (ou brejaval.exe)"};
    }
    for (const auto& [nome, caminho] : *lista) {
        if (std::string motivo = parece_chave(caminho, nome, semente); !motivo.empty()) {
            return Erro{"o arquivo " + nome + " " + motivo + " e não vai num pacote público; tire-o da origem"};
        }
    }

    fs::path zip_temporario = saida / "brejaval.zip.montando";
    if (std::string erro = montar_zip(zip_temporario, *lista); !erro.empty()) {
        fs::remove(zip_temporario, ec);
        return Erro{erro};
    }
    // A assinatura cobre a versão e o pacote juntos: o jogo só aceita este
    // pacote quando ver.txt anuncia esta mesma versão.
    const std::string prefixo = pacote_atualizacao::prefixo_assinatura(versao);
    Resultado<std::string> mensagem = ler_arquivo(zip_temporario);
    std::array<unsigned char, crypto_sign_BYTES> assinatura{};
    std::string erro;
    if (!mensagem) {
        erro = "não foi possível ler " + mensagem.erro;
    } else {
        mensagem->insert(0, prefixo);
        const auto* bytes = reinterpret_cast<const unsigned char*>(mensagem->data());
        if (crypto_sign_detached(assinatura.data(), nullptr, bytes, mensagem->size(), secreta.data()) != 0 ||
            crypto_sign_verify_detached(assinatura.data(), bytes, mensagem->size(), publica.data()) != 0) {
            erro = "falha ao assinar o pacote";
        }
    }
    if (!erro.empty()) {
        fs::remove(zip_temporario, ec);
        return Erro{erro};
    }

    // Pacote e assinatura primeiro; ver.txt por último, para que o jogo só
    // veja a versão nova quando o pacote dela já está no lugar.
    fs::rename(zip_temporario, saida / "brejaval.zip", ec);
    if (ec) {
        erro = "não foi possível gravar brejaval.zip: " + ec.message();
        fs::remove(zip_temporario, ec);
        return Erro{erro};
    }
    erro = gravar_trocando(saida / "brejaval.zip.sig", std::string(assinatura.begin(), assinatura.end()));
    if (!erro.empty()) return Erro{erro};
    erro = gravar_trocando(saida / "ver.txt", versao);
    if (!erro.empty()) return Erro{erro};
    resumo.arquivos = lista->size();
    resumo.bytes_pacote = mensagem->size() - prefixo.size();
    resumo.chave_publica_hex = em_hex(publica.data(), publica.size());
    return resumo;
}
