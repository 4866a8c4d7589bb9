#pragma once
// Saída de fala: o cliente do leitor de tela, ou o console quando não há.

#include <cstdint>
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

// Modo acolhedor. Quanto tempo um texto leva para ser dito, estimado pelo
// tamanho: o jogo não tem como saber quando o leitor de tela terminou.
uint32_t duracao_estimada_fala_ms(const std::string& texto);
// Um resultado que o jogador precisa ouvir inteiro (fim de partida, ronda
// limpa, despedidas). Com o modo acolhedor, entra na fila atrás do que está
// sendo dito e fica lembrado para `falta_ouvir_resultado_ms`; sem ele, é
// falar(texto). Segura para qualquer thread.
void falar_resultado(const std::string& texto);
// Milissegundos, pela estimativa, até o último resultado enfileirado acabar
// de ser dito; 0 quando nenhum espera (ou uma fala que interrompe o cortou).
uint32_t falta_ouvir_resultado_ms();

// Na saída do jogo (que não roda destrutores): espera, no máximo meio segundo,
// a biblioteca de fala entregar o que ainda tem na fila. Volta na hora sem ela.
void concluir_fala();

