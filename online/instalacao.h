#pragma once
// Instalação de um pacote de atualização já conferido: planeja (confere o
// pacote inteiro antes de gravar), prepara cada arquivo numa pasta dentro da
// raiz, põe tudo no lugar e retoma, na abertura seguinte, uma instalação que
// parou no meio. Nenhuma falha sai daqui como exceção.

#include "core/constantes.h"
#include "core/resultado.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace instalacao {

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
                                      long long limite_extraido = EXPANSAO_MAXIMA_PACOTE *
                                                                  MAXIMO_BYTES_ZIP_ATUALIZACAO);

struct Retomada {
    // Havia uma preparação pronta e ela foi posta no lugar.
    bool concluida = false;
    // Havia uma preparação incompleta e ela foi apagada.
    bool desfeita = false;
    // Arquivos movidos agora, e a versão que a preparação instalava.
    std::size_t movidos = 0;
    std::string versao;
};

// Termina ou desfaz uma instalação que parou no meio (queda, energia). Na
// falha a preparação fica para a próxima vez.
Resultado<Retomada> retomar_instalacao(const fs::path& raiz);

}  // namespace instalacao
