#include "core/config.h"
#include "core/constantes.h"

#include <gtest/gtest.h>

TEST(Config, PadroesNaOrdem) {
    restaurar_padroes();
    EXPECT_EQ(serializar_config(config.dados),
              "{\n    \"nvda\": true,\n    \"logo_sound\": true,\n    \"volume_musica\": 0.3,\n"
              "    \"volume_efeitos\": 0.8,\n    \"volume_ambiente\": 0.6,\n    \"enviar_ranking\": true,\n"
              "    \"player_name\": \"Herói\"\n}");
}
