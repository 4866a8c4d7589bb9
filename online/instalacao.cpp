#include "online/instalacao.h"

#include "core/arquivos.h"
#include "core/pacote_atualizacao.h"
#include "online/instalacao_costura.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace instalacao {
namespace {

struct FechaZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FechaEntradaZip {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, FechaZip>;
using EntradaZipPtr = std::unique_ptr<zip_file_t, FechaEntradaZip>;

struct ErroZip {
    zip_error_t e;
    ErroZip() { zip_error_init(&e); }
    ~ErroZip() { zip_error_fini(&e); }
    ErroZip(const ErroZip&) = delete;
    ErroZip& operator=(const ErroZip&) = delete;
};

std::function<bool(const fs::path&)> g_gancho_instalado;

// A única fronteira de exceções da instalação. O std::filesystem conta as
// falhas do disco com filesystem_error (e qualquer texto pode ficar sem
// memória); aqui elas viram o erro do passo, como as que a instalação mesma
// devolve, e nenhuma chega a quem pediu a atualização.
[[nodiscard]] std::string sem_excecoes(const std::function<std::string()>& passo) {
    try {
        return passo();
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool entrada_e_link(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return false;
    if (sistema != ZIP_OPSYS_UNIX) return false;
    return ((atributos >> 16) & 0170000u) == 0120000u;
}

// Permissões Unix da entrada (0 quando o pacote não as traz).
unsigned modo_unix(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return 0;
    if (sistema != ZIP_OPSYS_UNIX) return 0;
    return (atributos >> 16) & 0777u;
}

// Caminho relativo em barras normais e UTF-8, como o pacote o escreve.
std::string texto_generico(const fs::path& p) {
    std::u8string u = p.generic_u8string();
    return std::string(u.begin(), u.end());
}

// A instalação prepara tudo em PASTA_PREPARO: "novos" guarda os arquivos já
// gravados e conferidos; a marca "pronto" (com a versão) diz que só falta
// pô-los no lugar; "antigos" recebe o que não pôde ser sobrescrito.
fs::path pasta_preparo(const fs::path& raiz) { return raiz / std::string(pacote_atualizacao::PASTA_PREPARO); }
fs::path pasta_novos(const fs::path& raiz) { return pasta_preparo(raiz) / "novos"; }
fs::path pasta_antigos(const fs::path& raiz) { return pasta_preparo(raiz) / "antigos"; }
fs::path marca_pronto(const fs::path& raiz) { return pasta_preparo(raiz) / "pronto"; }

bool dentro_da_raiz(const fs::path& raiz, const fs::path& caminho) {
    fs::path rel = caminho.lexically_normal().lexically_relative(raiz.lexically_normal());
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

struct EntradaPlano {
    zip_uint64_t indice;
    fs::path rel;
    bool pasta;
    // Tamanho descompactado que o pacote anuncia (0 nas pastas).
    zip_uint64_t tamanho = 0;
};

// Confere o pacote inteiro antes de gravar qualquer coisa e devolve o que
// será instalado. Os arquivos do jogador ficam de fora.
Resultado<std::vector<EntradaPlano>> planejar(zip_t* z, const fs::path& raiz, long long limite_extraido) {
    std::vector<EntradaPlano> plano;
    zip_uint64_t soma = 0;
    const auto limite = static_cast<zip_uint64_t>(std::max(0LL, limite_extraido));
    const zip_int64_t total = zip_get_num_entries(z, 0);
    for (zip_int64_t n = 0; n < total; ++n) {
        const auto i = static_cast<zip_uint64_t>(n);
        const char* bruto = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
        if (!bruto) return Erro{zip_strerror(z)};
        const std::string nome = bruto;
        if (entrada_e_link(z, i)) return Erro{"entrada de link simbólico recusada: " + nome};
        Resultado<fs::path> rel = caminho_seguro_entrada(nome);
        if (!rel) return Erro{"entrada recusada (" + rel.erro + "): " + nome};
        if (rel->empty() || pacote_atualizacao::arquivo_do_jogador(texto_generico(*rel))) continue;
        if (!dentro_da_raiz(raiz, raiz / *rel)) return Erro{"entrada fora da raiz do jogo recusada: " + nome};
        EntradaPlano e{i, *rel, !nome.empty() && (nome.back() == '/' || nome.back() == '\\')};
        if (!e.pasta) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                return Erro{texto_generico(e.rel) + ": " + zip_strerror(z)};
            // A soma é conferida antes de descompactar; o que cada entrada
            // grava é preso ao tamanho dela em preparar_arquivo.
            if (st.size > limite - soma)
                return Erro{"pacote descompactado passa do limite de " + std::to_string(limite) + " bytes"};
            soma += st.size;
            e.tamanho = st.size;
        }
        plano.push_back(std::move(e));
    }
    return plano;
}

// Grava a entrada em "novos", em disco de verdade, e confere o tamanho.
// Devolve o erro, ou vazio.
[[nodiscard]] std::string preparar_arquivo(zip_t* z, const EntradaPlano& e, const fs::path& raiz) {
    const fs::path novo = pasta_novos(raiz) / e.rel;
    fs::create_directories(novo.parent_path());
    EntradaZipPtr entrada(zip_fopen_index(z, e.indice, 0));
    if (!entrada) return texto_generico(e.rel) + ": " + zip_strerror(z);
    Resultado<ArquivoC> f = abrir_arquivo(novo, "wb");
    if (!f) return f.erro;
    std::vector<char> bloco(1 << 16);
    zip_uint64_t gravados = 0;
    for (;;) {
        // A libzip confere o CRC da entrada ao chegar ao fim dela.
        const zip_int64_t n = zip_fread(entrada.get(), bloco.data(), bloco.size());
        if (n < 0) return texto_generico(e.rel) + ": " + zip_file_strerror(entrada.get());
        if (n == 0) break;
        gravados += static_cast<zip_uint64_t>(n);
        if (gravados > e.tamanho) return texto_generico(e.rel) + ": maior que o tamanho anunciado no pacote";
        if (std::fwrite(bloco.data(), 1, static_cast<size_t>(n), f->get()) != static_cast<size_t>(n))
            return texto_caminho(novo) + ": " + std::strerror(errno);
    }
    // Depois da marca "pronto" estes bytes precisam sobreviver a uma queda de energia.
    std::string erro = sincronizar(f->get());
    const std::string erro_fechar = fechar_arquivo(*f);
    if (erro.empty()) erro = erro_fechar;
    if (!erro.empty()) return texto_caminho(novo) + ": " + erro;
    std::error_code ec;
    if (fs::file_size(novo, ec) != e.tamanho || ec)
        return texto_caminho(novo) + ": tamanho gravado não confere com o pacote";
    // O executável novo precisa do bit de execução; sem modo no pacote,
    // herda o do arquivo que substitui.
    const fs::path destino = raiz / e.rel;
    const unsigned modo = modo_unix(z, e.indice);
    if (modo) {
        fs::permissions(novo, static_cast<fs::perms>(modo), ec);
    } else if (fs::exists(destino, ec)) {
        fs::permissions(novo, fs::status(destino, ec).permissions(), ec);
    }
    return {};
}

// Põe `novo` no lugar de `destino`. No Windows um executável em uso não pode
// ser sobrescrito, mas pode ser renomeado: o velho vai para `antigo`.
// Devolve o erro, ou vazio.
[[nodiscard]] std::string trocar_arquivo(const fs::path& novo, const fs::path& destino, const fs::path& antigo) {
    std::error_code ec;
    fs::rename(novo, destino, ec);
    if (!ec) return {};
    std::error_code ec2;
    if (fs::exists(destino, ec2) && !fs::is_directory(destino, ec2)) {
        fs::create_directories(antigo.parent_path(), ec2);
        fs::remove(antigo, ec2);
        fs::rename(destino, antigo, ec2);
        if (!ec2) {
            fs::rename(novo, destino, ec2);
            if (!ec2) return {};
            fs::rename(antigo, destino, ec2);
        }
    }
    return texto_caminho(destino) + ": " + ec.message();
}

// Move para a raiz tudo o que está preparado em "novos"; devolve quantos
// arquivos moveu. Serve à instalação e à retomada depois de uma queda.
Resultado<std::size_t> mover_preparados(const fs::path& raiz) {
    const fs::path novos = pasta_novos(raiz);
    if (!fs::exists(novos)) return std::size_t{0};
    std::vector<fs::path> arquivos;
    for (auto it = fs::recursive_directory_iterator(novos); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(novos);
        const auto estado = it->symlink_status();
        if (pacote_atualizacao::arquivo_do_jogador(texto_generico(rel)) || !dentro_da_raiz(raiz, raiz / rel)) continue;
        if (fs::is_directory(estado)) {
            fs::create_directories(raiz / rel);
        } else if (fs::is_regular_file(estado)) {
            arquivos.push_back(rel);
        }
    }
    std::sort(arquivos.begin(), arquivos.end());
    std::size_t movidos = 0;
    for (const fs::path& rel : arquivos) {
        fs::create_directories((raiz / rel).parent_path());
        const std::string erro = trocar_arquivo(novos / rel, raiz / rel, pasta_antigos(raiz) / rel);
        if (!erro.empty()) return Erro{erro};
        ++movidos;
        if (g_gancho_instalado && !g_gancho_instalado(raiz / rel))
            return Erro{"instalação parada depois de " + texto_caminho(raiz / rel)};
    }
    return movidos;
}

// O pacote aberto, do plano à troca; `pronto` passa a true quando a marca
// foi gravada. Devolve o erro, ou vazio.
[[nodiscard]] std::string instalar(zip_t* z, const fs::path& raiz, const std::string& versao, long long limite_extraido,
                                   bool& pronto) {
    // Um pacote recusado não grava nada.
    const Resultado<std::vector<EntradaPlano>> plano = planejar(z, raiz, limite_extraido);
    if (!plano) return plano.erro;
    // Sobra de uma preparação que nunca ficou pronta.
    fs::remove_all(pasta_preparo(raiz));
    fs::create_directories(pasta_novos(raiz));
    for (const EntradaPlano& e : *plano) {
        if (e.pasta) {
            fs::create_directories(pasta_novos(raiz) / e.rel);
            continue;
        }
        const std::string erro = preparar_arquivo(z, e, raiz);
        if (!erro.empty()) return erro;
    }
    const std::string erro = gravar_atomico(marca_pronto(raiz), versao);
    if (!erro.empty()) return erro;
    pronto = true;
    const Resultado<std::size_t> movidos = mover_preparados(raiz);
    if (!movidos) return movidos.erro;
    // Sem conseguir apagar agora (um executável em uso no Windows), a
    // próxima abertura apaga.
    std::error_code ec;
    fs::remove_all(pasta_preparo(raiz), ec);
    return {};
}

// A retomada com a pasta de preparo presente. Devolve o erro, ou vazio.
[[nodiscard]] std::string retomar(const fs::path& raiz, Retomada& r) {
    if (!fs::exists(marca_pronto(raiz))) {
        // Parou ainda preparando: nada na raiz mudou.
        fs::remove_all(pasta_preparo(raiz));
        r.desfeita = true;
        return {};
    }
    const Resultado<std::string> versao = ler_arquivo(marca_pronto(raiz));
    if (!versao) return versao.erro;
    const Resultado<std::size_t> movidos = mover_preparados(raiz);
    if (!movidos) return movidos.erro;
    r.movidos = *movidos;
    r.concluida = true;
    r.versao = *versao;
    std::error_code ec;
    fs::remove_all(pasta_preparo(raiz), ec);
    return {};
}

}  // namespace

Resultado<fs::path> caminho_seguro_entrada(const std::string& nome) {
    std::string texto = nome;
    for (char& c : texto) {
        if (c == '\\') c = '/';
    }
    if (texto.size() >= 2 && std::isalpha(static_cast<unsigned char>(texto[0])) && texto[1] == ':') texto.erase(0, 2);
    fs::path rel;
    size_t ini = 0;
    while (ini <= texto.size()) {
        size_t fim = texto.find('/', ini);
        if (fim == std::string::npos) fim = texto.size();
        std::string parte = texto.substr(ini, fim - ini);
        // Uma unidade no meio ("x/D:mal.dll") ou um fluxo alternativo do NTFS
        // ("a:b") mudariam onde o Windows grava: o pacote é recusado.
        if (parte.find(':') != std::string::npos) return Erro{"unidade ou ':' no caminho"};
        if (!parte.empty() && parte != "." && parte != "..") {
            const std::string_view motivo = pacote_atualizacao::motivo_nome_proibido(parte);
            if (!motivo.empty()) return Erro{std::string(motivo)};
            rel /= fs::path(std::u8string(parte.begin(), parte.end()));
        }
        ini = fim + 1;
    }
    return rel;
}

std::string extrair_zip(std::string_view zip, const fs::path& raiz, const std::string& versao,
                        long long limite_extraido) {
    ErroZip erro_zip;
    zip_source_t* fonte_zip = zip_source_buffer_create(zip.data(), zip.size(), 0, &erro_zip.e);
    if (!fonte_zip) return zip_error_strerror(&erro_zip.e);
    ZipPtr z(zip_open_from_source(fonte_zip, ZIP_RDONLY | ZIP_CHECKCONS, &erro_zip.e));
    if (!z) {
        zip_source_free(fonte_zip);
        return zip_error_strerror(&erro_zip.e);
    }
    bool pronto = false;
    const std::string erro = sem_excecoes([&] { return instalar(z.get(), raiz, versao, limite_extraido, pronto); });
    // Antes da marca a raiz está intacta: desfaz. Depois dela, a próxima
    // abertura termina a troca.
    if (!erro.empty() && !pronto) {
        std::error_code ec;
        fs::remove_all(pasta_preparo(raiz), ec);
    }
    return erro;
}

Resultado<Retomada> retomar_instalacao(const fs::path& raiz) {
    Retomada r;
    std::error_code ec;
    if (!fs::exists(pasta_preparo(raiz), ec)) return r;
    const std::string erro = sem_excecoes([&] { return retomar(raiz, r); });
    if (!erro.empty()) return Erro{erro};
    return r;
}

}  // namespace instalacao

costura::GanchoInstalacao::GanchoInstalacao(std::function<bool(const fs::path&)> gancho)
    : troca(instalacao::g_gancho_instalado, std::move(gancho)) {}
