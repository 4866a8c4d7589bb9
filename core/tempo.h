#pragma once
// Fonte de milissegundos, espera bloqueante e o relógio de quadros.

#include <cstdint>

// Milissegundos desde o início (SDL_GetTicks, salvo quando um teste troca a fonte).
uint32_t ticks_ms();
// Espera bloqueante na thread principal (SDL_Delay, salvo quando um teste troca).
void esperar_ms(uint32_t ms);

// Relógio de quadros: tick(N) espera até 1/N s desde o tick anterior e
// devolve os milissegundos passados desde ele (incluindo esperas longas no meio).
struct Relogio {
    uint32_t ultimo;
    Relogio();
    uint32_t tick(int fps);
};
