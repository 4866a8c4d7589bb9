#include "online/http.h"

#include "core/arquivos.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/segundo_plano.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

struct ApagaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ApagaListaCurl {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, ApagaCurl>;
using ListaCurlPtr = std::unique_ptr<curl_slist, ApagaListaCurl>;

std::once_flag g_curl_once;
CURLcode g_curl_init = CURLE_FAILED_INIT;

// Inicia a libcurl uma vez. Devolve o erro, ou vazio.
[[nodiscard]] std::string iniciar_curl() {
    std::call_once(g_curl_once, [] { g_curl_init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (g_curl_init != CURLE_OK) return "não foi possível iniciar a libcurl";
    return {};
}

// As CAs do sistema mais a CA extra da compilação, num bloco só: CAINFO
// substitui o pacote padrão, então juntamos os dois uma vez.
std::string montar_pacote_ca() {
    std::string pacote;
    CurlPtr sonda(curl_easy_init());
    char* padrao = nullptr;
    if (sonda && curl_easy_getinfo(sonda.get(), CURLINFO_CAINFO, &padrao) == CURLE_OK && padrao) {
        if (auto texto = ler_arquivo(padrao)) pacote = *texto + "\n";
    }
    if (auto extra = ler_arquivo(PACOTE_CAS)) {
        pacote += *extra;
    } else {
        console("Erro ao ler a CA extra: " + extra.erro);
    }
    return pacote;
}

// Cada requisição segura uma cópia: uma thread largada na saída do jogo
// ainda lê o pacote de que a libcurl precisa enquanto ela mesma viver.
std::shared_ptr<const std::string> pacote_ca() {
    static const std::shared_ptr<const std::string> pacote = std::make_shared<const std::string>(montar_pacote_ca());
    return pacote;
}

// Conta o que chega contra o limite do corpo. Devolver menos que o recebido
// faz a libcurl encerrar a requisição com erro de escrita.
struct Limite {
    long long maximo;
    long long recebidos = 0;
    bool excedeu = false;
    bool cabe(size_t n) {
        if (static_cast<unsigned long long>(n) > static_cast<unsigned long long>(maximo - recebidos)) {
            excedeu = true;
            return false;
        }
        recebidos += static_cast<long long>(n);
        return true;
    }
};

struct SaidaMemoria {
    std::string corpo;
    Limite limite;
    bool sem_memoria = false;
};

// Nenhuma exceção atravessa a libcurl: falta de memória vira falha da requisição.
size_t escrever_memoria(char* dados, size_t tam, size_t n, void* destino) noexcept {
    auto* saida = static_cast<SaidaMemoria*>(destino);
    if (!saida->limite.cabe(tam * n)) return 0;
    try {
        saida->corpo.append(dados, tam * n);
    } catch (...) {
        saida->sem_memoria = true;
        return 0;
    }
    return tam * n;
}

struct SaidaArquivo {
    std::FILE* f;
    Limite limite;
    int erro = 0;
};

size_t escrever_arquivo(char* dados, size_t tam, size_t n, void* destino) noexcept {
    auto* saida = static_cast<SaidaArquivo*>(destino);
    if (!saida->limite.cabe(tam * n)) return 0;
    size_t escritos = std::fwrite(dados, 1, tam * n, saida->f);
    if (escritos != tam * n) saida->erro = errno ? errno : EIO;
    return escritos;
}

std::string erro_limite(long long maximo) {
    return "resposta maior que o limite de " + std::to_string(maximo) + " bytes";
}

bool mesmo_nome(const std::string& a, const char* b) {
    size_t nb = std::strlen(b);
    if (a.size() != nb) return false;
    for (size_t i = 0; i < nb; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

using std::chrono::steady_clock;

// Prazo de cada espera pelo servidor depois de conectado. A velocidade mínima
// da libcurl mede os bytes numa janela de alguns segundos que inclui os
// enviados: contra um servidor que aceita o POST e nunca responde, ela só
// desiste uns 6 s depois do prazo. Aqui a espera conta do fim da conexão ou
// do último byte que andou (enviado, cabeçalho ou corpo recebido).
struct VigiaOciosa {
    CURL* c = nullptr;
    std::chrono::milliseconds prazo{};
    steady_clock::time_point inicio = steady_clock::now();
    curl_off_t andados = 0;
    curl_off_t bytes_cabecalho = 0;
    // Vazio até a conexão (TCP e TLS) terminar: antes disso vale o prazo de conexão.
    std::optional<steady_clock::time_point> ultimo{};
    bool estourou = false;
    // A parada da thread que pede: a saída do jogo corta a requisição na hora.
    std::shared_ptr<Parada> parada = parada_da_thread();
    bool cortada = false;
};

size_t contar_cabecalho(char*, size_t tam, size_t n, void* dados) noexcept {
    static_cast<VigiaOciosa*>(dados)->bytes_cabecalho += static_cast<curl_off_t>(tam * n);
    return tam * n;
}

int vigiar_espera(void* dados, curl_off_t, curl_off_t baixados, curl_off_t, curl_off_t enviados) noexcept {
    auto* v = static_cast<VigiaOciosa*>(dados);
    if (v->parada && v->parada->pedida.load()) {
        v->cortada = true;
        return 1;
    }
    const auto agora = steady_clock::now();
    if (!v->ultimo) {
        curl_off_t conectado_us = 0;
        if (curl_easy_getinfo(v->c, CURLINFO_PRETRANSFER_TIME_T, &conectado_us) != CURLE_OK || conectado_us <= 0)
            return 0;
        v->ultimo = v->inicio + std::chrono::microseconds(conectado_us);
    }
    // Num redirecionamento as contagens recomeçam: qualquer mudança é movimento.
    const curl_off_t andados = baixados + enviados + v->bytes_cabecalho;
    if (andados != v->andados) {
        v->andados = andados;
        v->ultimo = agora;
        return 0;
    }
    if (agora - *v->ultimo < v->prazo) return 0;
    v->estourou = true;
    return 1;
}

// Faz a requisição já preparada pelo chamador (método, corpo e saída).
RespostaHttp executar(CURL* c, const std::string& url, const OpcoesHttp& op) {
    RespostaHttp r;
    ListaCurlPtr cabecalhos;
    auto anexar = [&](const std::string& linha) {
        curl_slist* nova = curl_slist_append(cabecalhos.get(), linha.c_str());
        if (nova) {
            (void)cabecalhos.release();
            cabecalhos.reset(nova);
        }
        return nova != nullptr;
    };
    for (const auto& [nome, valor] : op.cabecalhos) {
        if (mesmo_nome(nome, "Connection")) continue;
        anexar(nome + ": " + valor);
    }
    anexar("Connection: close");
    anexar("Expect:");

    std::string erro_buf(CURL_ERROR_SIZE + 1, '\0');
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro_buf.data());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Um pedido que começou em HTTPS nunca é levado para HTTP por um
    // redirecionamento: o resto do caminho iria em claro e sem certificado.
    const bool seguro = url.size() >= 8 && mesmo_nome(url.substr(0, 8), "https://");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, seguro ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    std::shared_ptr<const std::string> pacote;
    if (!PACOTE_CAS.empty()) {
        pacote = pacote_ca();
        curl_blob blob{const_cast<char*>(pacote->data()), pacote->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, op.prazo_conexao_s);
    VigiaOciosa vigia;
    vigia.c = c;
    vigia.prazo = std::chrono::seconds(op.prazo_leitura_s);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, contar_cabecalho);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &vigia);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, vigiar_espera);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &vigia);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // Quem pede um ritmo mínimo (o download do pacote) desiste depois de
    // passar o prazo inteiro abaixo dele.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, op.bytes_por_s_minimo);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, op.prazo_leitura_s);
    long total_ms = op.prazo_total_ms > 0 ? op.prazo_total_ms : (op.prazo_conexao_s + op.prazo_leitura_s) * 1000;
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, total_ms);
    // Um tamanho anunciado acima do limite já recusa antes do corpo.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(op.limite_corpo));

