#pragma once
// Escrita de arquivos de texto com troca atômica.

#include <filesystem>
#include <optional>
#include <string>

// Grava `conteudo` no temporário `destino`.tmp e o renomeia sobre `destino`.
// Pode ser chamada de qualquer thread. Devolve a mensagem de erro, ou vazio em sucesso.
std::string gravar_atomico(const std::filesystem::path& destino, const std::string& conteudo);

// Lê o arquivo inteiro; nullopt quando não existe ou não pode ser lido
// (a mensagem vai para `erro` quando este não é nulo).
std::optional<std::string> ler_arquivo(const std::filesystem::path& caminho, std::string* erro = nullptr);
