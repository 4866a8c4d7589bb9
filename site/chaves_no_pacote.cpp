#include "site/chaves_no_pacote.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string em_hex(const unsigned char* dados, std::size_t n) {
    std::string hex(n * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), dados, n);
    hex.resize(n * 2);
    return hex;
}

bool termina_com(std::string nome, std::string_view fim) {
    for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return nome.size() >= fim.size() && nome.compare(nome.size() - fim.size(), fim.size(), fim) == 0;
}

// Nome de arquivo de chave ou de certificado: nenhum deles é do jogo.
bool nome_de_chave(const std::string& nome) {
    for (std::string_view fim : {".key", ".pem", ".seed", ".p12", ".pfx"}) {
        if (termina_com(nome, fim)) return true;
    }
    std::string minusculo = nome;
    for (char& c : minusculo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view inicio : {"id_rsa", "id_ecdsa", "id_ed25519", "id_dsa"}) {
        if (minusculo.rfind(inicio, 0) == 0) return true;
    }
    return false;
}

// true quando o texto todo, sem os espaços em volta, é hexadecimal do
// tamanho de uma semente (32 bytes) ou de uma chave secreta Ed25519 (64).
bool so_hex_de_chave(std::string_view texto) {
    while (!texto.empty() && std::isspace(static_cast<unsigned char>(texto.front()))) texto.remove_prefix(1);
    while (!texto.empty() && std::isspace(static_cast<unsigned char>(texto.back()))) texto.remove_suffix(1);
    if (texto.size() != 64 && texto.size() != 128) return false;
    return std::all_of(texto.begin(), texto.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Cabeçalho PEM de chave privada ("-----BEGIN PRIVATE KEY-----", "RSA
// PRIVATE KEY", "EC PRIVATE KEY", "OPENSSH PRIVATE KEY", "ENCRYPTED PRIVATE
// KEY", "PGP PRIVATE KEY BLOCK").
bool tem_cabecalho_de_chave(std::string_view texto) {
    constexpr std::string_view INICIO = "-----BEGIN ", FIM = "PRIVATE KEY";
    for (std::size_t i = texto.find(INICIO); i != std::string_view::npos; i = texto.find(INICIO, i + 1)) {
        std::string_view resto = texto.substr(i + INICIO.size(), 32 + FIM.size() + 11);
        std::size_t achado = resto.find(FIM);
        if (achado == std::string_view::npos || resto.substr(0, achado).find('\n') != std::string_view::npos) continue;
        std::string_view depois = resto.substr(achado + FIM.size());
        if (depois.rfind("-----", 0) == 0 || depois.rfind(" BLOCK-----", 0) == 0) return true;
    }
    return false;
}

// Marcas de chave privada que não são PEM: o arquivo da PuTTY, o conteúdo
// decodificado de uma chave OpenSSH e as chaves do gpg-agent.
bool tem_marca_de_chave(std::string_view texto) {
    for (std::string_view marca : {"PuTTY-User-Key-File-", "openssh-key-v1", "(11:private-key",
                                   "(21:protected-private-key", "(20:shadowed-private-key"}) {
        if (texto.find(marca) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

namespace {

// Cabeçalho de um elemento DER: a etiqueta, o tamanho e onde começa o
// conteúdo. false quando não cabe no texto.
bool ler_der(std::string_view der, std::size_t pos, unsigned char& etiqueta, std::size_t& tamanho, std::size_t& conteudo) {
    if (pos + 2 > der.size()) return false;
    etiqueta = static_cast<unsigned char>(der[pos]);
    auto primeiro = static_cast<unsigned char>(der[pos + 1]);
    conteudo = pos + 2;
    if (primeiro < 0x80) {
        tamanho = primeiro;
        return true;
    }
    const std::size_t bytes = primeiro & 0x7F;
    if (bytes == 0 || bytes > 4 || conteudo + bytes > der.size()) return false;
    tamanho = 0;
    for (std::size_t i = 0; i < bytes; ++i) tamanho = tamanho << 8 | static_cast<unsigned char>(der[conteudo + i]);
    conteudo += bytes;
    return true;
}

}  // namespace

// Uma chave privada em DER, como arquivo inteiro: uma SEQUENCE do tamanho
// exato do arquivo que começa pela versão (INTEGER 0, 1 ou 3) seguida do
// algoritmo (PKCS#8, PKCS#12), de um INTEGER (RSA e DSA do PKCS#1) ou de uma
// OCTET STRING (EC da SEC1); ou a forma cifrada do PKCS#8, com o algoritmo
// de cifra (PBES2 ou os do PKCS#12) logo no começo. Um certificado, que é
// público, começa por outra SEQUENCE e passa.
bool chave_der(std::string_view der) {
    unsigned char etiqueta = 0;
    std::size_t tamanho = 0, conteudo = 0;
    if (!ler_der(der, 0, etiqueta, tamanho, conteudo) || etiqueta != 0x30 || conteudo + tamanho != der.size()) {
        return false;
    }
    std::size_t dentro = 0, tamanho_dentro = 0;
    if (!ler_der(der, conteudo, etiqueta, tamanho_dentro, dentro)) return false;
    if (etiqueta == 0x02 && tamanho_dentro == 1 && dentro < der.size()) {
        const auto versao = static_cast<unsigned char>(der[dentro]);
        unsigned char seguinte = 0;
        std::size_t t = 0, c = 0;
        return (versao == 0 || versao == 1 || versao == 3) && ler_der(der, dentro + 1, seguinte, t, c) &&
               (seguinte == 0x30 || seguinte == 0x02 || seguinte == 0x04);
    }
    // EncryptedPrivateKeyInfo: SEQUENCE { SEQUENCE { OID da cifra, ... }, OCTET STRING }.
    constexpr std::string_view PBES2("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0d", 11);
    constexpr std::string_view PBE_PKCS12("\x06\x0a\x2a\x86\x48\x86\xf7\x0d\x01\x0c\x01", 11);
    if (etiqueta != 0x30) return false;
    std::string_view algoritmo = der.substr(dentro, PBES2.size());
    return algoritmo == PBES2 || algoritmo == PBE_PKCS12;
}

// Um pacote de chave secreta do OpenPGP (binário) no começo do arquivo: o
// cabeçalho com a etiqueta 5 (chave secreta) ou 7 (subchave secreta), na
// forma antiga ou na nova, a versão 4 ou 5 e o instante de criação.
bool chave_pgp(std::string_view dados) {
    if (dados.size() < 8) return false;
    const auto b = static_cast<unsigned char>(dados[0]);
    std::size_t versao = 0;
    if ((b & 0xC0) == 0x80) {  // forma antiga: etiqueta nos bits 2-5, tipo do tamanho nos bits 0-1
        const int etiqueta = (b >> 2) & 0x0F, tipo = b & 0x03;
        if ((etiqueta != 5 && etiqueta != 7) || tipo > 2) return false;
        versao = 1 + (tipo == 0 ? 1 : tipo == 1 ? 2 : 4);
    } else if ((b & 0xC0) == 0xC0) {  // forma nova
        const int etiqueta = b & 0x3F;
        if (etiqueta != 5 && etiqueta != 7) return false;
        const auto t = static_cast<unsigned char>(dados[1]);
        versao = t < 192 ? 2 : t < 224 ? 3 : t == 255 ? 6 : 0;
        if (versao == 0) return false;
    } else {
        return false;
    }
    if (versao + 6 > dados.size()) return false;
    const auto v = static_cast<unsigned char>(dados[versao]);
    // Depois do instante de criação, o algoritmo: RSA, Elgamal, DSA, ECDH, ECDSA, EdDSA...
    const auto algoritmo = static_cast<unsigned char>(dados[versao + 5]);
    return (v == 4 || v == 5) && (algoritmo <= 3 || (algoritmo >= 16 && algoritmo <= 22) || algoritmo == 25 ||
                                  algoritmo == 27);
}

namespace {

// As formas em texto da semente que o arquivo pode trazer, procuradas numa
// projeção do bloco: a de hexadecimal guarda só os dígitos hexadecimais (em
// minúsculas), e a de base64 só o alfabeto dela (com o do URL trocado pelo
// comum). Separadores (":", espaços, quebras de linha, "0x") somem, e o
// hexadecimal "aa:bb:cc", o de uma linha só e o quebrado em várias dão o
// mesmo texto. Uma coincidência ao acaso com 64 dígitos não acontece.
struct FormasDaSemente {
    std::string hex;
    std::vector<std::string> base64;  // os trechos que só dependem da semente, em cada alinhamento
};

std::string em_base64(const std::string& bytes) {
    std::string saida(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(saida.data(), saida.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    saida.resize(std::strlen(saida.c_str()));
    return saida;
}

FormasDaSemente formas_da_semente(const Semente& semente) {
    FormasDaSemente f;
    f.hex = em_hex(semente.data(), semente.size());
    // A semente pode estar em qualquer posição do que foi codificado (uma
    // chave PKCS#8 em PEM a traz no byte 16): os três alinhamentos. Fica só
    // o trecho de caracteres que caem inteiros dentro da semente.
    for (std::size_t desvio = 0; desvio < 3; ++desvio) {
        std::string bytes(desvio, '\0');
        bytes.append(reinterpret_cast<const char*>(semente.data()), semente.size());
        const std::string codificado = em_base64(bytes);
        const std::size_t primeiro = (desvio * 8 + 5) / 6;
        const std::size_t ultimo = (desvio * 8 + semente.size() * 8) / 6;  // exclusivo
        f.base64.push_back(codificado.substr(primeiro, ultimo - primeiro));
        sodium_memzero(bytes.data(), bytes.size());
    }
    return f;
}

void apagar_formas(FormasDaSemente& f) {
    sodium_memzero(f.hex.data(), f.hex.size());
    for (auto& b : f.base64) sodium_memzero(b.data(), b.size());
}

std::string projecao_hex(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c == '0' && i + 1 < texto.size() && (texto[i + 1] == 'x' || texto[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (std::isxdigit(c)) saida.push_back(static_cast<char>(std::tolower(c)));
    }
    return saida;
}

std::string projecao_base64(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (char c : texto) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') {
            saida.push_back(c);
        } else if (c == '-') {
            saida.push_back('+');
        } else if (c == '_') {
            saida.push_back('/');
        }
    }
    return saida;
}

}  // namespace

// Por que o arquivo parece uma chave, ou vazio. Lê o arquivo em blocos, com
// uma sobra entre eles para achar o que caiu na divisa. Procura a semente de
// assinatura (crua, em hexadecimal com ou sem separadores, ou em base64) em
// qualquer lugar, chaves privadas (PEM, OpenSSH, PuTTY, PGP, DER) e arquivos
// que são só uma semente ou chave em hexadecimal. Bytes crus de outra chave
// não dão para distinguir de dados e passam.
std::string parece_chave(const fs::path& caminho, const std::string& relativo, const Semente& semente) {
    if (nome_de_chave(caminho.filename().string())) return "tem nome de chave ou certificado";
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) return "não foi possível ler";
    const std::string_view semente_crua(reinterpret_cast<const char*>(semente.data()), semente.size());
    FormasDaSemente formas = formas_da_semente(semente);

    // A sobra cobre a semente em hexadecimal com separadores e quebras de
    // linha (uns 150 bytes) e em base64 quebrado em linhas.
    constexpr std::size_t BLOCO = 1 << 20, SOBRA = 512;
    std::string janela;
    std::uintmax_t total = 0;
    std::string motivo;
    while (motivo.empty() && entrada) {
        const std::size_t antes = janela.size();
        janela.resize(antes + BLOCO);
        entrada.read(janela.data() + antes, static_cast<std::streamsize>(BLOCO));
        const auto lidos = static_cast<std::size_t>(entrada.gcount());
        janela.resize(antes + lidos);
        const bool primeiro = total == 0;
        total += lidos;
        std::string hex = projecao_hex(janela);
        std::string base64 = projecao_base64(janela);
        const bool base64_achado = std::any_of(formas.base64.begin(), formas.base64.end(),
                                               [&](const std::string& b) { return base64.find(b) != std::string::npos; });
        if (janela.find(semente_crua) != std::string::npos || hex.find(formas.hex) != std::string::npos ||
            base64_achado) {
            motivo = "contém a chave secreta de assinatura";
        } else if (tem_cabecalho_de_chave(janela) || tem_marca_de_chave(janela)) {
            motivo = "contém uma chave privada";
        } else if (primeiro && (chave_pgp(janela) || (!entrada && chave_der(janela)))) {
            motivo = "é uma chave privada";
        } else if (total <= 256 && !entrada && so_hex_de_chave(janela)) {
            motivo = "é uma chave em hexadecimal";
        }
        sodium_memzero(hex.data(), hex.size());
        sodium_memzero(base64.data(), base64.size());
        if (janela.size() > SOBRA) {
            sodium_memzero(janela.data(), janela.size() - SOBRA);
            janela.erase(0, janela.size() - SOBRA);
        }
    }
    sodium_memzero(janela.data(), janela.size());
    apagar_formas(formas);
    if (motivo.empty() && entrada.bad()) return "erro ao ler " + relativo;
    return motivo;
}

