#include "site/respostas.h"

#include <nlohmann/json.hpp>

const char* const TIPO_JSON = "application/json; charset=utf-8";
const char* const TIPO_TEXTO = "text/plain; charset=utf-8";
const char* const TIPO_HTML = "text/html; charset=utf-8";

namespace {
// Definido antes de o servidor abrir e só lido depois.
bool g_https = false;
}  // namespace

void definir_https(bool https) { g_https = https; }

void cabecalhos_comuns(MHD_Response* r) {
    // Um ano. Sem includeSubDomains: os outros nomes do domínio não são
    // deste servidor e podem não ter HTTPS.
    if (g_https) MHD_add_response_header(r, "Strict-Transport-Security", "max-age=31536000");
}

RespostaMhd resposta_de(const std::string& corpo, const char* tipo, const char* cache) {
    RespostaMhd r(
        MHD_create_response_from_buffer(corpo.size(), const_cast<char*>(corpo.data()), MHD_RESPMEM_MUST_COPY));
    if (!r) return r;
    cabecalhos_comuns(r.get());
    MHD_add_response_header(r.get(), "Content-Type", tipo);
    if (cache) MHD_add_response_header(r.get(), "Cache-Control", cache);
    return r;
}

std::string json_erro(const std::string& mensagem) {
    return "{\"status\": \"erro\", \"mensagem\": " + nlohmann::json(mensagem).dump() + "}";
}

RespostaMhd resposta_pagina(const std::string& html) {
    RespostaMhd r = resposta_de(html, TIPO_HTML);
    if (r) {
        MHD_add_response_header(r.get(), "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(r.get(), "Content-Security-Policy",
                                "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
    }
    return r;
}
