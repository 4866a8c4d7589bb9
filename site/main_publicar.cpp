// brejaval_publicar: chaves e publicação de versões do jogo.

#include "site/linha_comando.h"
#include "site/publicar.h"

#include <cstdio>
#include <string>

namespace {

// Command line for making the signing key pair and publishing a game version. main passes FORMA
// and a lambda to rodar_comando, and the lambda sends the parsed line to gerar or publicar_versao.
// Both leave the work to site/publicar.h and turn its Resultado into messages: errors go to stderr
// with exit code 1, results to stdout with 0.
const FormaComando FORMA = {
    "Uso:\n"
    "  brejaval_publicar gerar-chaves --segredo ARQ\n"
    "  brejaval_publicar publicar --segredo ARQ --origem PASTA_DO_JOGO --versao X.Y.Z --saida PASTA\n",
    {{"gerar-chaves", {{"--segredo", true, true}}},
     {"publicar",
      {{"--segredo", true, true}, {"--origem", true, true}, {"--versao", true, true}, {"--saida", true, true}}}}};

int gerar(const LinhaComando& linha) {
    Resultado<std::string> publica = gerar_chaves(linha.valor("--segredo"));
    if (!publica) {
        std::fprintf(stderr, "Erro: %s\n", publica.erro.c_str());
        return 1;
    }
    // Only the public key is printed, alone on its line, so a script can capture it; the secret
    // seed stays in the file.
    std::printf("%s\n", publica->c_str());
    return 0;
}

int publicar_versao(const LinhaComando& linha) {
    const std::string versao = linha.valor("--versao"), saida = linha.valor("--saida");
    Resultado<ResumoPublicacao> resumo = publicar(linha.valor("--segredo"), linha.valor("--origem"), versao, saida);
    if (!resumo) {
        std::fprintf(stderr, "Erro: %s\n", resumo.erro.c_str());
        return 1;
    }
    std::printf("Versão %s publicada em %s: brejaval.zip com %zu arquivos (%ju bytes), assinatura e ver.txt.\n",
                versao.c_str(), saida.c_str(), resumo->arquivos, resumo->bytes_pacote);
    std::printf("Chave pública: %s\n", resumo->chave_publica_hex.c_str());
    // Entries left out are a notice, not an error: the version is already published by now and the
    // exit code stays 0.
    if (!resumo->fora.empty()) {
        std::string nomes;
        // The separator goes before each name except the first: "a" and "b" give "a, b".
        for (const auto& nome : resumo->fora) nomes += (nomes.empty() ? "" : ", ") + nome;
        std::printf("Fora do pacote (não são da pasta do jogo): %s\n", nomes.c_str());
    }
    if (!resumo->ocultos.empty()) {
        std::string nomes;
        for (const auto& nome : resumo->ocultos) nomes += (nomes.empty() ? "" : ", ") + nome;
        std::printf("Fora do pacote (ocultos, começam com ponto): %s\n", nomes.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return rodar_comando(FORMA, argc, argv, [](const LinhaComando& linha) {
        return linha.subcomando == "gerar-chaves" ? gerar(linha) : publicar_versao(linha);
    });
}
