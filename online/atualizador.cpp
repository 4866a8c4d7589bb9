#include "online/atualizador.h"

#include "core/arquivos.h"
#include "core/config.h"
#include "core/console.h"
#include "core/fala.h"
#include "online/atualizador_pacote.h"
#include "core/texto.h"
#include "online/atualizador_costura.h"
#include "online/http.h"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace atualizador {
namespace {

std::optional<FonteAtualizacao> g_fonte_teste;

FonteAtualizacao fonte() {
    if (g_fonte_teste) return *g_fonte_teste;
    return {VERSION_URL, ZIP_URL, ZIP_SIG_URL, UPDATE_PUBKEY_HEX};
}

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

// ver.txt e a assinatura são pequenos: mais que isto já é resposta errada.
constexpr long long LIMITE_RESPOSTA_PEQUENA = 256;

struct Falha : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

std::function<void(const fs::path&)> g_gancho_instalado;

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
std::vector<EntradaPlano> planejar(zip_t* z, const fs::path& raiz, long long limite_extraido) {
    std::vector<EntradaPlano> plano;
    zip_uint64_t soma = 0;
    const auto limite = static_cast<zip_uint64_t>(std::max(0LL, limite_extraido));
    zip_int64_t total = zip_get_num_entries(z, 0);
    for (zip_int64_t n = 0; n < total; ++n) {
        const auto i = static_cast<zip_uint64_t>(n);
        const char* bruto = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
        if (!bruto) throw Falha(zip_strerror(z));
        const std::string nome = bruto;
        if (entrada_e_link(z, i)) throw Falha("entrada de link simbólico recusada: " + nome);
        Resultado<fs::path> rel = caminho_seguro_entrada(nome);
        if (!rel) throw Falha("entrada recusada (" + rel.erro + "): " + nome);
        if (rel->empty() || pacote_atualizacao::arquivo_do_jogador(texto_generico(*rel))) continue;
        if (!dentro_da_raiz(raiz, raiz / *rel)) throw Falha("entrada fora da raiz do jogo recusada: " + nome);
        EntradaPlano e{i, *rel, !nome.empty() && (nome.back() == '/' || nome.back() == '\\')};
        if (!e.pasta) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                throw Falha(texto_generico(e.rel) + ": " + zip_strerror(z));
            // A soma é conferida antes de descompactar; o que cada entrada
            // grava é preso ao tamanho dela em preparar_arquivo.
            if (st.size > limite - soma)
                throw Falha("pacote descompactado passa do limite de " + std::to_string(limite) + " bytes");
            soma += st.size;
            e.tamanho = st.size;
        }
        plano.push_back(std::move(e));
    }
    return plano;
}

// Grava a entrada em "novos", em disco de verdade, e confere o tamanho.
void preparar_arquivo(zip_t* z, const EntradaPlano& e, const fs::path& raiz) {
    const fs::path novo = pasta_novos(raiz) / e.rel;
    fs::create_directories(novo.parent_path());
    EntradaZipPtr entrada(zip_fopen_index(z, e.indice, 0));
    if (!entrada) throw Falha(texto_generico(e.rel) + ": " + zip_strerror(z));
    Resultado<ArquivoC> f = abrir_arquivo(novo, "wb");
    if (!f) throw Falha(f.erro);
    std::vector<char> bloco(1 << 16);
    zip_uint64_t gravados = 0;
    for (;;) {
        // A libzip confere o CRC da entrada ao chegar ao fim dela.
        zip_int64_t n = zip_fread(entrada.get(), bloco.data(), bloco.size());
        if (n < 0) throw Falha(texto_generico(e.rel) + ": " + zip_file_strerror(entrada.get()));
        if (n == 0) break;
        gravados += static_cast<zip_uint64_t>(n);
        if (gravados > e.tamanho) throw Falha(texto_generico(e.rel) + ": maior que o tamanho anunciado no pacote");
        if (std::fwrite(bloco.data(), 1, static_cast<size_t>(n), f->get()) != static_cast<size_t>(n))
            throw Falha(texto_caminho(novo) + ": " + std::strerror(errno));
    }
    // Depois da marca "pronto" estes bytes precisam sobreviver a uma queda de energia.
    std::string erro = sincronizar(f->get());
    const std::string erro_fechar = fechar_arquivo(*f);
    if (erro.empty()) erro = erro_fechar;
    if (!erro.empty()) throw Falha(texto_caminho(novo) + ": " + erro);
    std::error_code ec;
    if (fs::file_size(novo, ec) != e.tamanho || ec)
        throw Falha(texto_caminho(novo) + ": tamanho gravado não confere com o pacote");
    // O executável novo precisa do bit de execução; sem modo no pacote,
    // herda o do arquivo que substitui.
    const fs::path destino = raiz / e.rel;
    unsigned modo = modo_unix(z, e.indice);
    if (modo) {
        fs::permissions(novo, static_cast<fs::perms>(modo), ec);
    } else if (fs::exists(destino, ec)) {
        fs::permissions(novo, fs::status(destino, ec).permissions(), ec);
    }
}

