#pragma once
// Tabela de endereços do site usados pelo jogo (montados a partir de
// core/constantes.h) e os cabeçalhos que cada troca leva.

#include <array>
#include <string>
#include <vector>

// Textos constantes sem destrutor: threads de envio soltas os usam até a saída.

// User-Agent do envio e do download do ranking.
inline constexpr const char* USER_AGENT_RANKING =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0 Safari/537.36";
// User-Agent do login do clube.
inline constexpr const char* USER_AGENT_KDX = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Brejaval/1.0";

// Formas de consulta da lista em ranking.php, na ordem de tentativa; o
// número n vem logo depois do "v=".
inline constexpr std::array<const char*, 3> CONSULTAS_LISTA_SCRIPT = {"?formato=json&v=", "?acao=listar&v=", "?v="};
// Forma de consulta da lista em ranking.json.
inline constexpr const char* CONSULTA_LISTA_JSON = "?v=";

// Tira endereços vazios e repetidos (fica a primeira ocorrência), mantendo a ordem.
std::vector<std::string> urls_unicas(const std::vector<std::string>& lista);

// Lista de envio de pontuação: URL_RANKING seguido de URLS_RANKING, sem vazios nem repetidos.
std::vector<std::string> urls_envio_ranking();
// Bases do download da lista: URLS_RANKING_JSON e depois URL_RANKING_JSON, sem repetidos.
std::vector<std::string> bases_lista_json();
// Bases do download da lista pelo script: URLS_RANKING e depois URL_RANKING, sem repetidos.
std::vector<std::string> bases_lista_script();
// Endereços do download da lista, na ordem: cada base JSON com "?v=n", depois
// cada base de script com as três consultas. n é sorteado (1–99999) para cada um.
std::vector<std::string> enderecos_lista_ranking();
