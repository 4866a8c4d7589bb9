#pragma once
// Arquivos do jogo: abrir com o caminho em qualquer idioma (UTF-16 no
// Windows), acrescentar linhas a um log, levar ao disco e trocar um arquivo
// inteiro de forma atômica. Fora de core/plataforma, só por aqui.

#include "core/resultado.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

// Fecha o std::FILE no fim do escopo; o erro do fechamento se perde (para
// conferi-lo, `fechar_arquivo`).
struct FechaArquivo {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using ArquivoC = std::unique_ptr<std::FILE, FechaArquivo>;

// Fecha um descritor do sistema (de open, socket, pipe) no fim do escopo. O
// próprio número faz o papel do ponteiro do unique_ptr: -1 é nenhum, `get()`
// dá o número e `release()` o entrega a outro dono. O fechamento de cada
// sistema está em core/plataforma_arquivos.cpp.
struct FechaDescritor {
    struct pointer {
        int fd = -1;
        pointer() = default;
        pointer(std::nullptr_t) {}
        pointer(int descritor) : fd(descritor) {}
        operator int() const { return fd; }
        explicit operator bool() const { return fd >= 0; }
        friend bool operator==(pointer, pointer) = default;
    };
    void operator()(pointer p) const noexcept;
};
using DescritorArquivo = std::unique_ptr<int, FechaDescritor>;

// Abre o arquivo no modo dado, como no C ("rb", "wb", "ab"...). A falha traz
// "caminho: motivo".
Resultado<ArquivoC> abrir_arquivo(const std::filesystem::path& caminho, const char* modo);

// Descarrega o buffer e leva ao disco o que foi escrito (fsync no Linux,
// FlushFileBuffers no Windows). Devolve o erro, ou vazio.
[[nodiscard]] std::string sincronizar(std::FILE* f);

// Fecha e solta o arquivo, conferindo o fechamento (numa escrita, o disco
// cheio pode aparecer só aqui). Devolve o motivo da falha, ou vazio.
[[nodiscard]] std::string fechar_arquivo(ArquivoC& f);

// Acrescenta `linha` ao fim do arquivo numa única escrita, com a quebra de
// linha final quando ela não a traz. Quem escreve no mesmo arquivo de várias
// threads as reveza. Devolve o erro, ou vazio.
[[nodiscard]] std::string acrescentar_linha(const std::filesystem::path& caminho, const std::string& linha);

// Acrescenta `linha` a um log do jogo como acrescentar_linha, uma escrita de
// cada vez entre as threads, e esquece a falha: um log que não pode ser
// escrito não tem a quem contá-la. Qualquer thread; a trava dela é a última
// que se toma (quem segura outra pode chamar aqui).
void registrar_linha(const std::filesystem::path& caminho, const std::string& linha) noexcept;

// Grava `conteudo` no temporário `destino`.tmp e o renomeia sobre `destino`.
// Pode ser chamada de qualquer thread. Devolve a mensagem de erro, ou vazio.
[[nodiscard]] std::string gravar_atomico(const std::filesystem::path& destino, const std::string& conteudo);

// O caminho em UTF-8, para mensagens (o mesmo nos dois sistemas).
std::string texto_caminho(const std::filesystem::path& caminho);

// Lê o arquivo inteiro; a falha (não existe, não pode ser lido) traz a mensagem.
Resultado<std::string> ler_arquivo(const std::filesystem::path& caminho);
