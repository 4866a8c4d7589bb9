#pragma once
// A ajuda das teclas de uma tela: o que o F1 do modo acolhedor fala e o que o
// manual confere. As linhas vêm da tabela de teclas da própria tela
// (core/teclas_tela.h); todas as telas juntas, em screens/teclas_telas.h.

#include <string>
#include <vector>

// Uma tecla (ou um grupo delas) e o que ela faz na tela.
struct TeclaAjuda {
    std::string tecla;
    std::string acao;
};

// As teclas de uma tela, na ordem em que a ajuda as diz.
struct AjudaTela {
    std::string tela;  // o nome dito no começo da ajuda
    std::vector<TeclaAjuda> teclas;
};

// As frases que a ajuda do menu principal diz nos dois modos: as teclas do
// histórico valem em toda tela, e o manual é o lugar de tudo.
inline constexpr const char* AJUDA_HISTORICO =
    "Em qualquer tela, F3 repete a última fala, F4 volta e F5 avança no histórico das falas.";
inline constexpr const char* AJUDA_MANUAL = "O manual completo está no arquivo manual.html, na pasta do jogo.";

// Os nomes das telas nas tabelas.
namespace ajuda {
inline constexpr const char* MENU_PRINCIPAL = "Menu principal";
inline constexpr const char* CONFIGURACOES = "Configurações";
inline constexpr const char* GALERIA = "Galeria de sons";
inline constexpr const char* PARTIDA = "Partida";
inline constexpr const char* TUTORIAL = "Tutorial";
inline constexpr const char* CAPITULOS = "Capítulos das missões";
inline constexpr const char* BRIEFING = "Briefing da missão";
inline constexpr const char* CABANA = "Mercadinho do Kaspel";
inline constexpr const char* LOJA_PATOS = "Loja dos Patos";
inline constexpr const char* LOGIN_KDX = "Login Clube KDX";
inline constexpr const char* RANKING = "Ranking";
inline constexpr const char* ENTRADA_TEXTO = "Entrada de texto";
}  // namespace ajuda

// "Ajuda de {tela}. {tecla}: {ação}. ... {AJUDA_HISTORICO}" (no menu
// principal, mais AJUDA_MANUAL); vazio para uma tela sem teclas.
std::string texto_ajuda(const AjudaTela& ajuda);
// Fala a ajuda (interrompendo); nada para uma tela sem teclas.
void falar_ajuda(const AjudaTela& ajuda);
