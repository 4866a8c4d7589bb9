// falhas_escritor: grava sem parar, pelas funções do próprio jogo, as
// configurações e as listas do ranking (acréscimos e reenvios da cache a um
// site falso no loopback). O teste de morte súbita o mata com SIGKILL em
// momentos ao acaso e confere cada arquivo.
//
// Uso: falhas_escritor RAIZ PRIMEIRO_PASSO (APPDATA vem do ambiente).
// Escreve "pronto" e, ao fim de cada passo, "passo N" na saída de erro.

#include "core/config.h"
#include "core/constantes.h"
#include "core/constantes_costura.h"
#include "falhas/passos_escrita.h"
#include "online/ranking.h"
#include "online/ranking_costura.h"
#include "online/servidor_falso.h"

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
    // O site só confirma as pontuações de pontos pares.
    apoio::ServidorFalso site([](const apoio::PedidoHttp& pedido) {
        long long pontos = 1;
        for (const auto& [nome, valor] : apoio::decodificar_formulario(pedido.corpo)) {
            if (nome == "ranking") pontos = nlohmann::json::parse(valor).value("pontos", 1LL);
            if (nome == "pontos") pontos = std::stoll(valor);
        }
        return falhas::site_aceita(pontos) ? apoio::RespostaFalsa(200, "sucesso") : apoio::RespostaFalsa(200, "recusada");
    });
    costura::UrlsEnvioRanking urls({site.url("/brejaval/ranking.php")});
    avisar("pronto");
    for (long long k = primeiro;; ++k) {
        config.substituir(falhas::configuracao_do_passo(k));
        salvar();
        const auto entrada = falhas::entrada_do_passo(k);
        ranking::_salvar_em_ranking_local(entrada);
        if (falhas::passo_de_reenvio(k)) {
            sincronizar_cache();
        } else {
            ranking::_salvar_no_cache(entrada);
        }
        avisar("passo " + std::to_string(k));
    }
}
