// brejaval_site: o site do jogo.

#include "site/linha_comando.h"
#include "site/servidor.h"

#include <string>

namespace {

// Turns the command line into an OpcoesServidor and starts the game's site with it. main passes a
// lambda to rodar_comando; it calls opcoes_servidor, which copies the texts, then reads the two
// groups of numbers, and last checks the options that depend on each other. A refused value goes
// to recusar_linha with its explanation, and executar_servidor runs only with a complete set of
// options.
const FormaComando FORMA = {
    "Uso: brejaval_site --porta N --banco ARQ.db --arquivos PASTA (--cert CERT.pem --chave CHAVE.pem | --http)\n"
    "                   [--endereco 127.0.0.1] [--prazo S] [--taxa-minima KIB] [--conexoes N]\n"
    "                   [--conexoes-por-endereco N] [--rajada-pontuacoes N] [--pontuacoes-guardadas N]\n"
    "                   [--pontuacoes-por-endereco N] [--registros-limite N] [--usuario NOME]\n",
    {{"",
      {{"--porta", true, true},
       {"--banco", true, true},
       {"--arquivos", true, true},
       {"--cert"},
       {"--chave"},
       {"--http", false},
       {"--endereco"},
       {"--prazo"},
       {"--taxa-minima"},
       {"--conexoes"},
       {"--conexoes-por-endereco"},
       {"--rajada-pontuacoes"},
       {"--pontuacoes-guardadas"},
       {"--pontuacoes-por-endereco"},
       {"--registros-limite"},
       {"--usuario"}}}}};

// As opções do servidor a partir da linha lida; a falha traz a explicação.
Resultado<OpcoesServidor> opcoes_servidor(const LinhaComando& linha) {
    // Starts with the defaults of the struct; the loops below write only the options that were
    // given.
    OpcoesServidor o;
    o.http = linha.tem("--http");
    // Each pair holds a pointer to a field of o, so writing through destino changes o even though
    // the pair is copied. The first element names std::pair so that the type of the whole list can
    // be deduced.
    for (auto [nome, destino] : {std::pair{"--banco", &o.banco},
                                 {"--arquivos", &o.arquivos},
                                 {"--cert", &o.cert},
                                 {"--chave", &o.chave},
                                 {"--endereco", &o.endereco},
                                 {"--usuario", &o.usuario}}) {
        if (linha.tem(nome)) *destino = linha.valor(nome);
    }
    // Porta e segundos: de 0 a 65535 só de dígitos; só a porta pode ser 0 (uma livre).
    for (auto [nome, destino] : {std::pair{"--porta", &o.porta},
                                 {"--prazo", &o.prazo_pedido_s},
                                 {"--conexoes", &o.conexoes_maximas},
                                 {"--conexoes-por-endereco", &o.conexoes_por_endereco},
                                 {"--taxa-minima", &o.taxa_minima_kib}}) {
        if (!linha.tem(nome)) continue;
        // ler_porta serves the other fields too, since they share the port's range.
        std::optional<int> valor = ler_porta(linha.valor(nome));
        // Comparing the pointers tells which field is being read: --porta 0 passes, --prazo 0 is
        // refused.
        if (!valor || (destino != &o.porta && *valor == 0)) {
            return Erro{"Valor inválido para " + std::string(nome) + ": " + linha.valor(nome)};
        }
        *destino = *valor;
    }
    // Tamanhos: de 1 a um bilhão.
    for (auto [nome, destino] : {std::pair{"--registros-limite", &o.registros_limite},
                                 {"--rajada-pontuacoes", &o.rajada_pontuacoes},
                                 {"--pontuacoes-guardadas", &o.pontuacoes_guardadas},
                                 {"--pontuacoes-por-endereco", &o.pontuacoes_por_endereco}}) {
        if (!linha.tem(nome)) continue;
        // The lower limit of 1 refuses zero and also keeps negative numbers away from the
        // conversion to size_t, where they would become huge.
        std::optional<std::int64_t> valor = ler_inteiro(linha.valor(nome), 1, 1000000000);
        if (!valor) return Erro{"Valor inválido para " + std::string(nome) + ": " + linha.valor(nome)};
        *destino = static_cast<std::size_t>(*valor);
    }
    // The default is not empty, so this catches an --endereco given with an empty value.
    if (o.endereco.empty()) return Erro{"Endereço vazio."};
    // These two checks leave two valid forms: --http alone, or --cert and --chave together. --http
    // with --cert stops here; --cert without --chave stops at the next check.
    if (o.http && (!o.cert.empty() || !o.chave.empty())) return Erro{"Use --http ou --cert e --chave, não os dois."};
    if (!o.http && (o.cert.empty() || o.chave.empty()))
        return Erro{"HTTPS precisa de --cert e --chave (ou use --http)."};
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    return rodar_comando(FORMA, argc, argv, [](const LinhaComando& linha) {
        Resultado<OpcoesServidor> opcoes = opcoes_servidor(linha);
        if (!opcoes) return recusar_linha(FORMA, opcoes.erro);
        return executar_servidor(*opcoes);
    });
}
