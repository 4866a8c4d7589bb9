#include "core/ajuda_teclas.h"

#include "core/fala.h"

namespace {
const TeclaAjuda F1{"F1", "esta ajuda"};
const TeclaAjuda SETAS_MENU{"Setas para cima e para baixo", "escolhem a opção"};
const TeclaAjuda ESPERA_REDE{"Escape, durante uma espera pela rede", "desiste da espera"};
}  // namespace

const std::vector<AjudaTela> TECLAS_POR_TELA = {
    {ajuda::MENU_PRINCIPAL,
     {SETAS_MENU,
      {"Enter", "confirma"},
      {"Home", "aumenta o volume da música; com Control, o dos efeitos"},
      {"End", "diminui o volume da música; com Control, o dos efeitos"},
      {"Escape, durante a espera pela rede ao abrir o jogo", "desiste de reenviar as pontuações pendentes, que "
                                                             "continuam guardadas"},
      F1}},
    {ajuda::CONFIGURACOES,
     {SETAS_MENU,
      {"Setas para a esquerda e para a direita", "mudam os volumes, o som da intro e o modo acolhedor"},
      {"Enter", "confirma"},
      {"Escape", "salva e volta ao menu principal"},
      F1}},
    {ajuda::GALERIA,
     {{"Setas para cima e para baixo", "escolhem o som e dizem o nome dele"},
      {"Enter", "toca o som escolhido"},
      {"Escape", "volta às configurações"},
      F1}},
    {ajuda::PARTIDA,
     {{"Setas ou W, A, S, D", "andam"},
      {"Espaço ou Control esquerdo", "atira"},
      {"N", "localiza o alvo mais próximo, com as casas de cada eixo"},
      {"G", "pega um item ou um ovo por perto"},
      {"H", "usa um apito"},
      {"Shift mais Enter", "fala com um personagem ou entra na cabana"},
      {"Tab ou F2", "fala o status"},
      {"C", "fala a posição e o terreno"},
      {"Control mais T", "para ou solta o relógio"},
      {"Barra", "envia a pontuação ao ranking"},
      {"Escape", "encerra a partida"},
      F1}},
    {ajuda::TUTORIAL,
     {{"Setas ou W, A, S, D", "andam"},
      {"N", "localiza o pato de treino"},
      {"Espaço ou Control esquerdo", "atira"},
      {"G", "pega o item de treino"},
      {"H", "usa o apito"},
      {"Tab ou F2", "fala o status"},
      {"Enter", "repete a instrução"},
      {"Escape", "volta ao menu principal"},
      F1}},
    {ajuda::CAPITULOS,
     {{"Setas para cima e para baixo", "escolhem o capítulo"},
      {"Enter", "abre o briefing do capítulo"},
      {"Escape", "volta ao menu principal"},
      F1}},
    {ajuda::BRIEFING,
     {{"Setas para cima e para baixo", "leem a linha anterior e a seguinte"},
      {"Espaço", "repete a linha"},
      {"Enter", "começa a missão"},
      {"Escape", "volta aos capítulos"},
      F1}},
    {ajuda::CABANA,
     {{"Setas ou W, A, S, D", "andam pela sala"},
      {"E", "conversa com um personagem, abre a vitrine ou compra o produto escolhido"},
      {"Setas para cima e para baixo, na vitrine", "escolhem o produto"},
      {"Escape, na vitrine", "fecha a vitrine"},
      {"C", "fala a posição e os pontos"},
      {"Shift mais Enter", "volta à partida"},
      F1}},
    {ajuda::LOJA_PATOS,
     {{"Setas para cima e para baixo", "escolhem o item"},
      {"Enter", "compra ou equipa"},
      {"F2", "fala o saldo e o item equipado"},
      {"Escape", "volta ao menu principal"},
      F1}},
    {ajuda::LOGIN_KDX,
     {SETAS_MENU, {"Enter", "confirma"}, {"Escape", "volta ao menu principal"}, ESPERA_REDE, F1}},
    {ajuda::RANKING,
     {{"Setas para cima e para baixo", "percorrem a lista"},
      {"Enter ou Escape", "voltam ao menu principal"},
      ESPERA_REDE,
      F1}},
    {ajuda::ENTRADA_TEXTO,
     {{"Letras, números e espaço", "digitam"},
      {"Backspace", "apaga o último caractere"},
      {"F2", "fala o que foi digitado"},
      {"Enter", "confirma"},
      {"Escape", "cancela"},
      F1}},
};

const std::vector<TeclaAjuda>& teclas_da_tela(const std::string& tela) {
    static const std::vector<TeclaAjuda> nenhuma;
    for (const AjudaTela& a : TECLAS_POR_TELA) {
        if (a.tela == tela) return a.teclas;
    }
    return nenhuma;
}

std::string texto_ajuda(const std::string& tela) {
    const std::vector<TeclaAjuda>& teclas = teclas_da_tela(tela);
    if (teclas.empty()) return "";
    std::string texto = "Ajuda de " + tela + ".";
    for (const TeclaAjuda& t : teclas) texto += " " + t.tecla + ": " + t.acao + ".";
    // As teclas do histórico valem em toda tela, e cada ajuda as lembra; o
    // menu principal, porta de entrada, diz também onde fica o manual.
    texto += std::string(" ") + AJUDA_HISTORICO;
    if (tela == ajuda::MENU_PRINCIPAL) texto += std::string(" ") + AJUDA_MANUAL;
    return texto;
}

void falar_ajuda(const std::string& tela) {
    const std::string texto = texto_ajuda(tela);
    if (!texto.empty()) falar(texto);
}
