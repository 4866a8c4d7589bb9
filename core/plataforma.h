#pragma once
// Diferenças entre sistemas: bibliotecas dinâmicas, caminho do executável,
// reinício, navegador, pilha de chamadas, ambiente, hora local, console e
// fontes. Linux e Windows no mesmo arquivo.

#include "core/resultado.h"

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Caminho absoluto do executável em execução.
std::filesystem::path caminho_executavel();

// Biblioteca dinâmica carregada; nunca é descarregada enquanto o jogo roda.
struct BibliotecaDinamica {
    void* identificador = nullptr;
};

// Carrega a biblioteca do caminho (identificador nunca nulo); a falha traz a mensagem do sistema.
Resultado<BibliotecaDinamica> carregar_biblioteca(const std::filesystem::path& caminho);
// Endereço de uma função exportada, ou nulo.
void* simbolo_biblioteca(const BibliotecaDinamica& bib, const char* nome);

// Substitui o processo pelo mesmo executável, sem argumentos. Só volta em
// falha, com a mensagem. No Linux, SIGTERM e SIGINT ficam bloqueados na troca
// (um pedido de fechar que chegue nesse instante espera a nova imagem): ver
// `liberar_sinais_de_fechar`.
[[nodiscard]] std::string reexecutar_processo();
// Passa a ignorar SIGTERM e SIGINT em todas as threads (o jogo já está
// saindo); no Windows não faz nada.
void ignorar_sinais_de_fechar();
// Desbloqueia SIGTERM e SIGINT; chamar depois que o SDL instalou seus tratadores,
// para que um pedido de fechar guardado na troca de imagem vire evento de saída.
void liberar_sinais_de_fechar();

// Abre um endereço no navegador padrão sem passar por um shell e sem esperar
// o navegador. Devolve o erro quando nem foi possível chamá-lo, ou vazio.
[[nodiscard]] std::string abrir_navegador(const std::string& url);

// Pilha de chamadas atual, da mais externa para a mais interna, sem os
// `pular` quadros mais internos.
std::vector<std::string> pilha_de_chamadas(int pular = 0);

// ---- Relatório de uma falha fatal, de dentro do tratador do sinal ----
// Só chamadas seguras num tratador de sinal: nada de memória do heap (a falha
// pode ter vindo de dentro do malloc, com a trava dele presa) nem de stdio.

// Os sinais de falha fatal: memória inválida, abort, aritmética, instrução
// ilegal e, onde existe, erro de barramento.
std::vector<int> sinais_fatais();
// Instala `tratador` para os sinais fatais, em dose única: ao entrar nele a
// ação volta à padrão, e o mesmo sinal levantado lá dentro encerra o processo.
// Deixa pronto o desenrolador da pilha (a primeira chamada dele aloca).
void instalar_tratador_de_falhas(void (*tratador)(int));
// Abre (truncando) um arquivo da pasta de trabalho, de nome ASCII; -1 em falha.
int abrir_para_sinal(const char* nome);
// Escreve o texto inteiro no descritor (1 é a saída padrão); falhas ignoradas.
void escrever_para_sinal(int descritor, std::string_view texto);
void fechar_para_sinal(int descritor);
// Escreve a pilha atual no descritor, um quadro por linha começando com dois
// espaços, da mais externa para a mais interna, sem os `pular` quadros mais
// internos além desta função. Os nomes saem como o binário os guarda.
void escrever_pilha_para_sinal(int descritor, int pular);
// Encerra o processo pelo sinal, com a ação padrão dele; não volta.
[[noreturn]] void morrer_pelo_sinal(int sinal);

// Quando a ligação com o servidor gráfico X cai, o Xlib chama `acao` (que não
// volta) em vez de encerrar com exit(), que rodaria os destrutores globais
// com o jogo ainda em uso; e uma escrita num cano ou soquete fechado deixa de
// matar o jogo por SIGPIPE (só falha). Chamar com o vídeo do SDL já ligado,
// na thread principal; sem X11 (e no Windows) não faz nada.
void ao_perder_a_tela(void (*acao)());

// fopen com o caminho em qualquer idioma (no Windows, _wfopen em UTF-16).
std::FILE* abrir_arquivo_c(const std::filesystem::path& caminho, const char* modo);
// Leva ao disco o que já foi escrito e descarregado no arquivo. Devolve o
// erro (com errno mantido no Linux), ou vazio.
[[nodiscard]] std::string sincronizar_arquivo(std::FILE* f);

// Valor de uma variável de ambiente em UTF-8; vazio quando não existe.
std::string ler_ambiente(const char* nome);

// Data e hora locais de `quando`, "AAAA-MM-DD HH:MM:SS" (24 horas), com o
// fuso do sistema. Pode ser chamada de qualquer thread.
std::string data_hora_local(std::time_t quando);

// Caminho a partir de texto UTF-8 (no Windows um path feito de std::string
// seguiria a página de código ANSI).
std::filesystem::path caminho_utf8(const std::string& texto);

// Deixa o console pronto: no Windows a saída passa a ser UTF-8.
void preparar_console();

// Nome legível de um sinal, para o registro de falhas.
std::string descricao_sinal(int sinal);

// Arquivo TrueType de uma família ("Arial", "Consolas"); vazio se não há.
// Linux: fontconfig. Windows: a pasta de fontes do sistema.
std::string arquivo_de_fonte(const std::string& familia, bool negrito);
