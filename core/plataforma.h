#pragma once
// Diferenças entre sistemas: bibliotecas dinâmicas, caminho do executável,
// reinício, navegador e pilha de chamadas. Linux aqui; Windows no mesmo arquivo.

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

// Carrega a biblioteca do caminho; em falha devolve handle nulo e a mensagem em `erro`.
BibliotecaDinamica carregar_biblioteca(const std::filesystem::path& caminho, std::string& erro);
// Endereço de uma função exportada, ou nulo.
void* simbolo_biblioteca(const BibliotecaDinamica& bib, const char* nome);

// Substitui o processo pelo mesmo executável, sem argumentos. Só volta em falha.
void reexecutar_processo(std::string& erro);

// Abre um endereço no navegador padrão sem passar por um shell e sem esperar
// o navegador; false quando nem foi possível chamá-lo.
bool abrir_navegador(const std::string& url);

// Pilha de chamadas atual, da mais externa para a mais interna, sem os
// `pular` quadros mais internos.
std::vector<std::string> pilha_de_chamadas(int pular = 0);
