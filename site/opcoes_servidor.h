#pragma once
// As opções do servidor, num cabeçalho só delas: o atendimento as lê sem
// depender de quem abre o servidor (site/servidor.h).

#include <cstddef>
#include <string>

struct OpcoesServidor {
    int porta = -1;
    std::string banco;
    std::string arquivos;
    std::string cert;
    std::string chave;
    std::string endereco = "127.0.0.1";
    bool http = false;
    // Prazo para um pedido chegar inteiro (cabeçalhos e corpo), contado da
    // abertura da conexão ou do fim da resposta anterior.
    int prazo_pedido_s = 10;
    // Conexões abertas ao mesmo tempo: no total e por endereço.
    int conexoes_maximas = 2000;
    int conexoes_por_endereco = 64;
    // Registros de cada tabela de limites (login e pontuações): cheia, ela
    // recusa os endereços novos até um registro vencer.
    std::size_t registros_limite = 100000;
    // Pontuações que um endereço manda de uma vez (até um milhão); depois,
    // uma a cada 10 s. O jogo manda uma por onda vencida e uma no fim da
    // partida (e reenvia as pendentes ao abrir): 30 cobrem uma partida longa
    // ou um cache acumulado, e 360 por hora sobram para quem vence ondas
    // seguidas. A recusa (429) não gasta ficha, e o jogo guarda a pontuação
    // para reenviar depois.
    std::size_t rajada_pontuacoes = 30;
    // Quantas das melhores pontuações o banco guarda (ver Banco).
    std::size_t pontuacoes_guardadas = 1000;
    // Das guardadas, quantas um endereço (/64 no IPv6) pode ter: as suas melhores.
    std::size_t pontuacoes_por_endereco = 5;
    // Enquanto uma resposta sai, o cliente tem de receber ao menos isto (KiB
    // por segundo) em cada janela de prazo_pedido_s segundos.
    int taxa_minima_kib = 2;
    // Usuário para o qual o processo passa depois de abrir a porta e o
    // banco; vazio: continua como foi iniciado.
    std::string usuario;
};
