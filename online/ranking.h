#pragma once
// Envio de pontuações, ranking local e cache de envios pendentes.

#include "core/constantes.h"
#include "core/resultado.h"
#include "core/segundo_plano.h"
#include "online/http.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Guarda toda operação nos quatro arquivos do ranking (nunca durante uma requisição).
extern std::mutex TRAVA_ARQUIVOS_RANKING;
// Grava a pontuação nas duas cópias do ranking local e dispara o envio numa
// thread de segundo plano. Thread principal; volta sem esperar a rede.
void enviar(long long pontos, long long onda);

// Reenvia as pontuações pendentes da cache (uma passada, 10 s por requisição)
// e tira delas as entregues. Bloqueia quem chama; nunca falha para ele.
void sincronizar_cache();

// Acrescenta "[data hora] mensagem" a ranking.log numa escrita só; falhas são ignoradas.
void registrar_log(const std::string& mensagem);

// Threads de envio ainda rodando.
int envios_em_andamento();
// Na saída do jogo: pede às threads de envio que parem (o envio em curso é
// largado, nem enviado nem guardado), espera cada uma até `prazo` e devolve
// quantas ficaram rodando. Thread principal.
int encerrar_envios(Prazo prazo);
// Espera os envios, também os largados numa saída, acabarem; true quando
// acabaram antes de `limite_ms` (testes).
bool aguardar_envios(uint32_t limite_ms);

namespace ranking {

using ordered_json = nlohmann::ordered_json;

// Leitura de um arquivo de lista: ausente ou sem array no topo = lista vazia;
// vazio ou JSON inválido = falha, com a mensagem.
Resultado<ordered_json> _carregar_lista_json(const fs::path& caminho);
// Grava a lista (recuo de 4, não-ASCII como está, sem quebra final) com troca
// atômica, criando a pasta. Devolve a mensagem de erro, ou vazio.
[[nodiscard]] std::string _salvar_lista_json(const fs::path& caminho, const ordered_json& dados);

// Acrescenta a entrada à lista, ordena de forma estável por (pontos, onda)
// decrescentes (ausente = 0) e fica com as 50 primeiras. Lança
// std::runtime_error se uma entrada não der para comparar.
void inserir_no_ranking(ordered_json& lista, const ordered_json& dados);
// Acrescenta a entrada às duas cópias do ranking local, cada uma por si.
void _salvar_em_ranking_local(const ordered_json& dados);
// Acrescenta a entrada às duas cópias da cache e avisa que ficou guardada.
void _salvar_no_cache(const ordered_json& dados);

// Lista de envio: URL_RANKING e URLS_RANKING sem vazios nem repetidos.
std::vector<std::string> _listar_urls_unicas();
// Entrega uma entrada: cada endereço, cada um dos dois formatos, até um
// sucesso. Lança quando a entrada não é um objeto JSON.
bool _entregar_pontuacao(const ordered_json& dados, long prazo_s);
// Julga uma resposta do servidor de ranking.
bool _resposta_indica_sucesso(const RespostaHttp& resposta);
// Corpo da thread de envio: três tentativas, pausas de 2 s, cache no fim.
void _processar_envio(const ordered_json& dados);

// Texto JSON numa linha com ", " e ": " e não-ASCII como está (campo `ranking`).
std::string texto_json(const ordered_json& valor);
// Chave canônica de uma entrada: o mesmo texto com os membros ordenados pelo nome.
std::string chave_canonica(const ordered_json& valor);
// Fica com a primeira entrada de cada chave canônica, na ordem.
ordered_json deduplicar(const ordered_json& lista);
// Linha do log para um instante, com a quebra final.
std::string formatar_linha_log(std::time_t quando, const std::string& mensagem);

}  // namespace ranking
