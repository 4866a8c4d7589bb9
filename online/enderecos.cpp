/*
 * Builds the ordered address lists for sending and downloading the ranking, passing each set of
 * bases through urls_unicas before any query is added.
 */
#include "online/enderecos.h"

#include "core/aleatorio.h"
#include "core/constantes.h"

#include <algorithm>

std::vector<std::string> urls_unicas(const std::vector<std::string>& lista) {
    std::vector<std::string> saida;
    for (const auto& url : lista) {
        if (url.empty() || std::find(saida.begin(), saida.end(), url) != saida.end()) continue;
        saida.push_back(url);
    }
    return saida;
}

std::vector<std::string> urls_envio_ranking() {
    std::vector<std::string> lista{URL_RANKING};
    // Position decides which duplicate survives: with URLS_RANKING {B, A} and URL_RANKING A, this
    // gives A, B, while bases_lista_script gives B, A.
    lista.insert(lista.end(), URLS_RANKING.begin(), URLS_RANKING.end());
    return urls_unicas(lista);
}

std::vector<std::string> bases_lista_json() {
    std::vector<std::string> lista = URLS_RANKING_JSON;
    lista.push_back(URL_RANKING_JSON);
    return urls_unicas(lista);
}

std::vector<std::string> bases_lista_script() {
    std::vector<std::string> lista = URLS_RANKING;
    lista.push_back(URL_RANKING);
    return urls_unicas(lista);
}

std::vector<std::string> enderecos_lista_ranking() {
    std::vector<std::string> saida;
    // Duplicates are gone before the random number is added, since it would make equal bases look
    // different. Two JSON bases and one script base give 2 + 3 = 5 addresses.
    for (const auto& base : bases_lista_json()) saida.push_back(base + CONSULTA_LISTA_JSON + std::to_string(uniforme(1, 99999)));
    for (const auto& base : bases_lista_script()) {
        for (const char* consulta : CONSULTAS_LISTA_SCRIPT) saida.push_back(base + consulta + std::to_string(uniforme(1, 99999)));
    }
    return saida;
}
