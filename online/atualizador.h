#pragma once
// Atualização automática: compara ver.txt com a versão instalada e, quando o
// site tem uma mais nova, baixa brejaval.zip, confere a assinatura Ed25519
// publicada ao lado e extrai o pacote na raiz do jogo.

#include "core/constantes.h"
#include "core/resultado.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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

// (maior, menor, correção); cada número satura no máximo de 64 bits.
using Versao = std::array<uint64_t, 3>;

// Texto de versão -> três números ("2.0-beta3" -> 2,0,3; "2.0rc1" -> 2,1,0).
Versao _normalizar_versao(const std::string& valor);

// Confere a assinatura destacada Ed25519 (64 bytes) da mensagem `dados` (o
// prefixo com a versão mais o pacote) com a chave pública em 64 dígitos
// hexadecimais. Devolve a mensagem de erro, ou vazio.
[[nodiscard]] std::string verificar_assinatura(std::string_view dados, std::string_view assinatura,
                                              const std::string& chave_hex);

// Caminho relativo de uma entrada do pacote sem unidade inicial, raiz, "."
// nem ".."; vazio quando nada sobra. Recusada, com o motivo, quando uma parte
// ainda traz ':' (outra unidade no meio, fluxo alternativo do NTFS) ou tem
// um nome que o Windows não grava como está (ver motivo_nome_proibido).
Resultado<fs::path> caminho_seguro_entrada(const std::string& nome);

// Quantas vezes o teto do pacote baixado os arquivos descompactados podem
// somar (1 GiB com o teto padrão): um pacote pequeno que se expande sem fim
// não enche o disco do jogador.
inline constexpr long long EXPANSAO_MAXIMA_PACOTE = 4;

// Instala o pacote (na memória) em `raiz`. Tudo é conferido antes (links
// simbólicos, caminhos recusados e uma soma descompactada acima de
// `limite_extraido` bytes não gravam nada), cada arquivo é gravado e
// conferido numa pasta de preparo dentro da raiz e só então posto no lugar.
// Os arquivos do jogador nunca são tocados. `versao` fica na marca de
// preparo pronto, para a retomada. Devolve o erro, ou vazio.
[[nodiscard]] std::string extrair_zip(std::string_view zip, const fs::path& raiz, const std::string& versao = {},
                                      long long limite_extraido = EXPANSAO_MAXIMA_PACOTE * UPDATE_ZIP_MAX_BYTES);

struct Retomada {
    // Havia uma preparação pronta e ela foi posta no lugar.
    bool concluida = false;
    // Havia uma preparação incompleta e ela foi apagada.
    bool desfeita = false;
    // Arquivos movidos agora, e a versão que a preparação instalava.
    size_t movidos = 0;
    std::string versao;
};

// Termina ou desfaz uma instalação que parou no meio (queda, energia). Na
// falha a preparação fica para a próxima vez.
Resultado<Retomada> retomar_instalacao(const fs::path& raiz);

// De onde vem a atualização; por padrão, os endereços e a chave da compilação.
struct FonteAtualizacao {
    std::string versao_url;
    std::string zip_url;
    std::string assinatura_url;
    std::string chave_publica_hex;
    // Teto do pacote em bytes, baixado e descompactado.
    long long limite_pacote = UPDATE_ZIP_MAX_BYTES;
    long long limite_extraido = EXPANSAO_MAXIMA_PACOTE * UPDATE_ZIP_MAX_BYTES;
};

}  // namespace atualizador
