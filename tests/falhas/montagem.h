#pragma once
// Sistemas de arquivos de verdade para os testes de falhas: um tmpfs pequeno
// (disco cheio) ou só de leitura, montado num espaço de montagens próprio.
// Precisa ser root (CAP_SYS_ADMIN); sem isso os testes que o usam são pulados.

#include <cstdint>
#include <filesystem>
#include <string>

namespace falhas {

// Passa a thread que chama (e os processos que ela criar depois) para um
// espaço de montagens privado: o que se montar nele nunca aparece fora do
// processo e some com ele, mesmo se o teste cair. Devolve o erro, ou vazio.
std::string montagens_proprias();

// tmpfs montado em `ponto` (que precisa existir) até o fim do escopo.
struct Tmpfs {
    std::filesystem::path ponto;
    std::string erro;  // vazio quando montou
    Tmpfs(const std::filesystem::path& ponto, std::uint64_t bytes);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    // Remonta com outro tamanho e/ou só de leitura; devolve o erro, ou vazio.
    std::string remontar(std::uint64_t bytes, bool so_leitura);
};

// Bytes que um arquivo de `tamanho` bytes ocupa no tmpfs (páginas inteiras).
std::uint64_t em_paginas(std::uint64_t tamanho);

}  // namespace falhas
