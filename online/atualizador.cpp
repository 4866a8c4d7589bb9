#include "online/atualizador.h"

#include "core/arquivos.h"
#include "core/config.h"
#include "core/console.h"
#include "core/fala.h"
#include "core/texto.h"
#include "online/atualizador_costura.h"
#include "online/http.h"

#include <sodium.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace atualizador {
namespace {

std::optional<FonteAtualizacao> g_fonte_teste;

FonteAtualizacao fonte() {
    if (g_fonte_teste) return *g_fonte_teste;
    return {VERSION_URL, ZIP_URL, ZIP_SIG_URL, UPDATE_PUBKEY_HEX};
}

struct FechaZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FechaEntradaZip {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, FechaZip>;
using EntradaZipPtr = std::unique_ptr<zip_file_t, FechaEntradaZip>;
using ArquivoPtr = std::unique_ptr<std::FILE, FechaArquivo>;

struct ErroZip {
    zip_error_t e;
    ErroZip() { zip_error_init(&e); }
    ~ErroZip() { zip_error_fini(&e); }
    ErroZip(const ErroZip&) = delete;
    ErroZip& operator=(const ErroZip&) = delete;
};

struct Falha : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string sufixo_aleatorio() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::to_string(rng() % 1000000000ULL);
}

bool entrada_e_link(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return false;
    if (sistema != ZIP_OPSYS_UNIX) return false;
    return ((atributos >> 16) & 0170000u) == 0120000u;
}

// Permissões Unix da entrada (0 quando o pacote não as traz).
unsigned modo_unix(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return 0;
    if (sistema != ZIP_OPSYS_UNIX) return 0;
    return (atributos >> 16) & 0777u;
}

// Troca `destino` pelo arquivo novo. No Windows um executável em uso não
// pode ser sobrescrito, mas pode ser renomeado: tira-se o velho do caminho.
void trocar_arquivo(const fs::path& novo, const fs::path& destino) {
    std::error_code ec;
    fs::rename(novo, destino, ec);
    if (!ec) return;
    fs::path antigo = destino;
    antigo += ".antigo";
    std::error_code ec2;
    fs::remove(antigo, ec2);
    if (fs::exists(destino, ec2) && !fs::is_directory(destino, ec2)) {
        fs::rename(destino, antigo, ec2);
        if (!ec2) {
            fs::rename(novo, destino, ec2);
            if (!ec2) return;
            fs::rename(antigo, destino, ec2);
        }
    }
    throw Falha(destino.string() + ": " + ec.message());
}

void extrair_arquivo(zip_t* z, zip_uint64_t i, const fs::path& destino) {
    EntradaZipPtr entrada(zip_fopen_index(z, i, 0));
    if (!entrada) throw Falha(destino.string() + ": " + zip_strerror(z));
    fs::path novo = destino;
    novo += ".novo" + sufixo_aleatorio();
    ArquivoPtr f(std::fopen(novo.string().c_str(), "wb"));
    if (!f) throw Falha(novo.string() + ": " + std::strerror(errno));
    auto desistir = [&](const std::string& erro) {
        f.reset();
        std::error_code ec;
        fs::remove(novo, ec);
        throw Falha(erro);
    };
    std::vector<char> bloco(1 << 16);
    for (;;) {
        zip_int64_t n = zip_fread(entrada.get(), bloco.data(), bloco.size());
        if (n < 0) desistir(destino.string() + ": " + zip_file_strerror(entrada.get()));
        if (n == 0) break;
        if (std::fwrite(bloco.data(), 1, static_cast<size_t>(n), f.get()) != static_cast<size_t>(n))
            desistir(novo.string() + ": " + std::strerror(errno));
    }
    if (std::fclose(f.release()) != 0) {
        std::error_code ec;
        fs::remove(novo, ec);
        throw Falha(novo.string() + ": " + std::strerror(errno));
    }
    // O executável novo precisa do bit de execução; sem modo no pacote,
    // herda o do arquivo que substitui.
    std::error_code ec;
    unsigned modo = modo_unix(z, i);
    if (modo) {
        fs::permissions(novo, static_cast<fs::perms>(modo), ec);
    } else if (fs::exists(destino, ec)) {
        fs::permissions(novo, fs::status(destino, ec).permissions(), ec);
    }
    try {
        trocar_arquivo(novo, destino);
    } catch (...) {
        fs::remove(novo, ec);
        throw;
    }
}

bool hex_para_bytes(const std::string& hex, std::vector<unsigned char>& saida) {
    size_t lidos = 0;
    const char* fim = nullptr;
    if (sodium_hex2bin(saida.data(), saida.size(), hex.data(), hex.size(), nullptr, &lidos, &fim) != 0) return false;
    return lidos == saida.size() && fim == hex.data() + hex.size();
}

}  // namespace

