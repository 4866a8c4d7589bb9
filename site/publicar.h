#pragma once
// Publicação de uma versão: par de chaves Ed25519, pacote zip assinado e ver.txt.

#include "core/resultado.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Cria o arquivo da semente secreta (64 dígitos hexadecimais e quebra de
// linha, modo 0600) e devolve a chave pública em hexadecimal. Nunca
// sobrescreve um arquivo que já existe.
Resultado<std::string> gerar_chaves(const std::filesystem::path& segredo);

struct ResumoPublicacao {
    std::size_t arquivos = 0;
    std::vector<std::string> fora;  // nomes da raiz da origem que não são do pacote
    std::vector<std::string> ocultos;  // caminhos com uma parte começando por ponto, em qualquer nível
    std::uintmax_t bytes_pacote = 0;
    std::string chave_publica_hex;
};

// Monta brejaval.zip com a pasta do jogo que está na origem: o executável
// (brejaval ou brejaval.exe, obrigatório) e as bibliotecas (*.dll) da raiz e
// as pastas library/ e sons/, menos os arquivos do jogador (config.json,
// listas do ranking, *.log, temp_update.zip, .dados/) e tudo o que começa com
// ponto, em qualquer nível (.git, .env, .ssh); o resto da origem fica de fora.
// Recusa tudo se um desses arquivos parece uma chave (nome; chave privada
// PEM, OpenSSH, PuTTY, PGP ou DER; a própria semente, crua, em hexadecimal
// com ou sem separadores, ou em base64) ou se a semente pode ser lida pelo
// grupo ou pelos outros. Grava brejaval.zip.sig (a assinatura destacada de 64 bytes
// que cobre a versão e o pacote inteiro) e, por último, ver.txt com a versão,
// na pasta de saída.
Resultado<ResumoPublicacao> publicar(const std::filesystem::path& segredo, const std::filesystem::path& origem,
                                     const std::string& versao, const std::filesystem::path& saida);
