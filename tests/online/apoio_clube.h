#pragma once
// Apoio dos testes do clube: procurar a senha em arquivos e digitar texto na tela.

#include "apoio/apoio.h"
#include "screens/apoio_telas.h"

#include <filesystem>
#include <string>
#include <vector>

namespace apoio {

// Os arquivos sob a pasta cujo conteúdo contém o texto.
inline std::vector<std::filesystem::path> arquivos_com(const std::filesystem::path& pasta, const std::string& texto) {
    std::vector<std::filesystem::path> achados;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec)) {
        if (e.is_regular_file() && ler(e.path()).find(texto) != std::string::npos) achados.push_back(e.path());
    }
    return achados;
}

// Um evento de texto por caractere (UTF-8), como o teclado entregaria, e o Enter.
inline std::vector<SDL_Event> digitar(const std::string& t) {
    std::vector<SDL_Event> eventos;
    for (std::size_t i = 0; i < t.size();) {
        std::size_t n = 1;
        while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
        eventos.push_back(texto(t.substr(i, n)));
        i += n;
    }
    eventos.push_back(tecla(SDLK_RETURN));
    return eventos;
}

}  // namespace apoio
