// brejaval_publicar: chaves e publicação de versões do jogo.

#include "site/publicar.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

void uso() {
    std::fprintf(stderr,
                 "Uso:\n"
                 "  brejaval_publicar gerar-chaves --segredo ARQ\n"
                 "  brejaval_publicar publicar --segredo ARQ --origem PASTA_DO_JOGO --versao X.Y.Z --saida PASTA\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        uso();
        return 2;
    }
    std::string comando = argv[1];
    std::map<std::string, std::string> opcoes;
    for (int i = 2; i < argc; i += 2) {
        std::string nome = argv[i];
        if (nome.rfind("--", 0) != 0 || i + 1 >= argc) {
            std::fprintf(stderr, "Argumento inválido: %s\n", nome.c_str());
            uso();
            return 2;
        }
        opcoes[nome.substr(2)] = argv[i + 1];
    }
    // true quando falta uma opção obrigatória ou sobra uma desconhecida.
    auto falta = [&](std::initializer_list<const char*> nomes) {
        for (const char* n : nomes) {
            if (opcoes.count(n) == 0 || opcoes[n].empty()) {
                std::fprintf(stderr, "Falta --%s\n", n);
                return true;
            }
        }
        for (const auto& [nome, valor] : opcoes) {
            if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end()) {
                std::fprintf(stderr, "Opção desconhecida: --%s\n", nome.c_str());
                return true;
            }
        }
        return false;
    };

    if (comando == "gerar-chaves") {
        if (falta({"segredo"})) {
            uso();
            return 2;
        }
        Resultado<std::string> publica = gerar_chaves(opcoes["segredo"]);
        if (!publica) {
            std::fprintf(stderr, "Erro: %s\n", publica.erro.c_str());
            return 1;
        }
        std::printf("%s\n", publica->c_str());
        return 0;
    }
    if (comando == "publicar") {
        if (falta({"segredo", "origem", "versao", "saida"})) {
            uso();
            return 2;
        }
        Resultado<ResumoPublicacao> resumo =
            publicar(opcoes["segredo"], opcoes["origem"], opcoes["versao"], opcoes["saida"]);
        if (!resumo) {
            std::fprintf(stderr, "Erro: %s\n", resumo.erro.c_str());
            return 1;
        }
        std::printf("Versão %s publicada em %s: brejaval.zip com %zu arquivos (%ju bytes), assinatura e ver.txt.\n",
                    opcoes["versao"].c_str(), opcoes["saida"].c_str(), resumo->arquivos, resumo->bytes_pacote);
        std::printf("Chave pública: %s\n", resumo->chave_publica_hex.c_str());
        if (!resumo->fora.empty()) {
            std::string nomes;
            for (const auto& nome : resumo->fora) nomes += (nomes.empty() ? "" : ", ") + nome;
            std::printf("Fora do pacote (não são da pasta do jogo): %s\n", nomes.c_str());
        }
        return 0;
    }
    uso();
    return 2;
}
