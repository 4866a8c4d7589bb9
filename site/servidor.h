#pragma once
// Servidor HTTPS do site: ranking, versão e pacote de atualização do jogo.

#include "site/banco.h"

#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

struct OpcoesServidor {
    int porta = -1;
    std::string banco;
    std::string arquivos;
    std::string cert;
    std::string chave;
    std::string endereco = "127.0.0.1";
    bool http = false;
};

// Lê a linha de comando; false com a explicação em erro.
bool ler_opcoes_servidor(int argc, char** argv, OpcoesServidor& opcoes, std::string& erro);

// Registra as rotas do jogo (pasta /brejaval/) e o registro de cada requisição.
void configurar_rotas(httplib::Server& servidor, Banco& banco, const std::filesystem::path& arquivos);

// Abre o banco, escuta e atende até SIGTERM ou SIGINT. Devolve o código de saída.
int executar_servidor(const OpcoesServidor& opcoes);
