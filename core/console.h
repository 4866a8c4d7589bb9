#pragma once
// Canal de diagnóstico: cada linha vai inteira para a saída padrão e é descarregada na hora.

#include <functional>
#include <string>

// Escreve uma linha (sem a quebra final) no console; segura para qualquer thread.
void console(const std::string& linha);

// Gancho de teste: recebe cada linha escrita (além da saída padrão). Vazio desliga.
void definir_espiao_console(std::function<void(const std::string&)> espiao);
