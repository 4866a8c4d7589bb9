#pragma once
// Costura de teste das esperas do modo acolhedor (ver core/costura.h).

#include "core/acolhedor.h"
#include "core/costura.h"

#include <cstdint>

namespace costura {

// Espera, no máximo `limite_ms` de verdade, os trabalhos largados por esperas
// pela rede canceladas acabarem; false no prazo. Um teste que cancela chama
// isto antes de desfazer o que o trabalho usa (servidor falso, pastas).
bool aguardar_trabalhos_soltos(uint32_t limite_ms);

}  // namespace costura