    CURLcode rc = curl_easy_perform(c);

    char* efetiva = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &efetiva) == CURLE_OK && efetiva) r.url_final = efetiva;
    curl_off_t anunciado = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado) == CURLE_OK) r.tamanho_anunciado = anunciado;
    if (rc != CURLE_OK) {
        r.erro = rc == CURLE_FILESIZE_EXCEEDED ? erro_limite(op.limite_corpo) : std::string(erro_buf.c_str());
        if (vigia.estourou) r.erro = "o servidor ficou " + std::to_string(op.prazo_leitura_s) + " s sem responder";
        if (vigia.cortada) r.erro = "requisição cortada pela saída do jogo";
        if (r.erro.empty()) r.erro = curl_easy_strerror(rc);
        return r;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    r.ok = true;
    return r;
}

CurlPtr novo_handle(RespostaHttp& falha) {
    if (std::string erro = iniciar_curl(); !erro.empty()) {
        falha.erro = std::move(erro);
        return nullptr;
    }
    CurlPtr c(curl_easy_init());
    if (!c) falha.erro = "não foi possível criar a requisição";
    return c;
}

// Nada escapa do cliente: até falta de memória vira uma falha comum.
RespostaHttp falha_inesperada(const std::exception& e) {
    RespostaHttp r;
    r.erro = e.what();
    return r;
}

}  // namespace

