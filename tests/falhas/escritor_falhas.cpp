// falhas_escritor: grava sem parar, pelas funções do próprio jogo, as
// configurações e as listas do ranking. O teste de morte súbita o mata com
// SIGKILL em momentos ao acaso e confere cada arquivo.
//
// Uso: falhas_escritor RAIZ PRIMEIRO_PASSO (APPDATA vem do ambiente).
// Escreve "pronto" e, ao fim de cada passo, "passo N" na saída de erro.

#include "core/config.h"
#include "core/constantes.h"
#include "core/constantes_costura.h"
#include "falhas/passos_escrita.h"
#include "online/ranking.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
void avisar(const std::string& linha) {
    std::string s = linha + "\n";
    // Uma escrita só: a linha chega inteira ao cano mesmo se a morte vier logo depois.
    ssize_t n = ::write(STDERR_FILENO, s.data(), s.size());
    (void)n;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        avisar("Uso: falhas_escritor RAIZ PRIMEIRO_PASSO");
        return 2;
    }
    costura::RaizDoJogo raiz{std::filesystem::path(argv[1])};
    iniciar_caminhos();
    const long long primeiro = std::atoll(argv[2]);
    avisar("pronto");
    for (long long k = primeiro;; ++k) {
        config.substituir(falhas::configuracao_do_passo(k));
        salvar();
        const auto entrada = falhas::entrada_do_passo(k);
        ranking::_salvar_em_ranking_local(entrada);
        ranking::_salvar_no_cache(entrada);
        avisar("passo " + std::to_string(k));
    }
}
