// brejaval_site: o site do jogo.

#include "site/servidor.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    OpcoesServidor opcoes;
    std::string erro;
    if (!ler_opcoes_servidor(argc, argv, opcoes, erro)) {
        std::fprintf(stderr, "%s\n", erro.c_str());
        std::fprintf(stderr,
                     "Uso: brejaval_site --porta N --banco ARQ.db --arquivos PASTA "
                     "[--cert CERT.pem --chave CHAVE.pem | --http] [--endereco 127.0.0.1]\n");
        return 2;
    }
    return executar_servidor(opcoes);
}
