#pragma once
// Escrita de arquivos de texto com troca atômica.

#include "core/resultado.h"

#include <filesystem>
#include <string>

// Grava `conteudo` no temporário `destino`.tmp e o renomeia sobre `destino`.
// Pode ser chamada de qualquer thread. Devolve a mensagem de erro, ou vazio em sucesso.
[[nodiscard]] std::string gravar_atomico(const std::filesystem::path& destino, const std::string& conteudo);

// Lê o arquivo inteiro; a falha (não existe, não pode ser lido) traz a mensagem.
Resultado<std::string> ler_arquivo(const std::filesystem::path& caminho);