// Põe `novo` no lugar de `destino`. No Windows um executável em uso não pode
// ser sobrescrito, mas pode ser renomeado: o velho vai para `antigo`.
void trocar_arquivo(const fs::path& novo, const fs::path& destino, const fs::path& antigo) {
    std::error_code ec;
    fs::rename(novo, destino, ec);
    if (!ec) return;
    std::error_code ec2;
    if (fs::exists(destino, ec2) && !fs::is_directory(destino, ec2)) {
        fs::create_directories(antigo.parent_path(), ec2);
        fs::remove(antigo, ec2);
        fs::rename(destino, antigo, ec2);
        if (!ec2) {
            fs::rename(novo, destino, ec2);
            if (!ec2) return;
            fs::rename(antigo, destino, ec2);
        }
    }
    throw Falha(destino.string() + ": " + ec.message());
}

// Move para a raiz tudo o que está preparado em "novos"; devolve quantos
// arquivos moveu. Serve à instalação e à retomada depois de uma queda.
size_t mover_preparados(const fs::path& raiz) {
    const fs::path novos = pasta_novos(raiz);
    std::vector<fs::path> arquivos;
    if (!fs::exists(novos)) return 0;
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
    size_t movidos = 0;
    for (const fs::path& rel : arquivos) {
        fs::create_directories((raiz / rel).parent_path());
        trocar_arquivo(novos / rel, raiz / rel, pasta_antigos(raiz) / rel);
        ++movidos;
        if (g_gancho_instalado) g_gancho_instalado(raiz / rel);
    }
    return movidos;
}

// `prefixo` seguido do arquivo inteiro.
Resultado<std::string> ler_atras_de(const fs::path& caminho, const std::string& prefixo) {
    Resultado<ArquivoC> f = abrir_arquivo(caminho, "rb");
    if (!f) return Erro{f.erro};
    std::error_code ec;
    const auto tamanho = fs::file_size(caminho, ec);
    if (ec) return Erro{texto_caminho(caminho) + ": " + ec.message()};
    std::string saida = prefixo;
    saida.resize(prefixo.size() + static_cast<size_t>(tamanho));
    if (std::fread(saida.data() + prefixo.size(), 1, static_cast<size_t>(tamanho), f->get()) != tamanho ||
        std::fgetc(f->get()) != EOF) {
        return Erro{texto_caminho(caminho) + ": erro de leitura"};
    }
    return saida;
}

// Exatamente `n` bytes em hexadecimal, nada além; nullopt se não for isso.
std::optional<std::vector<unsigned char>> hex_para_bytes(const std::string& hex, size_t n) {
    std::vector<unsigned char> saida(n);
    size_t lidos = 0;
    const char* fim = nullptr;
    if (sodium_hex2bin(saida.data(), saida.size(), hex.data(), hex.size(), nullptr, &lidos, &fim) != 0)
        return std::nullopt;
    if (lidos != saida.size() || fim != hex.data() + hex.size()) return std::nullopt;
    return saida;
}

}  // namespace

Versao _normalizar_versao(const std::string& valor) {
    std::string texto = aparar(valor);
    for (char& c : texto) {
        if (c == '-') c = '.';
    }
    std::vector<uint64_t> numeros;
    size_t ini = 0;
    for (;;) {
        size_t fim = texto.find('.', ini);
        std::string_view peca(texto.data() + ini, (fim == std::string::npos ? texto.size() : fim) - ini);
        // Peça só de dígitos vale o número; as outras valem seus dígitos juntos.
        uint64_t n = 0;
        for (char c : peca) {
            if (c < '0' || c > '9') continue;
            uint64_t d = static_cast<uint64_t>(c - '0');
            constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
            n = n > (MAX - d) / 10 ? MAX : n * 10 + d;
        }
        numeros.push_back(n);
        if (fim == std::string::npos) break;
        ini = fim + 1;
    }
    numeros.resize(3, 0);
    return {numeros[0], numeros[1], numeros[2]};
}

