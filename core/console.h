#pragma once
// Canal de diagnóstico: cada linha vai inteira para a saída padrão e é descarregada na hora.

#include <string>

// Escreve uma linha (sem a quebra final) no console; segura para qualquer thread.
void console(const std::string& linha);
