#pragma once
// Regras do pacote de atualização que o jogo e o publicador partilham: a
// mensagem que a assinatura cobre e os arquivos que nenhum pacote traz.
// Só cabeçalho: o publicador não liga na biblioteca do jogo.

#include <string>
#include <string_view>

namespace pacote_atualizacao {

// Começo da mensagem assinada: "brejaval-update", quebra de linha, a versão
// de ver.txt já aparada, quebra de linha. Os bytes do pacote vêm logo depois.
// A versão entra na assinatura para que um pacote velho não passe por novo.
inline std::string prefixo_assinatura(std::string_view versao) {
    std::string prefixo = "brejaval-update\n";
    prefixo.append(versao);
    prefixo.push_back('\n');
    return prefixo;
}

// Pasta, dentro da raiz do jogo, onde a instalação prepara os arquivos novos.
inline constexpr std::string_view PASTA_PREPARO = ".atualizando";

namespace detalhe {
inline bool igual_sem_caixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace detalhe

// true para o que é do jogador ou da própria instalação (configuração,
// listas do ranking, logs, pacote temporário, pasta .dados e a de preparo):
// o publicador deixa de fora e a extração nunca grava por cima. `relativo` é
// o caminho relativo à raiz, em barras normais. Sem distinção de caixa,
// porque no Windows "CONFIG.JSON" é o mesmo arquivo.
inline bool arquivo_do_jogador(std::string_view relativo) {
    using detalhe::igual_sem_caixa;
    std::string_view primeira = relativo.substr(0, relativo.find('/'));
    if (igual_sem_caixa(primeira, ".dados") || igual_sem_caixa(primeira, PASTA_PREPARO)) return true;
    std::string_view nome = relativo.substr(relativo.rfind('/') + 1);
    for (std::string_view proprio : {"config.json", "ranking_local.json", "ranking_cache.json", "temp_update.zip"}) {
        if (igual_sem_caixa(nome, proprio)) return true;
    }
    return nome.size() >= 4 && igual_sem_caixa(nome.substr(nome.size() - 4), ".log");
}

}  // namespace pacote_atualizacao
