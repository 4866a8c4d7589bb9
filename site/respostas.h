#pragma once
// As respostas HTTP do site feitas para a microhttpd: o dono de cada uma,
// os cabeçalhos de toda resposta e as formas de sempre (JSON, texto, página).

// A microhttpd.h pede estes antes dela.
#include <stdarg.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <microhttpd.h>

#include <memory>
#include <string>

extern const char* const TIPO_JSON;
extern const char* const TIPO_TEXTO;
extern const char* const TIPO_HTML;

struct LiberaRespostaMhd {
    void operator()(MHD_Response* r) const { MHD_destroy_response(r); }
};
// Uma resposta pronta; a microhttpd guarda a sua referência enquanto a envia.
using RespostaMhd = std::unique_ptr<MHD_Response, LiberaRespostaMhd>;

// Em HTTPS toda resposta diz ao navegador que volte só por HTTPS. Chamar
// antes de o servidor abrir.
void definir_https(bool https);

// Os cabeçalhos de toda resposta (os de HTTPS).
void cabecalhos_comuns(MHD_Response* r);

// Resposta com uma cópia do corpo; nula sem memória.
RespostaMhd resposta_de(const std::string& corpo, const char* tipo, const char* cache = "no-store");

// Uma página HTML, que não abre nada de fora nem pode ir num quadro.
RespostaMhd resposta_pagina(const std::string& html);

// {"status": "erro", "mensagem": ...}
std::string json_erro(const std::string& mensagem);
