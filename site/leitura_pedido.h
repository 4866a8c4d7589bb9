#pragma once
// A leitura do que chega num pedido HTTP antes de qualquer resposta: a rota,
// o caminho decodificado, o Range e os cabeçalhos do corpo. Nada aqui chama
// a microhttpd; os cabeçalhos chegam como ela os dá (nulo quando faltam).

#include <cstddef>
#include <cstdint>
#include <string>

struct MHD_Connection;

enum class Rota { nenhuma, ranking_post, ranking_get, ver, zip, sig, login_api, login_pagina_get, login_pagina_post };

// A rota de um método e de um caminho já decodificado.
Rota rota_de(const std::string& metodo, const std::string& url);

// true nas rotas cujo corpo o servidor lê (as de POST).
bool rota_com_corpo(Rota rota);

// O que muda entre os dois textos decodificados: no caminho do pedido "+" é
// "+" e um %00 vira "?", para que "ver.txt%00.png" não chegue às rotas como
// "ver.txt"; num corpo de formulário "+" é espaço e %00 é o byte nulo.
enum class Percentual { caminho, formulario };

// Decodifica os %XX dos `tamanho` bytes de `texto` no lugar e devolve o novo
// tamanho, nunca maior. Um "%" sem dois dígitos hexadecimais depois fica como
// está, e o que sai de um %XX não é decodificado de novo ("%2541" é "%41").
std::size_t decodificar_percentual(char* texto, std::size_t tamanho, Percentual modo);

// O caminho decodificado no lugar (modo `caminho`, até o primeiro NUL), com o
// novo tamanho. Tem a forma que a microhttpd pede
// (MHD_OPTION_UNESCAPE_CALLBACK); não usa os dois primeiros argumentos.
std::size_t desescapar(void*, MHD_Connection*, char* s);

struct Intervalo {
    std::uint64_t inicio = 0;
    std::uint64_t fim = 0;  // incluído
};

enum class PedidoIntervalo { nenhum, um, insatisfazivel };

// O cabeçalho Range sobre um arquivo de `tamanho` bytes: "bytes=a-b",
// "bytes=a-" ou "bytes=-n". Mais de um intervalo é recusado (uma resposta com
// cem intervalos sobrepostos seria cem vezes o arquivo); uma forma que não se
// entende é ignorada, e vai o arquivo inteiro. Com `um`, `saida` cabe no arquivo.
PedidoIntervalo ler_intervalo(const char* valor, std::uint64_t tamanho, Intervalo& saida);

// Content-Encoding de um corpo que não é aceito (gzip e afins: descompactar
// um corpo pequeno pode dar centenas de megabytes). Ausente ou "identity" serve.
bool corpo_codificado(const char* content_encoding);

// Content-Length que não é um número ou passa de `maximo`. Ausente serve: o
// corpo é contado enquanto chega.
bool tamanho_recusado(const char* content_length, std::uint64_t maximo);

// Um pedido que chega de outro site (o formulário de uma página alheia,
// que o navegador manda com os cookies e o endereço de quem a abriu):
// Sec-Fetch-Site "cross-site", ou um Origin que não é o deste servidor
// (esquema e Host do próprio pedido; "null" também não é). Sem os dois
// cabeçalhos, como o jogo manda, o pedido é daqui.
bool pedido_de_outro_site(const char* origin, const char* sec_fetch_site, const char* host, bool https);

// O corpo tem tamanho ambíguo: Content-Length repetido, ou junto com
// Transfer-Encoding. Dois leitores (um proxy e o servidor) podem cortar o
// pedido em lugares diferentes; ele é recusado inteiro.
bool tamanho_ambiguo(unsigned content_length, unsigned transfer_encoding);

// Content-Type de um formulário (application/x-www-form-urlencoded).
bool corpo_de_formulario(const char* content_type);
