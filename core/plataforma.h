#pragma once
// Diferenças entre sistemas: bibliotecas dinâmicas, caminho do executável,
// reinício, navegador, pilha de chamadas, ambiente, console e fontes. Linux
// e Windows no mesmo arquivo.

#include "core/resultado.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Caminho absoluto do executável em execução.
std::filesystem::path caminho_executavel();

// Biblioteca dinâmica carregada; nunca é descarregada enquanto o jogo roda.
struct BibliotecaDinamica {
    void* handle = nullptr;
};

// Carrega a biblioteca do caminho (handle nunca nulo); a falha traz a mensagem do sistema.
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

// fopen com o caminho em qualquer idioma (no Windows, _wfopen em UTF-16).
std::FILE* abrir_arquivo_c(const std::filesystem::path& caminho, const char* modo);
// Leva ao disco o que já foi escrito e descarregado no arquivo. Devolve o
// erro (com errno mantido no Linux), ou vazio.
[[nodiscard]] std::string sincronizar_arquivo(std::FILE* f);

// Valor de uma variável de ambiente em UTF-8; vazio quando não existe.
std::string ler_ambiente(const char* nome);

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
