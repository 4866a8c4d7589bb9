// A parte da camada de plataforma que mexe em arquivos, à parte do resto
// (fontes, bibliotecas, sinais): o site também a usa, sem levar junto o
// fontconfig e o carregador de bibliotecas.

#include "core/arquivos.h"
#include "core/plataforma.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#else
#include <unistd.h>
#endif

std::FILE* abrir_arquivo_c(const std::filesystem::path& caminho, const char* modo) {
#ifdef _WIN32
    // O modo é ASCII ("rb", "ab"...): basta alargar cada letra.
    const std::wstring modo_largo(modo, modo + std::strlen(modo));
    return _wfopen(caminho.c_str(), modo_largo.c_str());
#else
    return std::fopen(caminho.c_str(), modo);
#endif
}

std::string sincronizar_arquivo(std::FILE* f) {
#ifdef _WIN32
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) != 0) return {};
    return "FlushFileBuffers falhou com o código " + std::to_string(GetLastError());
#else
    if (::fsync(fileno(f)) == 0) return {};
    const int e = errno;
    std::string erro = std::strerror(e);
    errno = e;  // montar o texto pode ter mudado errno; quem chama ainda pode lê-lo
    return erro;
#endif
}

void FechaDescritor::operator()(pointer p) const noexcept {
#ifdef _WIN32
    _close(p.fd);
#else
    ::close(p.fd);
#endif
}
