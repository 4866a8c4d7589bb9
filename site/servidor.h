#pragma once
// Servidor HTTPS do site: ranking, versão e pacote de atualização do jogo, e
// o login do clube. Orientado a eventos (libmicrohttpd): uma conexão lenta
// não segura uma thread.

#include "site/opcoes_servidor.h"

// Abre o banco, escuta e atende até SIGTERM ou SIGINT. Devolve o código de saída.
int executar_servidor(const OpcoesServidor& opcoes);
