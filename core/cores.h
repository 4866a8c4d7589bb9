#pragma once
// As cores das telas, num lugar só: as que várias telas repetem têm nome
// próprio, e cada tela tem o seu conjunto, que ela usa com
// `using namespace cores::<tela>;` (as de nome próprio, com `using cores::X;`). As cores só servem a quem assiste: o
// jogador ouve tudo o que a tela mostra.

#include "core/constantes.h"

namespace cores {

inline constexpr Cor DOURADO{255, 215, 0};
inline constexpr Cor CIANO{0, 255, 255};
inline constexpr Cor VERDE{0, 255, 0};
inline constexpr Cor VERMELHO{255, 0, 0};
inline constexpr Cor AZUL_CLARO{180, 220, 255};
inline constexpr Cor CINZA_CLARO{220, 220, 220};
inline constexpr Cor CINZA{100, 100, 100};
// O fundo e as opções apagadas das configurações e da galeria de sons.
inline constexpr Cor AZUL_FUNDO{10, 25, 50};
inline constexpr Cor CINZA_AZULADO{100, 150, 150};

namespace menu_principal {
inline constexpr Cor FUNDO{5, 15, 40};
inline constexpr Cor COR_TITULO = DOURADO;
inline constexpr Cor COR_JOGADOR{0, 255, 150};
inline constexpr Cor COR_APAGADA = CINZA;
}  // namespace menu_principal

namespace configuracoes {
inline constexpr Cor FUNDO = AZUL_FUNDO;
inline constexpr Cor COR_TITULO = CIANO;
inline constexpr Cor COR_APAGADA = CINZA_AZULADO;
inline constexpr Cor COR_VALOR = DOURADO;
}  // namespace configuracoes

namespace galeria_sons {
inline constexpr Cor FUNDO = AZUL_FUNDO;
inline constexpr Cor COR_TITULO = CIANO;
inline constexpr Cor COR_APAGADA = CINZA_AZULADO;
}  // namespace galeria_sons

namespace tutorial {
inline constexpr Cor COR_TITULO = DOURADO;
inline constexpr Cor COR_RODAPE = AZUL_CLARO;
}  // namespace tutorial

namespace missoes {
inline constexpr Cor FUNDO_MENU{10, 10, 30};
inline constexpr Cor FUNDO_BRIEFING{5, 5, 15};
inline constexpr Cor CINZA_BLOQUEADO{80, 80, 80};
inline constexpr Cor CINZA_LINHA = CINZA;
}  // namespace missoes

namespace login_kdx {
inline constexpr Cor FUNDO{12, 18, 35};
inline constexpr Cor COR_TITULO = DOURADO;
inline constexpr Cor COR_STATUS = CINZA_CLARO;
inline constexpr Cor COR_APAGADA{120, 120, 120};
}  // namespace login_kdx

namespace loja_patos {
inline constexpr Cor FUNDO{18, 14, 28};
inline constexpr Cor COR_TITULO = DOURADO;
inline constexpr Cor COR_INFO = CINZA_CLARO;
inline constexpr Cor COR_APAGADA{150, 150, 150};
inline constexpr Cor COR_DESCRICAO = AZUL_CLARO;
inline constexpr Cor COR_AJUDA{200, 200, 200};
}  // namespace loja_patos

namespace cabana {
inline constexpr Cor FUNDO{25, 15, 10};
inline constexpr Cor COR_VITRINE = DOURADO;
inline constexpr Cor COR_NPC{0, 200, 255};
}  // namespace cabana

namespace visor_ranking {
inline constexpr Cor COR_TITULO = DOURADO;
inline constexpr Cor COR_SELECIONADA = VERDE;
inline constexpr Cor COR_NORMAL{200, 200, 200};
inline constexpr Cor COR_RODAPE = CINZA;
}  // namespace visor_ranking

}  // namespace cores