Versao _normalizar_versao(const std::string& valor) {
    std::string texto = aparar(valor);
    for (char& c : texto) {
        if (c == '-') c = '.';
    }
    std::vector<uint64_t> numeros;
    size_t ini = 0;
    for (;;) {
        size_t fim = texto.find('.', ini);
        std::string_view peca(texto.data() + ini, (fim == std::string::npos ? texto.size() : fim) - ini);
        // Peça só de dígitos vale o número; as outras valem seus dígitos juntos.
        uint64_t n = 0;
        for (char c : peca) {
            if (c < '0' || c > '9') continue;
            uint64_t d = static_cast<uint64_t>(c - '0');
            constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
            n = n > (MAX - d) / 10 ? MAX : n * 10 + d;
        }
        numeros.push_back(n);
        if (fim == std::string::npos) break;
        ini = fim + 1;
    }
    numeros.resize(3, 0);
    return {numeros[0], numeros[1], numeros[2]};
}

std::string verificar_assinatura(std::string_view dados, std::string_view assinatura, const std::string& chave_hex) {
    if (sodium_init() < 0) return "não foi possível iniciar a libsodium";
    std::vector<unsigned char> chave(crypto_sign_PUBLICKEYBYTES);
    if (chave_hex.size() != 2 * crypto_sign_PUBLICKEYBYTES || !hex_para_bytes(chave_hex, chave))
        return "chave pública de atualização inválida";
    if (assinatura.size() != crypto_sign_BYTES)
        return "assinatura com " + std::to_string(assinatura.size()) + " bytes (esperados " +
               std::to_string(crypto_sign_BYTES) + ")";
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(assinatura.data()),
                                    reinterpret_cast<const unsigned char*>(dados.data()), dados.size(),
                                    chave.data()) != 0)
        return "assinatura do pacote não confere";
    return {};
}

fs::path caminho_seguro_entrada(const std::string& nome) {
    std::string texto = nome;
    for (char& c : texto) {
        if (c == '\\') c = '/';
    }
    if (texto.size() >= 2 && std::isalpha(static_cast<unsigned char>(texto[0])) && texto[1] == ':') texto.erase(0, 2);
    fs::path rel;
    size_t ini = 0;
    while (ini <= texto.size()) {
        size_t fim = texto.find('/', ini);
        if (fim == std::string::npos) fim = texto.size();
        std::string parte = texto.substr(ini, fim - ini);
        if (!parte.empty() && parte != "." && parte != "..") rel /= fs::path(std::u8string(parte.begin(), parte.end()));
        ini = fim + 1;
    }
    return rel;
}

std::string extrair_zip(std::string_view zip, const fs::path& raiz) {
    try {
        ErroZip erro;
        zip_source_t* fonte_zip = zip_source_buffer_create(zip.data(), zip.size(), 0, &erro.e);
        if (!fonte_zip) return zip_error_strerror(&erro.e);
        ZipPtr z(zip_open_from_source(fonte_zip, ZIP_RDONLY | ZIP_CHECKCONS, &erro.e));
        if (!z) {
            zip_source_free(fonte_zip);
            return zip_error_strerror(&erro.e);
        }
        zip_int64_t total = zip_get_num_entries(z.get(), 0);
        // Primeiro confere tudo: um pacote recusado não grava nada.
        for (zip_int64_t i = 0; i < total; ++i) {
            const char* nome = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            if (!nome) return zip_strerror(z.get());
            if (entrada_e_link(z.get(), static_cast<zip_uint64_t>(i)))
                return std::string("entrada de link simbólico recusada: ") + nome;
        }
        for (zip_int64_t i = 0; i < total; ++i) {
            std::string nome = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            fs::path rel = caminho_seguro_entrada(nome);
            if (rel.empty()) continue;
            fs::path destino = raiz / rel;
            bool pasta = !nome.empty() && (nome.back() == '/' || nome.back() == '\\');
            fs::create_directories(pasta ? destino : destino.parent_path());
            if (!pasta) extrair_arquivo(z.get(), static_cast<zip_uint64_t>(i), destino);
        }
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}


}  // namespace atualizador

