// brejaval_site: o site do jogo.

#include "site/servidor.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    Resultado<OpcoesServidor> opcoes = ler_opcoes_servidor(argc, argv);
    if (!opcoes) {
        std::fprintf(stderr, "%s\n", opcoes.erro.c_str());
        std::fprintf(stderr,
                     "Uso: brejaval_site --porta N --banco ARQ.db --arquivos PASTA "
                     "[--cert CERT.pem --chave CHAVE.pem | --http] [--endereco 127.0.0.1] [--prazo S] "
                     "[--conexoes N] [--conexoes-por-endereco N] [--taxa-minima KIB] [--usuario NOME]\n");
        return 2;
    }
    return executar_servidor(*opcoes);
}
