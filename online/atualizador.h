#pragma once
// Atualização automática: compara ver.txt com a versão instalada e, quando o
// site tem uma mais nova, baixa brejaval.zip, confere a assinatura Ed25519
// publicada ao lado e entrega o pacote à instalação (online/instalacao.h).

#include "core/constantes.h"
#include "online/instalacao.h"

#include <string>
#include <string_view>

// Procura e instala uma versão mais nova. true quando instalou e gravou
// `versao`: quem chama deve reiniciar o jogo. Thread principal; bloqueia até
// acabar e nunca falha para quem chama.
bool verificar_atualizacao();

// Baixa temp_update.zip, confere a assinatura feita para `versao` (o texto
// de ver.txt já aparado) e extrai na raiz do jogo. false depois de avisar a
// falha (console e fala).
bool baixar_e_extrair(const std::string& versao);

namespace atualizador {

// Confere a assinatura destacada Ed25519 (64 bytes) da mensagem `dados` (o
// prefixo com a versão mais o pacote) com a chave pública em 64 dígitos
// hexadecimais. Devolve a mensagem de erro, ou vazio.
[[nodiscard]] std::string verificar_assinatura(std::string_view dados, std::string_view assinatura,
                                              const std::string& chave_hex);

// De onde vem a atualização; por padrão, os endereços e a chave da compilação.
struct FonteAtualizacao {
    std::string versao_url;
    std::string zip_url;
    std::string assinatura_url;
    std::string chave_publica_hex;
    // Teto do pacote em bytes, baixado e descompactado.
    long long limite_pacote = MAXIMO_BYTES_ZIP_ATUALIZACAO;
    long long limite_extraido = instalacao::EXPANSAO_MAXIMA_PACOTE * MAXIMO_BYTES_ZIP_ATUALIZACAO;
};

}  // namespace atualizador
