#pragma once
// Costuras de teste da fala (ver core/costura.h).

#include "core/costura.h"
#include "core/fala.h"
#include "core/plataforma.h"

#include <functional>
#include <string>

namespace costura {

using FuncaoOuvinteFala = std::function<void(const std::string& texto, bool interromper)>;

// Recebe cada chamada de falar (texto, interromper), seja qual for o caminho.
struct OuvinteFala {
    explicit OuvinteFala(FuncaoOuvinteFala ouvinte);
    Troca<FuncaoOuvinteFala> troca;
};

// A biblioteca de fala fica descarregada: inicializar_nvda pode carregar
// outra, e a anterior volta no fim do escopo.
struct BibliotecaFalaDescarregada {
    BibliotecaFalaDescarregada();
    Troca<BibliotecaDinamica> troca;
};

// O histórico de falas começa vazio; o anterior volta no fim do escopo.
struct HistoricoFalasVazio {
    HistoricoFalasVazio();
    Troca<HistoricoFalas> troca;
};

// Esquece a estimativa do modo acolhedor (fila, resultado e aviso no ar): um
// teste com relógio falso não herda o que outro deixou na fila.
void zerar_estimativa_fala();

}  // namespace costura