std::string verificar_assinatura(std::string_view dados, std::string_view assinatura, const std::string& chave_hex) {
    if (sodium_init() < 0) return "não foi possível iniciar a libsodium";
    std::optional<std::vector<unsigned char>> chave;
    if (chave_hex.size() == 2 * crypto_sign_PUBLICKEYBYTES) {
        chave = hex_para_bytes(chave_hex, crypto_sign_PUBLICKEYBYTES);
    }
    if (!chave) return "chave pública de atualização inválida";
    if (assinatura.size() != crypto_sign_BYTES)
        return "assinatura com " + std::to_string(assinatura.size()) + " bytes (esperados " +
               std::to_string(crypto_sign_BYTES) + ")";
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(assinatura.data()),
                                    reinterpret_cast<const unsigned char*>(dados.data()), dados.size(),
                                    chave->data()) != 0)
        return "assinatura do pacote não confere";
    return {};
}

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
    const fs::path preparo = pasta_preparo(raiz);
    bool pronto = false;
    try {
        ErroZip erro;
        zip_source_t* fonte_zip = zip_source_buffer_create(zip.data(), zip.size(), 0, &erro.e);
        if (!fonte_zip) return zip_error_strerror(&erro.e);
        ZipPtr z(zip_open_from_source(fonte_zip, ZIP_RDONLY | ZIP_CHECKCONS, &erro.e));
        if (!z) {
            zip_source_free(fonte_zip);
            return zip_error_strerror(&erro.e);
        }
        // Um pacote recusado não grava nada.
        const std::vector<EntradaPlano> plano = planejar(z.get(), raiz, limite_extraido);
        // Sobra de uma preparação que nunca ficou pronta.
        fs::remove_all(preparo);
        fs::create_directories(pasta_novos(raiz));
        for (const EntradaPlano& e : plano) {
            if (e.pasta) {
                fs::create_directories(pasta_novos(raiz) / e.rel);
            } else {
                preparar_arquivo(z.get(), e, raiz);
            }
        }
        std::string falha = gravar_atomico(marca_pronto(raiz), versao);
        if (!falha.empty()) throw Falha(falha);
        pronto = true;
        mover_preparados(raiz);
        // Sem conseguir apagar agora (um executável em uso no Windows), a
        // próxima abertura apaga.
        std::error_code ec;
        fs::remove_all(preparo, ec);
        return {};
    } catch (const std::exception& e) {
        // Antes da marca a raiz está intacta: desfaz. Depois dela, a próxima
        // abertura termina a troca.
        std::error_code ec;
        if (!pronto) fs::remove_all(preparo, ec);
        return e.what();
    }
}

Resultado<Retomada> retomar_instalacao(const fs::path& raiz) {
    Retomada r;
    std::error_code ec;
    if (!fs::exists(pasta_preparo(raiz), ec)) return r;
    try {
        if (!fs::exists(marca_pronto(raiz))) {
            // Parou ainda preparando: nada na raiz mudou.
            fs::remove_all(pasta_preparo(raiz));
            r.desfeita = true;
            return r;
        }
        Resultado<std::string> versao = ler_arquivo(marca_pronto(raiz));
        if (!versao) throw Falha(versao.erro);
        r.movidos = mover_preparados(raiz);
        r.concluida = true;
        r.versao = *versao;
        fs::remove_all(pasta_preparo(raiz), ec);
    } catch (const std::exception& e) {
        return Erro{e.what()};
    }
    return r;
}

}  // namespace atualizador

using namespace atualizador;

bool baixar_e_extrair(const std::string& versao) {
    const FonteAtualizacao origem = fonte();
    const fs::path temp = TEMP_UPDATE_ZIP();
    try {
        // Um servidor lento demais (menos de 2 KiB/s por meio minuto) ou que
        // não termina em dez minutos não segura a abertura do jogo.
        OpcoesHttp opcoes;
        opcoes.timeout_conexao_s = 15;
        opcoes.timeout_leitura_s = 30;
        opcoes.bytes_por_s_minimo = 2048;
        opcoes.timeout_total_ms = 10 * 60 * 1000;
        opcoes.limite_corpo = origem.limite_pacote;
        auto descartar = [&](const std::string& erro) {
            // Pacote incompleto ou não autêntico nunca fica para ser extraído.
            std::error_code ec;
            fs::remove(temp, ec);
            throw Falha(erro);
        };
        RespostaHttp r = http_get_arquivo(origem.zip_url, temp, opcoes);
        if (!r.ok) descartar(r.erro);
        if (r.status >= 400) descartar("HTTP " + std::to_string(r.status) + " em " + origem.zip_url);

        // A mensagem assinada é o prefixo com a versão anunciada seguido do
        // pacote: lido direto atrás do prefixo, sem segunda cópia na memória.
        const std::string prefixo = pacote_atualizacao::prefixo_assinatura(versao);
        Resultado<std::string> lida = ler_atras_de(temp, prefixo);
        if (!lida) descartar(lida.erro);
        const std::string& mensagem = *lida;

        OpcoesHttp opcoes_assinatura;
        opcoes_assinatura.timeout_conexao_s = 5;
        opcoes_assinatura.timeout_leitura_s = 5;
        opcoes_assinatura.limite_corpo = LIMITE_RESPOSTA_PEQUENA;
        RespostaHttp assinatura = http_get(origem.assinatura_url, opcoes_assinatura);
        if (!assinatura.ok) descartar("assinatura: " + assinatura.erro);
        if (assinatura.status >= 400)
            descartar("HTTP " + std::to_string(assinatura.status) + " em " + origem.assinatura_url);
        std::string erro = verificar_assinatura(mensagem, assinatura.corpo, origem.chave_publica_hex);
        if (!erro.empty()) descartar(erro + " (versão " + versao + ")");

        // Extrai os mesmos bytes que foram conferidos.
        erro = extrair_zip(std::string_view(mensagem).substr(prefixo.size()), BASE_DIR(), versao,
                           origem.limite_extraido);
        if (!erro.empty()) throw Falha(erro);

        std::error_code ec;
        fs::remove(temp, ec);
        if (ec) throw Falha(temp.string() + ": " + ec.message());
        return true;
    } catch (const std::exception& e) {
        console(std::string("[UPDATE] Erro no download/extração: ") + e.what());
        falar("Erro ao baixar atualização. Verifique sua conexão.");
        return false;
    }
}

