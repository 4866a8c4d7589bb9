// O juiz da resposta ao envio de uma pontuação, com status e corpo quaisquer,
// conferido regra a regra, e a linha que o envio escreve no log.

#include "apoio_fuzz.h"

#include "core/texto.h"
#include "online/ranking.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::exigir;
using ranking::ordered_json;

namespace {

// As regras do julgamento, escritas de novo sem exceções.
bool esperado(const RespostaHttp& r) {
    if (!r.ok || r.status < 200 || r.status >= 300) return false;
    const std::string texto = minusculas_ascii(aparar(r.corpo));
    if (texto.empty() || texto.find("sucesso") != std::string::npos) return true;
    const ordered_json j = ordered_json::parse(r.corpo, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    if (j.contains("status") && j["status"].is_string()) {
        const std::string s = minusculas_ascii(aparar(j["status"].get<std::string>()));
        if (s == "ok" || s == "success" || s == "sucesso") return true;
    }
    for (const char* chave : {"ok", "success"}) {
        if (j.contains(chave) && j[chave].is_boolean() && j[chave].get<bool>()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2) return 0;
    RespostaHttp r;
    // Primeiro byte: chegou resposta?; segundo: o status, de 100 a 355.
    r.ok = (dados[0] & 1) == 0;
    r.status = 100 + dados[1];
    if (dados[0] & 2) r.status = 200;
    r.corpo.assign(reinterpret_cast<const char*>(dados) + 2, tamanho - 2);

    exigir(ranking::_resposta_indica_sucesso(r) == esperado(r), "o julgamento segue as regras da resposta");

    // O log guarda os primeiros 80 caracteres do corpo: o arquivo continua UTF-8.
    const std::string trecho = utf8_prefixo(r.corpo, 80);
    exigir(utf8_valido(trecho), "o trecho do corpo no log é UTF-8 válido");
    exigir(contar_caracteres(trecho) == std::min<std::size_t>(80, contar_caracteres(r.corpo)),
           "o trecho do corpo no log tem até 80 caracteres");
    return 0;
}
