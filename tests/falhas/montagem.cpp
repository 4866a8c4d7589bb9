/*
 * Moves the calling thread into a private mount namespace, then mounts a size-limited tmpfs there
 * that can be resized or made read-only. Mount failures come back as text built from errno. An
 * empty erro after construction is what lets the destructor unmount.
 */
#include "falhas/montagem.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace falhas {

std::string montagens_proprias() {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    // Sem isto as montagens novas se propagariam de volta para fora.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    return {};
}

std::uint64_t em_paginas(std::uint64_t tamanho) {
    const auto pagina = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up: with 4096-byte pages, 1 gives 4096, 4096 stays 4096 and 0 stays 0.
    return (tamanho + pagina - 1) / pagina * pagina;
}

Tmpfs::Tmpfs(const std::filesystem::path& p, std::uint64_t bytes) : ponto(p) {
    erro = montagens_proprias();
    if (!erro.empty()) return;
    const std::string opcoes = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", ponto.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes.c_str()) != 0)
        erro = "mount tmpfs em " + ponto.string() + ": " + std::strerror(errno);
}

Tmpfs::~Tmpfs() {
    // A lazy detach succeeds even while files there are still open.
    if (erro.empty()) ::umount2(ponto.c_str(), MNT_DETACH);
}

std::string Tmpfs::remontar(std::uint64_t bytes, bool so_leitura) {
    const std::string opcoes = "size=" + std::to_string(bytes);
    // A remount replaces the mount flags, so nosuid and nodev are repeated to keep them.
    unsigned long bandeiras = MS_REMOUNT | MS_NOSUID | MS_NODEV | (so_leitura ? MS_RDONLY : 0);
    if (::mount("tmpfs", ponto.c_str(), "tmpfs", bandeiras, opcoes.c_str()) != 0)
        return "remount de " + ponto.string() + ": " + std::strerror(errno);
    return {};
}

}  // namespace falhas
