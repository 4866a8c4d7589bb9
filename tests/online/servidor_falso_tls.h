#pragma once
// O servidor falso por HTTPS no loopback, com o certificado de teste da
// compilação (a CA em que o jogo de teste confia): para o que só pode ir por HTTPS.

#include "online/servidor_falso.h"

#include <memory>
#include <string>
#include <vector>

namespace apoio {

struct ServidorFalsoTls {
    // Sobe com o certificado "servidor" da PKI de teste; `pronto` false quando não deu.
    explicit ServidorFalsoTls(TratadorHttp tratador);
    ~ServidorFalsoTls();
    ServidorFalsoTls(const ServidorFalsoTls&) = delete;
    ServidorFalsoTls& operator=(const ServidorFalsoTls&) = delete;

    // "https://127.0.0.1:porta" + caminho.
    std::string url(const std::string& caminho) const;
    std::vector<PedidoHttp> pedidos() const;

    bool pronto = false;
    int porta = 0;

    struct Estado;

private:
    std::unique_ptr<Estado> estado_;
};

}  // namespace apoio
