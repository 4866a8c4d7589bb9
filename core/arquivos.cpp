#include "core/arquivos.h"

#include "core/plataforma.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {
// O temporário tem nome fixo por destino: duas gravações do mesmo arquivo ao
// mesmo tempo (threads diferentes) se revezam aqui em vez de se misturarem.
std::mutex trava_gravacao;
}  // namespace

std::string gravar_atomico(const std::filesystem::path& destino, const std::string& conteudo) {
    namespace fs = std::filesystem;
    // Nome fixo: o temporário que uma morte no meio da gravação largou é
    // reaproveitado na próxima, em vez de se acumular na pasta.
    std::lock_guard<std::mutex> trava(trava_gravacao);
    fs::path tmp = destino;
    tmp += ".tmp";
    {
        std::FILE* f = abrir_arquivo_c(tmp, "wb");
        if (!f) return tmp.string() + ": " + std::strerror(errno);
        bool ok = std::fwrite(conteudo.data(), 1, conteudo.size(), f) == conteudo.size();
        ok = std::fflush(f) == 0 && ok;
        ok = sincronizar_arquivo(f).empty() && ok;
        int err = errno;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return destino.string() + ": " + std::strerror(err ? err : EIO);
        }
    }
    std::error_code ec;
    fs::rename(tmp, destino, ec);
    if (ec) {
        std::error_code ec2;
        fs::remove(tmp, ec2);
        return destino.string() + ": " + ec.message();
    }
    return {};
}

Resultado<std::string> ler_arquivo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return Erro{caminho.string() + ": " + std::strerror(errno)};
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return Erro{caminho.string() + ": erro de leitura"};
    return ss.str();
}
