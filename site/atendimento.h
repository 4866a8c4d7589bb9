#pragma once
// O atendimento dos pedidos: o estado que o servidor divide entre as threads
// da rede e as de trabalho, as funções que a microhttpd chama e o trabalho
// das filas (gravar pontuações, conferir senhas). Quem abre e fecha tudo é
// executar_servidor (site/servidor.cpp).

#include "site/banco.h"
#include "site/entrada.h"
#include "site/leitura_pedido.h"
#include "site/limites.h"
#include "site/login.h"
#include "site/opcoes_servidor.h"
#include "site/respostas.h"
#include "site/trabalhadores.h"
#include "site/vagas.h"
#include "site/vigia.h"

#include <gnutls/gnutls.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

constexpr int RANKING_MAXIMO = 50;
constexpr std::size_t CORPO_MAXIMO = 64 * 1024;
// Endereço (caminho e consulta) e cabeçalhos de um pedido: os do jogo e os de
// um navegador ficam muito abaixo, e a memória da conexão (32 KiB) ainda os cabe.
constexpr std::size_t URL_MAXIMA = 4 * 1024;
constexpr std::size_t CABECALHOS_MAXIMOS = 16 * 1024;
// Pedidos de login esperando conferência; além disso, "ocupado" na hora.
constexpr std::size_t FILA_LOGIN_MAXIMA = 64;
// Os de um mesmo endereço (/64 no IPv6) na fila ou sendo conferidos: quem
// manda mais que isso de uma vez não tira a vez dos outros.
constexpr int FILA_LOGIN_POR_ENDERECO = 2;

// Um pedido HTTP. A microhttpd guarda o ponteiro entre as chamadas; ele é
// criado na primeira e liberado em pedido_terminado.
struct Pedido {
    Rota rota = Rota::nenhuma;
    std::string metodo;
    std::string caminho;
    std::string endereco;  // a chave de chave_endereco, para os limites e o registro
    std::string corpo;
    bool guardar_corpo = false;
    std::size_t recebidos = 0;
    bool despachado = false;  // suspenso, esperando um trabalhador
    unsigned status = 0;
    const char* desfecho = nullptr;  // do login, para o registro
    bool na_fila = false;          // a resposta já foi entregue à microhttpd
    bool vigiado = false;          // e a vigia já conta a taxa dela
    RespostaMhd propria;           // resposta feita pelo trabalhador
    MHD_Response* fixa = nullptr;  // ou uma das respostas que vivem com o servidor
};

struct TrabalhoPontuacao {
    MHD_Connection* conexao;
    Pedido* pedido;
    EntradaRanking entrada;
};

struct TrabalhoLogin {
    MHD_Connection* conexao;
    Pedido* pedido;
    CamposFormulario campos;
    std::string endereco;
    bool pagina;
};

// O estado do servidor no ar.
struct Site {
    Site(const OpcoesServidor& o, Banco& b, Login& l);
    const OpcoesServidor& opcoes;
    std::filesystem::path arquivos;
    Banco& banco;
    Login& login;
    // Pontuações por endereço (ver RegrasBalde e --rajada-pontuacoes).
    BaldeDeFichas pontuacoes;
    RespostaMhd sucesso_ranking;
    RespostaMhd nao_encontrado;
    RespostaMhd pagina_vazia;

    // A lista pronta: muda só quando chega uma pontuação.
    std::mutex trava_lista;
    RespostaMhd lista;

    FilaTrabalho<TrabalhoPontuacao> gravacao;
    FilaTrabalho<TrabalhoLogin> logins{FILA_LOGIN_MAXIMA};
    // Logins de cada endereço na fila ou sendo conferidos.
    std::mutex trava_logins;
    std::map<std::string, int> logins_por_endereco;

    // Chave dos tickets de sessão TLS: um cliente que volta (o jogo abre uma
    // conexão por pedido) retoma a sessão sem outra assinatura ECDSA.
    gnutls_datum_t chave_tickets{nullptr, 0};

    Vigias vigias;
    VagasConexao vagas;
};

// Refaz a resposta do ranking. Devolve o erro, ou vazio; a falha ao ler o
// banco vai também para o log.
[[nodiscard]] std::string atualizar_lista(Site& s);

// Grava as pontuações que chegaram juntas numa transação (um fsync para o
// lote) e retoma as conexões delas.
void gravar_lote(Site& s, std::vector<TrabalhoPontuacao>& lote);

// Confere um login (dezenas de milissegundos e 64 MiB) e retoma a conexão.
void conferir_login(Site& s, TrabalhoLogin& t);

// As funções que a microhttpd chama, com o Site como contexto: cada pedido,
// o fim de cada pedido e a abertura e o fechamento de cada conexão.
MHD_Result atender(void* cls, MHD_Connection* c, const char* url, const char* metodo, const char* versao,
                   const char* dados, size_t* tamanho, void** contexto);
void pedido_terminado(void* cls, MHD_Connection* c, void** contexto, MHD_RequestTerminationCode motivo);
void conexao_mudou(void* cls, MHD_Connection* c, void** socket, MHD_ConnectionNotificationCode codigo);
// A conexão recém-aceita deste endereço fica? Fora das vagas, é fechada na hora.
MHD_Result aceitar(void* cls, const sockaddr* endereco, socklen_t tamanho);
