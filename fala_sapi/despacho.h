#pragma once
// Despacho das falas da biblioteca do Windows: as funções exportadas só põem
// pedidos numa fila curta; uma thread escolhe a saída (o leitor de tela do
// jogador, outro leitor, a voz do sistema) e outra faz as chamadas, com prazo.
// Não depende do Windows: os testes rodam no Linux, com saídas falsas.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace despacho {

// Como terminou uma chamada a uma saída.
enum class Entrega { entregue, falhou };

// Uma saída de fala. As funções rodam nas threads de chamadas e podem travar:
// o despacho desiste delas depois do prazo, e uma chamada presa pode coincidir
// com outra da mesma saída numa thread nova (elas precisam aguentar isso).
struct Saida {
    std::string nome;
    // Diz o texto; com interromper, corta antes o que a saída está dizendo.
    std::function<Entrega(const std::u16string& texto, bool interromper)> falar;
    // Para o que está sendo dito (opcional).
    std::function<void()> calar;
    // Mostra o texto na linha braille, sem falar (opcional).
    std::function<Entrega(const std::u16string& texto)> braille;
    // Pergunta se a saída está lá (opcional).
    std::function<Entrega()> testar;
    // Espera, até `ms`, a saída acabar de falar (opcional: só a que fala
    // dentro do processo, que a saída do jogo cortaria).
    std::function<void(unsigned ms)> esperar_terminar;
};

struct Opcoes {
    // Em ordem de preferência; uma fala que falha numa vai para a seguinte.
    std::vector<Saida> saidas;
    // Uma chamada sem resposta neste prazo é dada como travada.
    unsigned prazo_ms = 1000;
    // A saída que travou fica de fora por este tempo e depois é tentada de novo.
    unsigned pausa_ms = 2000;
    // Com tantas chamadas ainda presas numa saída, ela fica de fora até uma voltar.
    unsigned max_presas = 2;
    // Roda no começo de cada thread de chamadas (o COM do Windows).
    std::function<void()> preparar_thread;
    // Relógio em ms das pausas; vazio: o steady_clock.
    std::function<uint64_t()> agora_ms;
    // Avisado, na thread do despacho, quando a fala passa para outra saída
    // ("fala pelo NVDA.") ou quando nenhuma respondeu ("sem fala: NVDA falhou;
    // JAWS travou; SAPI em pausa."): para diagnóstico, só com ASCII.
    std::function<void(const std::string&)> ao_trocar;
};

struct Despacho;

// Começa o despacho (a thread fica solta: a DLL nunca espera por ela).
std::shared_ptr<Despacho> criar(Opcoes opcoes);

// As chamadas abaixo só mexem na fila: nunca esperam uma saída, a não ser
// testar e esperar_fila, que têm prazo.

// Para o que está sendo dito e descarta as falas que ainda não saíram.
void cancelar(Despacho& d);
// Acrescenta um texto; logo depois de cancelar, ele interrompe.
void falar(Despacho& d, std::u16string texto);
// Só na linha braille, pela primeira saída que tenha uma.
void braille(Despacho& d, std::u16string texto);
// 0 quando a primeira saída que sabe se testar responde; senão `sem_resposta`.
unsigned long testar(Despacho& d, unsigned long sem_resposta);
// Espera, até `ms`, tudo o que já foi pedido sair (e a voz de dentro do
// processo terminar). true quando terminou no prazo.
bool esperar_fila(Despacho& d, unsigned ms);

// Para os testes: a saída da última fala entregue (-1: nenhuma ainda), as
// chamadas ainda presas numa saída, e o fim da thread do despacho (espera a
// fila esvaziar e a thread sair).
int saida_atual(Despacho& d);
unsigned presas(Despacho& d, std::size_t saida);
void encerrar(Despacho& d);

}  // namespace despacho
