#pragma once
// Saída de fala: o cliente do leitor de tela, ou o console quando não há.

#include <string>
#include <type_traits>

// Carrega library/nvdaControllerClient64.dll da raiz do jogo (uma vez, no início).
void inicializar_nvda();
// true quando a biblioteca de fala foi carregada.
bool nvda_carregada();
// Fala o texto; interromper=true corta a fala em curso. Segura para qualquer thread.
void falar(const std::string& texto, bool interromper = true);
inline void falar(const char* texto, bool interromper = true) { falar(std::string(texto), interromper); }
template <typename N, typename = std::enable_if_t<std::is_arithmetic_v<N>>>
void falar(N numero, bool interromper = true) {
    falar(std::to_string(numero), interromper);
}
// Na saída do jogo (que não roda destrutores): espera, no máximo meio segundo,
// a biblioteca de fala entregar o que ainda tem na fila. Volta na hora sem ela.
void concluir_fala();

