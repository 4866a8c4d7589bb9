/*
 * Computes the expected state of the files from the step number alone, with no memory between
 * calls. A step's configuration and score are pure functions of k, and the text functions
 * serialize them, replaying the steps from 1 where the content accumulates. The same k therefore
 * gives the same bytes in whichever process asks.
 */
#include "falhas/passos_escrita.h"

#include "core/config.h"
#include "online/ranking.h"

namespace falhas {

namespace {
std::string texto_lista(const ordered_json& lista) {
    // Invalid UTF-8 is replaced instead of making dump throw.
    return lista.dump(4, ' ', false, ordered_json::error_handler_t::replace);
}
}  // namespace

ordered_json configuracao_do_passo(long long k) {
    ordered_json c = config_padrao();
    c["passo"] = k;
    // Tamanhos diferentes a cada passo: a morte cai em gravações de vários tamanhos.
    c["texto"] = std::string(static_cast<size_t>((k * 7919) % 6000), 'x') + " fim çã";
    c["volume_musica"] = static_cast<double>(k % 21) / 20.0;
    return c;
}

ordered_json entrada_do_passo(long long k) {
    ordered_json e = ordered_json::object();
    e["nome"] = "Caçador " + std::to_string(k);
    e["pontos"] = (k * 7919) % 1000;
    e["onda"] = k % 9 + 1;
    return e;
}

bool passo_de_reenvio(long long k) { return k % 4 == 0; }

bool site_aceita(long long pontos) { return pontos % 2 == 0; }

std::optional<std::string> config_depois_de(long long k) {
    if (k == 0) return std::nullopt;
    return serializar_config(configuracao_do_passo(k));
}

std::optional<std::string> ranking_depois_de(long long k) {
    if (k == 0) return std::nullopt;
    ordered_json lista = ordered_json::array();
    for (long long i = 1; i <= k; ++i) ranking::inserir_no_ranking(lista, entrada_do_passo(i));
    return texto_lista(lista);
}

// Scores for k = 1, 2, 3 are 919, 838, 757; the resend at step 4 drops 838, leaving entries 1 and
// 3.
std::optional<std::string> cache_depois_de(long long k) {
    ordered_json lista = ordered_json::array();
    bool existe = false;
    for (long long i = 1; i <= k; ++i) {
        if (!passo_de_reenvio(i)) {
            lista.push_back(entrada_do_passo(i));
            existe = true;
            continue;
        }
        if (!existe) continue;  // nada pendente: o reenvio não toca em arquivo nenhum
        ordered_json restantes = ordered_json::array();
        for (const auto& e : lista) {
            if (!site_aceita(e["pontos"].get<long long>())) restantes.push_back(e);
        }
        lista = restantes;
        existe = !lista.empty();  // sem pendentes, as duas cópias são apagadas
    }
    if (!existe) return std::nullopt;
    return texto_lista(lista);
}

}  // namespace falhas
