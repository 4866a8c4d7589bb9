#pragma once
// Saída de fala: o cliente do leitor de tela, ou o console quando não há.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Carrega library/nvdaControllerClient64.dll da raiz do jogo (uma vez, no início).
void inicializar_nvda();
// true quando a biblioteca de fala foi carregada.
bool nvda_carregada();
// Fala o texto; interromper=true corta a fala em curso. Segura para qualquer thread.
// Toda mensagem não vazia entra no histórico de falas.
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
// As teclas do histórico não o cortam: ele volta para a fila depois delas.
uint32_t falta_ouvir_resultado_ms();
// Modo acolhedor: o resultado enfileirado que ainda não começou (o que vem
// antes dele demora demais) passa na frente: corta o que se ouve e é dito
// agora, inteiro. Sem resultado esperando, ou já começado, nada muda.
void adiantar_resultado();
// Um aviso que precisa chegar inteiro (pato perto). Com o modo acolhedor,
// corta o que se ouve, a não ser outro aviso ou um resultado, atrás dos quais
// espera; e até ele acabar, falar_secundaria não o corta. Sem o modo, falar(texto).
void falar_aviso(const std::string& texto);
// Uma fala que o jogo solta sozinho e que vale menos que um aviso ou um
// resultado (pensamento de pato, radar, golpe). Com o modo acolhedor, espera
// na fila enquanto um deles é dito; sem o modo, ou sem eles, falar(texto).
void falar_secundaria(const std::string& texto);
// Modo acolhedor: um aviso ou um resultado ainda está sendo dito, pela estimativa.
bool fala_protegida_no_ar();

// Na saída do jogo (que não roda destrutores): espera, no máximo meio segundo,
// a biblioteca de fala entregar o que ainda tem na fila. Volta na hora sem ela.
void concluir_fala();

// ---- Histórico de falas ----

// Quantas mensagens o histórico guarda; a mais antiga sai quando chega outra.
inline constexpr std::size_t HISTORICO_FALAS_MAX = 100;
// Dito pelas teclas do histórico quando ainda não se falou nada.
inline constexpr const char* HISTORICO_VAZIO = "Nenhuma mensagem.";

// As últimas mensagens faladas, da mais antiga à mais nova, e onde o jogador
// está ao percorrê-las.
struct HistoricoFalas {
    std::deque<std::string> mensagens;
    // Índice da mensagem em que o passeio parou (0 = a mais antiga); vazio
    // desde a última mensagem nova, e o passeio recomeça da mais nova.
    std::optional<std::size_t> posicao;
};

// Guarda uma mensagem nova (vazias não contam) e recomeça o passeio.
void registrar_fala(HistoricoFalas& historico, const std::string& texto);
// A mais nova, ou HISTORICO_VAZIO.
std::string ultima_fala(const HistoricoFalas& historico);
// Anda uma mensagem (passo < 0: mais antiga; > 0: mais nova), parando nas
// pontas, e devolve o que dizer: "{mensagem} {n} de {total}.", contando da mais
// antiga; HISTORICO_VAZIO quando não há mensagens. Sem passeio em curso, os
// dois sentidos começam pela mais nova.
std::string andar_no_historico(HistoricoFalas& historico, int passo);

// O histórico do jogo: cópia das mensagens, da mais antiga à mais nova.
std::vector<std::string> falas_do_historico();
// Repete a última mensagem, interrompendo; depois de um passo no histórico,
// a mensagem em que o passeio parou, com a posição. Não entra no histórico.
void repetir_ultima_fala();
// Fala a mensagem anterior (passo −1) ou a seguinte (+1) do histórico, com a
// posição, interrompendo; nada disso entra no histórico.
void percorrer_historico(int passo);
