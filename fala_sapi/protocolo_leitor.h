#pragma once
// O que vai e o que volta nas chamadas ao leitor de tela por RPC local, em
// NDR (a representação de rede do RPC), sem depender do Windows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace protocolo_leitor {

// Número de cada operação do controlador do leitor (a ordem da interface).
inline constexpr unsigned short OP_TESTAR = 0;
inline constexpr unsigned short OP_FALAR = 1;
inline constexpr unsigned short OP_CANCELAR = 2;
inline constexpr unsigned short OP_BRAILLE = 3;
inline constexpr unsigned short OP_PROCESSO = 4;

// Nome do ponto de escuta do leitor: sessão do processo e mesa da thread.
std::u16string ponto_de_escuta(unsigned long sessao, const std::u16string& mesa);

// Um texto como parâmetro [in, string] de wchar_t: quantidade máxima,
// deslocamento 0, quantidade presente (os três em 32 bits little-endian) e os
// caracteres UTF-16 com o NUL final. Um NUL no meio do texto o encerra ali.
std::vector<uint8_t> texto_ndr(const std::u16string& texto);

// O error_status_t de uma resposta, que vem depois de `antes` bytes de
// parâmetros de saída; vazio quando a resposta é curta demais.
std::optional<uint32_t> status_da_resposta(const uint8_t* dados, std::size_t tamanho, std::size_t antes = 0);

}  // namespace protocolo_leitor
