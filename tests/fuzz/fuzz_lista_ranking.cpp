// A lista do ranking tirada de uma resposta qualquer do servidor, e o que o
// visor fala e desenha com ela.

#include "apoio_fuzz.h"

#include "core/texto.h"
#include "online/menu_ranking.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::exigir;
using menu_ranking::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string corpo(reinterpret_cast<const char*>(dados), tamanho);
    const ordered_json lista = menu_ranking::_extrair_lista_json(corpo);
    exigir(lista.is_array(), "a extração sempre dá uma lista");
    // O visor fica com uma cópia das dez primeiras entradas.
    menu_ranking::Visor visor;
    for (std::size_t i = 0; i < lista.size() && i < menu_ranking::MAX_ENTRADAS; ++i) visor.lista.push_back(lista[i]);

    std::string jogador = "Herói";
    if (!lista.empty() && lista[0].is_object() && lista[0].contains("nome") && lista[0]["nome"].is_string())
        jogador = lista[0]["nome"].get<std::string>();
    for (std::size_t i = 0; i < lista.size() && i < menu_ranking::MAX_ENTRADAS; ++i) {
        const int indice = static_cast<int>(i);
        const std::string fala = menu_ranking::fala_posicao(lista, indice, jogador);
        exigir(!fala.empty() && utf8_valido(fala), "a fala de uma posição é UTF-8 válido");
        exigir(utf8_valido(menu_ranking::linha_entrada(lista[i], indice, jogador)), "a linha desenhada é UTF-8 válido");
    }
    exigir(menu_ranking::fala_posicao(lista, static_cast<int>(lista.size()), jogador).empty(),
           "fora da lista não há fala");

    if (!lista.empty()) {
        // A mesma lista volta igual, sozinha ou no meio de um aviso do servidor.
        const std::string texto = lista.dump();
        exigir(menu_ranking::_extrair_lista_json(texto) == lista, "a lista volta igual do próprio JSON");
        exigir(menu_ranking::_extrair_lista_json("Aviso: servidor lento\n" + texto + "\n-- fim") == lista,
               "a lista volta igual do meio de outro texto");
    }
    return 0;
}
