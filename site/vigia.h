#pragma once
// Os prazos das conexões do servidor. O pedido tem de chegar inteiro a tempo
// (cabeçalhos ou corpo gotejando são cortados); sem prazo enquanto o servidor
// trabalha; e enquanto a resposta sai, o cliente tem de receber um mínimo de
// bytes a cada janela. Uma tarefa periódica chama cortar_atrasadas.

#include "site/instante.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

struct MHD_Connection;

// O handshake TLS tem um prazo curto só dele, contado da abertura: um
// cliente de verdade o termina em milissegundos, e quem abre conexões e não
// manda nada devolve a vaga logo.
constexpr std::chrono::seconds PRAZO_HANDSHAKE{3};

// O prazo de uma conexão. Enquanto a resposta sai, o prazo é o fim da janela.
struct Vigia {
    int fd = -1;
    Instante prazo;
    Instante prazo_pedido;  // o do primeiro pedido, que vale depois do handshake
    bool handshake = false;  // no handshake TLS, com o prazo curto
    bool ativa = true;  // contando o prazo do pedido
    bool cortada = false;
    bool respondendo = false;       // contando a taxa da resposta
    std::uint64_t confirmados = 0;  // bytes que o cliente confirmou até o começo da janela
};

// As vigias das conexões abertas. Qualquer thread pode usar as funções abaixo.
struct Vigias {
    Vigias(std::chrono::seconds prazo_, std::uint64_t minimo_janela_) : prazo(prazo_), minimo_janela(minimo_janela_) {}
    const std::chrono::seconds prazo;
    const std::uint64_t minimo_janela;  // bytes que o cliente confirma em cada janela de `prazo`
    std::mutex trava;                   // guarda as tabelas
    std::unordered_map<MHD_Connection*, Vigia> tabela;
    std::unordered_map<int, MHD_Connection*> por_fd;
};

// Conexão nova: o prazo do primeiro pedido começa agora; com `tls`, o
// handshake tem de acabar em PRAZO_HANDSHAKE (ou no prazo, se menor).
void abrir_vigia(Vigias& vigias, MHD_Connection* conexao, int fd, bool tls);

// O handshake TLS da conexão deste fd terminou: vale o prazo do pedido.
void handshake_feito(Vigias& vigias, int fd);

// A conexão fechou (depois disso a microhttpd fecha o fd).
void encerrar_vigia(Vigias& vigias, MHD_Connection* conexao);

// Liga o prazo do pedido (contado de agora) ou o desliga, enquanto o
// servidor trabalha.
void vigiar(Vigias& vigias, MHD_Connection* conexao, bool ativa);

// A resposta começou a sair: daqui até o fim dela vale a taxa mínima.
void vigiar_resposta(Vigias& vigias, MHD_Connection* conexao);

// Corta as conexões que passaram do prazo ou ficaram abaixo da taxa.
void cortar_atrasadas(Vigias& vigias, Instante agora);

// Faz o fechamento do fd descartar o que falta enviar (RST).
void fechar_abortando(int fd);