bool verificar_atualizacao() {
    // Uma instalação interrompida é terminada (ou desfeita) antes de tudo.
    const Resultado<Retomada> retomada = retomar_instalacao(BASE_DIR());
    if (!retomada) {
        console("[UPDATE] Erro ao retomar a instalação interrompida: " + retomada.erro);
    } else if (retomada->desfeita) {
        console("[UPDATE] Instalação interrompida desfeita.");
    } else if (retomada->concluida) {
        console("[UPDATE] Instalação interrompida concluída.");
        if (!retomada->versao.empty()) {
            config.definir("versao", retomada->versao);
            salvar();
        }
        // Arquivos novos acabaram de chegar: o jogo reinicia com eles.
        if (retomada->movidos > 0) {
            falar("Atualização concluída com sucesso! O jogo será reiniciado.");
            return true;
        }
    }
    ordered_json valor = config.ler("versao", VERSAO_PADRAO);
    const std::string versao_local = aparar(valor.is_string() ? valor.get<std::string>() : valor.dump());
    console("[UPDATE] Versão local: " + versao_local + ". Verificando servidor...");
    try {
        OpcoesHttp opcoes;
        opcoes.timeout_conexao_s = 5;
        opcoes.timeout_leitura_s = 5;
        opcoes.timeout_total_ms = 5000;
        opcoes.limite_corpo = LIMITE_RESPOSTA_PEQUENA;
        RespostaHttp r = http_get(fonte().versao_url, opcoes);
        if (!r.ok) throw Falha(r.erro);
        if (r.status >= 400) throw Falha("HTTP " + std::to_string(r.status));
        if (!utf8_valido(r.corpo)) throw Falha("a versão do servidor não é texto UTF-8");
        const std::string versao_remota = aparar(r.corpo);
        // Nada do texto recusado é falado nem escrito: pode trazer quebras de
        // linha e o que mais um servidor hostil quiser pôr na boca do jogo.
        if (!pacote_atualizacao::versao_valida(versao_remota))
            throw Falha("versão do servidor recusada (só números separados por pontos, até " +
                        std::to_string(pacote_atualizacao::MAX_PARTES_VERSAO) + " partes)");

        if (_normalizar_versao(versao_remota) > _normalizar_versao(versao_local)) {
            falar("Nova versão " + versao_remota + " detectada. A sua é a " + versao_local + ".");
            falar("Iniciando download do pacote Brejaval ponto zip. Aguarde.");
            if (!baixar_e_extrair(versao_remota)) return false;
            config.definir("versao", versao_remota);
            salvar();
            falar("Atualização concluída com sucesso! O jogo será reiniciado.");
            return true;
        }
        console("[UPDATE] O jogo já está na versão mais recente.");
        return false;
    } catch (const std::exception& e) {
        console(std::string("[UPDATE] Falha na conexão ou servidor offline: ") + e.what());
        return false;
    }
}

costura::FonteAtualizacao::FonteAtualizacao(std::optional<atualizador::FonteAtualizacao> fonte)
    : troca(atualizador::g_fonte_teste, std::move(fonte)) {}

costura::GanchoInstalacao::GanchoInstalacao(std::function<void(const fs::path&)> gancho)
    : troca(atualizador::g_gancho_instalado, std::move(gancho)) {}
