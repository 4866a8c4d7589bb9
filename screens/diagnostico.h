#pragma once
// O relatório falado de diagnóstico: como o jogo está configurado.

#include <string>

// Monta o relatório, fala (interrompendo) e devolve o texto.
std::string falar_diagnostico();
// Monta o relatório sem falar.
std::string obter_relatorio_diagnostico();
