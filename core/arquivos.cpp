#include "core/arquivos.h"

#include "core/plataforma.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {
// O temporário tem nome fixo por destino: duas gravações do mesmo arquivo ao
// mesmo tempo (threads diferentes) se revezam aqui em vez de se misturarem.
std::mutex trava_gravacao;
// As linhas dos logs, de todas as threads.
std::mutex trava_logs;

std::string motivo(int erro) { return std::strerror(erro ? erro : EIO); }
}  // namespace

std::string texto_caminho(const std::filesystem::path& caminho) {
    const std::u8string u = caminho.u8string();
    return std::string(u.begin(), u.end());
}

Resultado<ArquivoC> abrir_arquivo(const std::filesystem::path& caminho, const char* modo) {
    errno = 0;
    ArquivoC f(abrir_arquivo_c(caminho, modo));
    if (!f) return Erro{texto_caminho(caminho) + ": " + motivo(errno)};
    return f;
}

std::string sincronizar(std::FILE* f) {
    if (std::fflush(f) != 0) return motivo(errno);
    return sincronizar_arquivo(f);
}

std::string fechar_arquivo(ArquivoC& f) {
    if (!f) return {};
    errno = 0;
    if (std::fclose(f.release()) == 0) return {};
    return motivo(errno);
}

std::string acrescentar_linha(const std::filesystem::path& caminho, const std::string& linha) {
    Resultado<ArquivoC> f = abrir_arquivo(caminho, "ab");
    if (!f) return f.erro;
    // Sem buffer, a linha inteira sai numa única escrita: linhas de threads
    // ou processos diferentes nunca se misturam.
    std::setvbuf(f->get(), nullptr, _IONBF, 0);
    const bool com_quebra = !linha.empty() && linha.back() == '\n';
    const std::string inteira = com_quebra ? linha : linha + "\n";
    errno = 0;
    if (std::fwrite(inteira.data(), 1, inteira.size(), f->get()) != inteira.size())
        return texto_caminho(caminho) + ": " + motivo(errno);
    std::string erro = fechar_arquivo(*f);
    return erro.empty() ? erro : texto_caminho(caminho) + ": " + erro;
}

void registrar_linha(const std::filesystem::path& caminho, const std::string& linha) noexcept {
    try {
        std::lock_guard<std::mutex> trava(trava_logs);
        (void)acrescentar_linha(caminho, linha);
    } catch (...) {
        // Nem memória para a mensagem: a linha se perde, o jogo segue.
    }
}

std::string gravar_atomico(const std::filesystem::path& destino, const std::string& conteudo) {
    namespace fs = std::filesystem;
    // Nome fixo: o temporário que uma morte no meio da gravação largou é
    // reaproveitado na próxima, em vez de se acumular na pasta.
    std::lock_guard<std::mutex> trava(trava_gravacao);
    fs::path tmp = destino;
    tmp += ".tmp";
    {
        Resultado<ArquivoC> f = abrir_arquivo(tmp, "wb");
        if (!f) return f.erro;
        errno = 0;
        std::string erro;
        if (std::fwrite(conteudo.data(), 1, conteudo.size(), f->get()) != conteudo.size()) erro = motivo(errno);
        if (erro.empty()) erro = sincronizar(f->get());
        const std::string erro_fechar = fechar_arquivo(*f);
        if (erro.empty()) erro = erro_fechar;
        if (!erro.empty()) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return texto_caminho(destino) + ": " + erro;
        }
    }
    std::error_code ec;
    fs::rename(tmp, destino, ec);
    if (ec) {
        std::error_code ec2;
        fs::remove(tmp, ec2);
        return texto_caminho(destino) + ": " + ec.message();
    }
    return {};
}

Resultado<std::string> ler_arquivo(const std::filesystem::path& caminho) {
    Resultado<ArquivoC> f = abrir_arquivo(caminho, "rb");
    if (!f) return Erro{f.erro};
    std::string conteudo;
    std::string bloco(1 << 16, '\0');
    for (;;) {
        const size_t n = std::fread(bloco.data(), 1, bloco.size(), f->get());
        conteudo.append(bloco.data(), n);
        if (n < bloco.size()) break;
    }
    if (std::ferror(f->get())) return Erro{texto_caminho(caminho) + ": erro de leitura"};
    return conteudo;
}
