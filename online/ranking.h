#pragma once
// Envio de pontuações, ranking local e cache de envios pendentes.

#include <mutex>

// Guarda toda operação nos quatro arquivos do ranking (nunca durante uma requisição).
extern std::mutex RANKING_FILES_LOCK;
