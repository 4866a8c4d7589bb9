#pragma once
// O que, no pacote de uma publicação, parece uma chave: o nome do arquivo,
// chaves privadas em qualquer das formas de costume (PEM, OpenSSH, PuTTY,
// PGP, DER) e a própria semente de assinatura em qualquer das formas em que
// ela costuma ser escrita.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <sodium.h>

using Semente = std::array<unsigned char, crypto_sign_SEEDBYTES>;

// Por que o arquivo parece uma chave, ou vazio. `relativo` é o nome que vai
// no pacote (para a mensagem de erro de leitura).
[[nodiscard]] std::string parece_chave(const std::filesystem::path& caminho, const std::string& relativo,
                                       const Semente& semente);

// Um arquivo inteiro que é uma chave privada em DER, ou um bloco que começa
// por um pacote de chave secreta do OpenPGP.
bool chave_der(std::string_view der);
bool chave_pgp(std::string_view dados);
