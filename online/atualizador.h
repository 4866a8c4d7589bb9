#pragma once
// Atualização automática: compara ver.txt com a versão instalada e, quando o
// site tem uma mais nova, baixa brejaval.zip, confere a assinatura Ed25519
// publicada ao lado e extrai o pacote na raiz do jogo.

#include "core/constantes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Procura e instala uma versão mais nova. true quando instalou e gravou
// `versao`: quem chama deve reiniciar o jogo. Thread principal; bloqueia até
// acabar e nunca falha para quem chama.
bool verificar_atualizacao();

// Baixa temp_update.zip, confere a assinatura e extrai na raiz do jogo.
// false depois de avisar a falha (console e fala).
bool baixar_e_extrair();

namespace atualizador {

// (maior, menor, correção); cada número satura no máximo de 64 bits.
using Versao = std::array<uint64_t, 3>;

// Texto de versão -> três números ("2.0-beta3" -> 2,0,3; "2.0rc1" -> 2,1,0).
Versao _normalizar_versao(const std::string& valor);

// Confere a assinatura destacada Ed25519 (64 bytes) de `dados` com a chave
// pública em 64 dígitos hexadecimais. Devolve a mensagem de erro, ou vazio.
std::string verificar_assinatura(std::string_view dados, std::string_view assinatura, const std::string& chave_hex);

// Caminho relativo de uma entrada do pacote sem unidade, raiz, "." nem "..";
// vazio quando nada sobra.
fs::path caminho_seguro_entrada(const std::string& nome);

// Extrai o pacote (na memória) dentro de `raiz`: cada arquivo é gravado ao
// lado do destino e renomeado por cima dele. Um pacote com entrada de link
// simbólico é recusado antes de gravar qualquer coisa. Devolve o erro, ou vazio.
std::string extrair_zip(std::string_view zip, const fs::path& raiz);

// De onde vem a atualização; por padrão, os endereços e a chave da compilação.
struct FonteAtualizacao {
    std::string versao_url;
    std::string zip_url;
    std::string assinatura_url;
    std::string chave_publica_hex;
};

}  // namespace atualizador
