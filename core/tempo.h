#pragma once
// Fonte de milissegundos, esperas bloqueantes e o relógio de quadros.

#include <cstdint>
#include <functional>

// Milissegundos desde o início (SDL_GetTicks, salvo quando um teste troca a fonte).
uint32_t ticks_ms();
// Espera bloqueante na thread principal (SDL_Delay, salvo quando um teste troca).
void esperar_ms(uint32_t ms);
// Espera `ms` como esperar_ms, mas a espera de verdade é `dormir(ms)`, que
// pode acabar antes (a pausa que a saída do jogo corta). A dos testes é a mesma.
void esperar_ms_com(uint32_t ms, const std::function<void(uint32_t)>& dormir);
// Espera até chegar um evento do SDL ou passar `ms` (a espera do laço de tela).
// Quando um teste troca a espera, é a dele que roda aqui também.
void esperar_evento_ms(uint32_t ms);

// Relógio de quadros. O prazo de cada quadro é contado a partir de um ponto
// fixo (a base), arredondado para o milissegundo de cima: N quadros levam um
// segundo em média, sem deriva. Um atraso menor que um quadro é recuperado no
// quadro seguinte; um atraso maior (uma pausa, a cabana, um pedido à rede)
// recomeça a contagem dali, sem rajada de quadros para tirar o atraso.
struct Relogio {
    Relogio();
    // Espera até o prazo do próximo quadro a `fps` por segundo e devolve os
    // milissegundos desde a marca anterior (pausas longas no meio incluídas).
    // fps <= 0: não espera.
    uint32_t marcar_quadro(int fps);
    // Milissegundos até o prazo do próximo quadro a `fps` (0 quando já venceu).
    uint32_t falta(int fps) const;

    uint32_t ultimo;       // instante da marca anterior
    uint32_t base;         // instante do quadro 0 da contagem corrente
    uint32_t quadros = 0;  // quadros desde a base (menos que fps)
    int fps_base = 0;      // taxa da contagem corrente; outra taxa recomeça da última marca

private:
    uint32_t prazo(int fps) const;
};
