#pragma once
// Início, laço principal, fim do jogo e registros de falha.

#include "core/tela.h"
#include "core/tempo.h"
#include "match/partida.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Texto do relatório de falha: a pilha (mais externa primeiro) e a última
// linha "tipo: mensagem", terminando em quebra de linha.
std::string montar_relatorio(const std::string& tipo, const std::string& valor, const std::vector<std::string>& tb);

// Gancho de último recurso: grava brejaval.log na pasta de trabalho atual e avisa no console.
void gravar_erro(const std::string& tipo, const std::string& valor, const std::vector<std::string>& tb);

// Instala gravar_erro para exceções não tratadas e, para os sinais fatais,
// um relatório equivalente escrito só com chamadas seguras num tratador de sinal.
void instalar_gancho_erros();

// A fundação, antes da checagem de atualização e da janela: caminhos e pasta
// do usuário; configurações com a biblioteca de fala; SDL, mixer e banco de
// sons; os sons da cabana e do mapa, a partida do processo (o primeiro mapa
// e o jogador), o apito e a parede. Devolve a partida; uma falha aqui sobe
// como exceção.
Partida iniciar_fundacao();

// Troca o processo pelo mesmo executável, sem argumentos. Só volta lançando erro.
void reiniciar_aplicacao();

// Abre a janela, roda o laço de estados na partida e termina com finalizar().
void iniciar_jogo(Partida& partida);

// Despedida, salvar, fechar áudio e mídia e parar as threads de segundo
// plano; o processo acaba com a volta de main, com status 0.
void finalizar();

// Para os envios de pontuação e os trabalhos de esperas canceladas, espera
// cada um (5 s no total, no máximo) e a gravação do ranking em curso.
void encerrar_segundo_plano();

// Os estados do laço principal: o menu principal, ou o fim do jogo.
enum class EstadoJogo { menu, sair };

// Uma tela do laço de estados: devolve o próximo estado (nenhum: o laço acaba).
using TelaDeEstado = std::function<std::optional<EstadoJogo>(Tela&, Relogio&)>;

// O laço de estados, protegido: falhas vão para erro_critico.log e são anunciadas.
// `menu` é a tela do estado menu; iniciar_jogo passa o menu principal.
void rodar_laco_estados(Tela& tela, Relogio& relogio, const TelaDeEstado& menu);

// Ponto de entrada do executável; devolve o status de saída, que main devolve.
int executar_lancador();