std::string codificar_formulario(const CamposHttp& campos) {
    static const char* HEX = "0123456789ABCDEF";
    auto codificar = [](const std::string& s) {
        std::string out;
        out.reserve(s.size() * 3);
        for (unsigned char ch : s) {
            if (std::isalnum(ch) && ch < 0x80) {
                out.push_back(static_cast<char>(ch));
            } else if (ch == '-' || ch == '.' || ch == '_' || ch == '~') {
                out.push_back(static_cast<char>(ch));
            } else if (ch == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(HEX[ch >> 4]);
                out.push_back(HEX[ch & 0x0F]);
            }
        }
        return out;
    };
    std::string corpo;
    for (const auto& [nome, valor] : campos) {
        if (!corpo.empty()) corpo.push_back('&');
        corpo += codificar(nome) + "=" + codificar(valor);
    }
    return corpo;
}

namespace {
// Executa o pedido já montado em `c` guardando o corpo da resposta na memória.
RespostaHttp executar_em_memoria(CURL* c, const std::string& url, const OpcoesHttp& opcoes) {
    SaidaMemoria saida{{}, Limite{opcoes.limite_corpo}};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escrever_memoria);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &saida);
    RespostaHttp r = executar(c, url, opcoes);
    r.bytes_recebidos = static_cast<long long>(saida.corpo.size());
    if (saida.limite.excedeu) r.erro = erro_limite(opcoes.limite_corpo);
    if (saida.sem_memoria) r.erro = "memória insuficiente para a resposta";
    r.corpo = std::move(saida.corpo);
    return r;
}
}  // namespace

RespostaHttp http_get(const std::string& url, const OpcoesHttp& opcoes) try {
    RespostaHttp falha;
    CurlPtr c = novo_handle(falha);
    if (!c) return falha;
    curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    return executar_em_memoria(c.get(), url, opcoes);
} catch (const std::exception& e) {
    return falha_inesperada(e);
}

RespostaHttp http_post_formulario(const std::string& url, const CamposHttp& campos, const OpcoesHttp& opcoes) try {
    RespostaHttp falha;
    CurlPtr c = novo_handle(falha);
    if (!c) return falha;
    const std::string enviado = codificar_formulario(campos);
    curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, enviado.c_str());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(enviado.size()));
    return executar_em_memoria(c.get(), url, opcoes);
} catch (const std::exception& e) {
    return falha_inesperada(e);
}

RespostaHttp http_get_arquivo(const std::string& url, const std::filesystem::path& destino,
                              const OpcoesHttp& opcoes) try {
    RespostaHttp falha;
    CurlPtr c = novo_handle(falha);
    if (!c) return falha;
    Resultado<ArquivoC> f = abrir_arquivo(destino, "wb");
    if (!f) {
        falha.erro = f.erro;
        return falha;
    }
    SaidaArquivo saida{f->get(), Limite{opcoes.limite_corpo}};
    curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, escrever_arquivo);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &saida);
    curl_off_t contados = 0;
    RespostaHttp r = executar(c.get(), url, opcoes);
    if (curl_easy_getinfo(c.get(), CURLINFO_SIZE_DOWNLOAD_T, &contados) == CURLE_OK) r.bytes_recebidos = contados;
    const std::string erro_fechar = fechar_arquivo(*f);
    if (saida.limite.excedeu) {
        r.ok = false;
        r.erro = erro_limite(opcoes.limite_corpo);
        return r;
    }
    if (saida.erro) {
        r.ok = false;
        r.erro = texto_caminho(destino) + ": " + std::strerror(saida.erro);
        return r;
    }
    if (!erro_fechar.empty()) {
        r.ok = false;
        r.erro = texto_caminho(destino) + ": " + erro_fechar;
        return r;
    }
    if (r.ok && r.tamanho_anunciado >= 0 && r.bytes_recebidos < r.tamanho_anunciado) {
        r.ok = false;
        r.erro = "download incompleto: " + std::to_string(r.bytes_recebidos) + " de " +
                 std::to_string(r.tamanho_anunciado) + " bytes";
    }
    return r;
} catch (const std::exception& e) {
    return falha_inesperada(e);
}
