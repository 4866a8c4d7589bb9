#pragma once
// O relógio do site: monotônico, para os prazos das conexões e os limites de
// uso. Não é o relógio de quadros do jogo (Relogio, em core/tempo.h).

#include <chrono>

using RelogioMonotono = std::chrono::steady_clock;
using Instante = RelogioMonotono::time_point;
