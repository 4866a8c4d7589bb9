#pragma once
// Regras do pacote de atualização que o jogo e o publicador partilham: a
// mensagem que a assinatura cobre e os arquivos que nenhum pacote traz.
// Só cabeçalho: o publicador não liga na biblioteca do jogo.

#include <cstddef>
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

inline bool so_digitos(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
}  // namespace detalhe

// Por que o Windows não deixa gravar uma parte de caminho com este nome, ou
// vazio quando deixa. Recusados em qualquer sistema (o pacote é o mesmo para
// todos): nomes de dispositivo (CON, PRN, AUX, NUL, COM0 a COM9, LPT0 a
// LPT9, também com ¹ ² ³, CONIN$ e CONOUT$), com ou sem extensão e em
// qualquer caixa; nomes que terminam em ponto ou espaço (o Windows os corta
// e grava em outro arquivo); e a forma de nome curto "~N" (PROGRA~1), que
// pode apontar para outro arquivo da pasta.
inline std::string_view motivo_nome_proibido(std::string_view parte) {
    using detalhe::igual_sem_caixa;
    if (parte.empty()) return {};
    if (parte.back() == '.' || parte.back() == ' ') return "nome terminado em ponto ou espaço";
    // O Windows olha só o que vem antes do primeiro ponto, sem os espaços do fim.
    std::string_view base = parte.substr(0, parte.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view dispositivo : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (igual_sem_caixa(base, dispositivo)) return "nome de dispositivo do Windows";
    }
    if (base.size() >= 4 && (igual_sem_caixa(base.substr(0, 3), "COM") || igual_sem_caixa(base.substr(0, 3), "LPT"))) {
        const std::string_view numero = base.substr(3);
        if ((numero.size() == 1 && detalhe::so_digitos(numero)) || numero == "\xc2\xb9" || numero == "\xc2\xb2" ||
            numero == "\xc2\xb3")
            return "nome de dispositivo do Windows";
    }
    const std::size_t til = base.rfind('~');
    if (til != std::string_view::npos && detalhe::so_digitos(base.substr(til + 1))) return "nome curto do Windows (~N)";
    return {};
}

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
