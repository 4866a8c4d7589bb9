/*
 * Classifies and decodes the parts of an HTTP request: route, escaped text, byte range and body
 * headers. The functions keep no state and report through return values, output arguments or the
 * buffer they rewrite. Form fields and request paths share one in-place decoder, which differs
 * between them only in how it treats "+" and the null byte.
 */
#include "site/leitura_pedido.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <strings.h>

Rota rota_de(const std::string& metodo, const std::string& url) {
    // HEAD takes the same routes as GET.
    const bool get = metodo == "GET" || metodo == "HEAD";
    const bool post = metodo == "POST";
    if (url == "/brejaval/ranking.php") return post ? Rota::ranking_post : get ? Rota::ranking_get : Rota::nenhuma;
    if (url == "/login/api_login.php") return post ? Rota::login_api : Rota::nenhuma;
    if (url == "/login" || url == "/login/") {
        return post ? Rota::login_pagina_post : get ? Rota::login_pagina_get : Rota::nenhuma;
    }
    // From here on the paths are read-only, so other methods stop here.
    if (!get) return Rota::nenhuma;
    if (url == "/brejaval/ranking.json") return Rota::ranking_get;
    if (url == "/brejaval/ver.txt") return Rota::ver;
    if (url == "/brejaval/brejaval.zip") return Rota::zip;
    if (url == "/brejaval/brejaval.zip.sig") return Rota::sig;
    return Rota::nenhuma;
}

bool rota_com_corpo(Rota rota) {
    // Must list every route that rota_de gives for a POST; a new one has to be added here too.
    return rota == Rota::ranking_post || rota == Rota::login_api || rota == Rota::login_pagina_post;
}

namespace {

// Valor de um dígito hexadecimal, ou -1.
int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::size_t decodificar_percentual(char* texto, std::size_t tamanho, Percentual modo) {
    const bool formulario = modo == Percentual::formulario;
    // The write position never passes the read position, so the bytes still to be read are intact.
    std::size_t escrita = 0;
    for (std::size_t i = 0; i < tamanho; ++i) {
        const char c = texto[i];
        // The size test keeps both digit reads inside the buffer: a "%4" at the very end is copied
        // as it is.
        if (c == '%' && tamanho - i > 2 && valor_hex(texto[i + 1]) >= 0 && valor_hex(texto[i + 2]) >= 0) {
            const char byte = static_cast<char>(valor_hex(texto[i + 1]) * 16 + valor_hex(texto[i + 2]));
            texto[escrita++] = byte == '\0' && !formulario ? '?' : byte;
            // Together with the loop's own step this skips all three bytes, and the byte just
            // written is not read again.
            i += 2;
        } else {
            texto[escrita++] = c == '+' && formulario ? ' ' : c;
        }
    }
    return escrita;
}

std::size_t desescapar(void*, MHD_Connection*, char* s) {
    const std::size_t tamanho = decodificar_percentual(s, std::strlen(s), Percentual::caminho);
    // The decoded size is at most the original length, so the terminator fits in the same buffer.
    s[tamanho] = '\0';
    return tamanho;
}

namespace {

// Só dígitos, e cabe em 64 bits.
bool ler_numero(const std::string& texto, std::uint64_t& n) {
    // Rejects signs and spaces as well as empty text; a number beyond 64 bits fails in the
    // conversion below.
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos) return false;
    auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    return ec == std::errc() && fim == texto.data() + texto.size();
}

}  // namespace

PedidoIntervalo ler_intervalo(const char* valor, std::uint64_t tamanho, Intervalo& saida) {
    if (!valor) return PedidoIntervalo::nenhum;
    std::string v = valor;
    if (v.rfind("bytes=", 0) != 0) return PedidoIntervalo::nenhum;
    v = v.substr(6);
    if (v.find(',') != std::string::npos) return PedidoIntervalo::insatisfazivel;
    auto traco = v.find('-');
    if (traco == std::string::npos) return PedidoIntervalo::nenhum;
    std::string a = v.substr(0, traco), b = v.substr(traco + 1);
    std::uint64_t x = 0, y = 0;
    if (a.empty()) {
        if (!ler_numero(b, y)) return PedidoIntervalo::nenhum;
        // Also keeps `tamanho - 1` below from wrapping around on an empty file.
        if (y == 0 || tamanho == 0) return PedidoIntervalo::insatisfazivel;
        // The last n bytes: for 1000 bytes, "-200" gives 800 to 999, and "-5000" is cut to the
        // whole file, 0 to 999.
        saida = {tamanho - std::min(y, tamanho), tamanho - 1};
        return PedidoIntervalo::um;
    }
    if (!ler_numero(a, x) || (!b.empty() && !ler_numero(b, y))) return PedidoIntervalo::nenhum;
    if (!b.empty() && y < x) return PedidoIntervalo::nenhum;
    // This covers the empty file too, so the subtraction in the next line cannot wrap.
    if (x >= tamanho) return PedidoIntervalo::insatisfazivel;
    // An end past the file is cut to its last byte: "900-5000" of 1000 bytes gives 900 to 999.
    saida = {x, b.empty() ? tamanho - 1 : std::min(y, tamanho - 1)};
    return PedidoIntervalo::um;
}

bool corpo_codificado(const char* content_encoding) {
    return content_encoding && std::string(content_encoding) != "identity";
}

bool tamanho_recusado(const char* content_length, std::uint64_t maximo) {
    if (!content_length) return false;
    std::uint64_t n = 0;
    const std::string t = content_length;
    auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // An empty value, trailing text such as "12abc" and a number that overflows are all refused;
    // exactly `maximo` passes.
    return ec != std::errc() || fim != t.data() + t.size() || n > maximo;
}

bool corpo_de_formulario(const char* content_type) {
    // Compares only the start, so parameters such as "; charset=UTF-8" may follow.
    return content_type && std::string(content_type).rfind("application/x-www-form-urlencoded", 0) == 0;
}

namespace {

// A porta padrão do esquema pode vir escrita ou não (no Origin ela nunca vem).
std::string sem_porta_padrao(std::string texto, bool https) {
    const std::string padrao = https ? ":443" : ":80";
    if (texto.size() > padrao.size() && texto.compare(texto.size() - padrao.size(), padrao.size(), padrao) == 0) {
        texto.resize(texto.size() - padrao.size());
    }
    return texto;
}

}  // namespace

bool pedido_de_outro_site(const char* origin, const char* sec_fetch_site, const char* host, bool https) {
    // Only "cross-site" decides here; with other values the Origin is still compared.
    if (sec_fetch_site && ::strcasecmp(sec_fetch_site, "cross-site") == 0) return true;
    if (!origin) return false;
    // An Origin with no Host to compare it with counts as foreign.
    if (!host || !*host) return true;
    const std::string propria = sem_porta_padrao((https ? "https://" : "http://") + std::string(host), https);
    return ::strcasecmp(sem_porta_padrao(origin, https).c_str(), propria.c_str()) != 0;
}

bool tamanho_ambiguo(unsigned content_length, unsigned transfer_encoding) {
    // The arguments count how often each header appears: 1 and 0 is fine, 2 and 0 or 1 and 1 is
    // ambiguous.
    return content_length > 1 || (content_length > 0 && transfer_encoding > 0);
}
