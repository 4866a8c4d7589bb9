#pragma once
// Publicação de uma versão: par de chaves Ed25519, pacote zip assinado e ver.txt.

#include "core/resultado.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Cria o arquivo da semente secreta (64 dígitos hexadecimais e quebra de
// linha, modo 0600) e devolve a chave pública em hexadecimal. Nunca
// sobrescreve um arquivo que já existe.
Resultado<std::string> gerar_chaves(const std::filesystem::path& segredo);

struct ResumoPublicacao {
    std::size_t arquivos = 0;
    std::uintmax_t bytes_pacote = 0;
    std::string chave_publica_hex;
};

// Monta brejaval.zip com todo arquivo comum da origem, menos os do jogador
// (config.json, listas do ranking, *.log, temp_update.zip, .dados/), grava
// brejaval.zip.sig (a assinatura destacada de 64 bytes que cobre a versão e o
// pacote inteiro) e, por último, ver.txt com a versão, na pasta de saída.
Resultado<ResumoPublicacao> publicar(const std::filesystem::path& segredo, const std::filesystem::path& origem,
                                     const std::string& versao, const std::filesystem::path& saida);

// Só "X.Y.Z", três números separados por pontos.
bool versao_valida(const std::string& versao);