using namespace atualizador;

bool baixar_e_extrair() {
    const FonteAtualizacao origem = fonte();
    const fs::path temp = TEMP_UPDATE_ZIP();
    try {
        OpcoesHttp opcoes;
        opcoes.timeout_conexao_s = 15;
        opcoes.timeout_leitura_s = 30;
        opcoes.timeout_total_s = 30 * 60;
        auto descartar = [&](const std::string& erro) {
            // Pacote incompleto ou não autêntico nunca fica para ser extraído.
            std::error_code ec;
            fs::remove(temp, ec);
            throw Falha(erro);
        };
        RespostaHttp r = http_get_arquivo(origem.zip_url, temp, opcoes);
        if (!r.ok) descartar(r.erro);
        if (r.status >= 400) descartar("HTTP " + std::to_string(r.status) + " em " + origem.zip_url);

        std::string erro;
        std::optional<std::string> pacote = ler_arquivo(temp, &erro);
        if (!pacote) descartar(erro);

        RespostaHttp assinatura = http_get(origem.assinatura_url, opcoes);
        if (!assinatura.ok) descartar("assinatura: " + assinatura.erro);
        if (assinatura.status >= 400)
            descartar("HTTP " + std::to_string(assinatura.status) + " em " + origem.assinatura_url);
        erro = verificar_assinatura(*pacote, assinatura.corpo, origem.chave_publica_hex);
        if (!erro.empty()) descartar(erro);

        // Extrai os mesmos bytes que foram conferidos.
        erro = extrair_zip(*pacote, BASE_DIR());
        if (!erro.empty()) throw Falha(erro);

        std::error_code ec;
        fs::remove(temp, ec);
        if (ec) throw Falha(temp.string() + ": " + ec.message());
        return true;
    } catch (const std::exception& e) {
        console(std::string("[UPDATE] Erro no download/extração: ") + e.what());
        falar("Erro ao baixar atualização. Verifique sua conexão.");
        return false;
    }
}

bool verificar_atualizacao() {
    ordered_json valor = config.ler("versao", VERSAO_PADRAO);
    const std::string versao_local = aparar(valor.is_string() ? valor.get<std::string>() : valor.dump());
    console("[UPDATE] Versão local: " + versao_local + ". Verificando servidor...");
    try {
        OpcoesHttp opcoes;
        opcoes.timeout_conexao_s = 5;
        opcoes.timeout_leitura_s = 5;
        RespostaHttp r = http_get(fonte().versao_url, opcoes);
        if (!r.ok) throw Falha(r.erro);
        if (r.status >= 400) throw Falha("HTTP " + std::to_string(r.status));
        if (!utf8_valido(r.corpo)) throw Falha("a versão do servidor não é texto UTF-8");
        const std::string versao_remota = aparar(r.corpo);

        if (_normalizar_versao(versao_remota) > _normalizar_versao(versao_local)) {
            falar("Nova versão " + versao_remota + " detectada. A sua é a " + versao_local + ".");
            falar("Iniciando download do pacote Brejaval ponto zip. Aguarde.");
            if (!baixar_e_extrair()) return false;
            config.definir("versao", versao_remota);
            salvar();
            falar("Atualização concluída com sucesso! O jogo será reiniciado.");
            return true;
        }
        console("[UPDATE] O jogo já está na versão mais recente.");
        return false;
    } catch (const std::exception& e) {
        console(std::string("[UPDATE] Falha na conexão ou servidor offline: ") + e.what());
        return false;
    }
}

costura::FonteAtualizacao::FonteAtualizacao(std::optional<atualizador::FonteAtualizacao> fonte)
    : troca(atualizador::g_fonte_teste, std::move(fonte)) {}
