#include "site/servidor.h"

#include "site/banco.h"
#include "site/entrada.h"
#include "site/limites.h"
#include "site/login.h"

#include <nlohmann/json.hpp>

// A microhttpd.h pede estes antes dela.
#include <stdarg.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <microhttpd.h>

#include <gnutls/gnutls.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int RANKING_MAXIMO = 50;
constexpr std::size_t CORPO_MAXIMO = 64 * 1024;
// Pedidos de login esperando conferência; além disso, "ocupado" na hora.
constexpr std::size_t FILA_LOGIN_MAXIMA = 64;
const char* const TIPO_JSON = "application/json; charset=utf-8";
const char* const TIPO_TEXTO = "text/plain; charset=utf-8";
const char* const TIPO_HTML = "text/html; charset=utf-8";

// ---------------------------------------------------------------- registro

// As linhas se juntam na memória e vão ao stderr em blocos (a cada 16 KiB, a
// cada 200 ms pela vigia e na parada): um write por requisição custaria
// mais que a própria resposta.
struct Registro {
    std::mutex trava;
    std::string pendente;

    void escrever_sem_trava() {
        if (pendente.empty()) return;
        std::fwrite(pendente.data(), 1, pendente.size(), stderr);
        std::fflush(stderr);
        pendente.clear();
    }
    void linha(const std::string& texto) {
        std::lock_guard<std::mutex> guarda(trava);
        pendente += texto;
        if (pendente.size() > 16 * 1024) escrever_sem_trava();
    }
    void descarregar() {
        std::lock_guard<std::mutex> guarda(trava);
        escrever_sem_trava();
    }
};

Registro g_registro;

// Uma linha por requisição: método, caminho e status. Nunca o corpo nem a consulta.
void registrar_requisicao(const std::string& metodo, const std::string& caminho, unsigned status) {
    std::string linha = metodo.substr(0, 16) + " ";
    // O caminho vem decodificado do cliente: nada de quebras de linha no log.
    for (char c : caminho.substr(0, 300)) {
        auto u = static_cast<unsigned char>(c);
        linha.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    linha += " " + std::to_string(status) + "\n";
    g_registro.linha(linha);
}

void registrar_erro(const std::string& texto) {
    g_registro.linha(texto + "\n");
    g_registro.descarregar();
}

// ---------------------------------------------------------------- respostas

// Em HTTPS toda resposta diz ao navegador que volte só por HTTPS. Definido
// antes de o servidor abrir e só lido depois.
bool g_https = false;

void cabecalhos_comuns(MHD_Response* r) {
    // Um ano. Sem includeSubDomains: os outros nomes do domínio não são
    // deste servidor e podem não ter HTTPS.
    if (g_https) MHD_add_response_header(r, "Strict-Transport-Security", "max-age=31536000");
}

struct LiberaResposta {
    void operator()(MHD_Response* r) const { MHD_destroy_response(r); }
};
using Resposta = std::unique_ptr<MHD_Response, LiberaResposta>;

Resposta resposta_de(const std::string& corpo, const char* tipo, const char* cache = "no-store") {
    Resposta r(MHD_create_response_from_buffer(corpo.size(), const_cast<char*>(corpo.data()), MHD_RESPMEM_MUST_COPY));
    if (!r) return r;
    cabecalhos_comuns(r.get());
    MHD_add_response_header(r.get(), "Content-Type", tipo);
    if (cache) MHD_add_response_header(r.get(), "Cache-Control", cache);
    return r;
}

std::string json_erro(const std::string& mensagem) {
    return "{\"status\": \"erro\", \"mensagem\": " + nlohmann::json(mensagem).dump() + "}";
}

Resposta resposta_pagina(const std::string& html) {
    Resposta r = resposta_de(html, TIPO_HTML);
    if (r) {
        MHD_add_response_header(r.get(), "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(r.get(), "Content-Security-Policy",
                                "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
    }
    return r;
}

// ---------------------------------------------------------------- estado

enum class Rota { nenhuma, ranking_post, ranking_get, ver, zip, sig, login_api, login_pagina_get, login_pagina_post };

// Um pedido HTTP. A microhttpd guarda o ponteiro entre as chamadas; ele é
// criado na primeira e liberado em pedido_terminado.
struct Pedido {
    Rota rota = Rota::nenhuma;
    std::string metodo;
    std::string caminho;
    std::string corpo;
    bool guardar_corpo = false;
    std::size_t recebidos = 0;
    bool despachado = false;  // suspenso, esperando um trabalhador
    unsigned status = 0;
    bool na_fila = false;         // a resposta já foi entregue à microhttpd
    bool vigiado = false;         // e a vigia já conta a taxa dela
    Resposta propria;             // resposta feita pelo trabalhador
    MHD_Response* fixa = nullptr;  // ou uma das respostas que vivem com o servidor
};

// Prazo de uma conexão: o pedido tem de chegar inteiro até lá. Sem prazo
// enquanto o servidor trabalha. Enquanto a resposta sai, o prazo é o fim de
// uma janela em que o cliente tem de ter recebido um mínimo de bytes.
struct Vigia {
    int fd = -1;
    Relogio::time_point prazo;
    bool ativa = true;
    bool cortada = false;
    bool respondendo = false;
    std::uint64_t confirmados = 0;  // bytes que o cliente confirmou até o começo da janela
};

struct TrabalhoPontuacao {
    MHD_Connection* conexao;
    Pedido* pedido;
    EntradaRanking entrada;
};

struct TrabalhoLogin {
    MHD_Connection* conexao;
    Pedido* pedido;
    CamposFormulario campos;
    std::string endereco;
    bool pagina;
};

RegrasBalde regras_pontuacoes(const OpcoesServidor& o) {
    RegrasBalde r;
    r.rajada = static_cast<int>(std::min<std::size_t>(o.rajada_pontuacoes, 1000000));
    r.registros_maximos = o.registros_limite;
    return r;
}

struct Site {
    Site(const OpcoesServidor& o, Banco& b, Login& l)
        : opcoes(o), arquivos(o.arquivos), banco(b), login(l), pontuacoes(regras_pontuacoes(o)) {}
    const OpcoesServidor& opcoes;
    fs::path arquivos;
    Banco& banco;
    Login& login;
    // Pontuações por endereço (ver RegrasBalde e --rajada-pontuacoes).
    BaldeDeFichas pontuacoes;
    Resposta sucesso_ranking;
    Resposta nao_encontrado;
    Resposta pagina_vazia;

    // A lista pronta: muda só quando chega uma pontuação.
    std::mutex trava_lista;
    Resposta lista;

    std::mutex trava_gravacao;
    std::condition_variable aviso_gravacao;
    std::vector<TrabalhoPontuacao> fila_gravacao;
    bool parar_gravacao = false;

    std::mutex trava_login;
    std::condition_variable aviso_login;
    std::deque<TrabalhoLogin> fila_login;
    bool parar_login = false;

    // Chave dos tickets de sessão TLS: um cliente que volta (o jogo abre uma
    // conexão por pedido) retoma a sessão sem outra assinatura ECDSA.
    gnutls_datum_t chave_tickets{nullptr, 0};

    std::mutex trava_vigias;
    std::unordered_map<MHD_Connection*, Vigia> vigias;
    bool parar_vigia = false;
    std::condition_variable aviso_vigia;
};

std::chrono::seconds prazo_de(const Site& s) { return std::chrono::seconds(s.opcoes.prazo_pedido_s); }

void vigiar(Site& s, MHD_Connection* c, bool ativa) {
    std::lock_guard<std::mutex> guarda(s.trava_vigias);
    auto v = s.vigias.find(c);
    if (v == s.vigias.end()) return;
    v->second.ativa = ativa;
    v->second.respondendo = false;
    if (ativa) v->second.prazo = Relogio::now() + prazo_de(s);
}

// Bytes que o cliente já confirmou nesta conexão (TCP_INFO do Linux): conta
// o que ele de fato recebeu, não o que ficou no buffer do kernel.
std::optional<std::uint64_t> bytes_confirmados(int fd) {
    tcp_info info{};
    socklen_t tamanho = sizeof(info);
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &tamanho) != 0 ||
        tamanho < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)) {
        return std::nullopt;
    }
    return info.tcpi_bytes_acked;
}

// Fechar com RST: o que ainda está no buffer de envio é descartado. Sem isso
// o kernel continua entregando megabytes de resposta, no ritmo do mesmo
// leitor lento, por horas depois de a conexão sair do servidor.
void fechar_abortando(int fd) {
    linger ja{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &ja, sizeof(ja));
}

// A resposta começou a sair: um cliente que lê devagar demais (um pacote de
// dezenas de MiB a 240 bytes por segundo seguraria a conexão por horas) é
// cortado na primeira janela abaixo da taxa mínima. O tempo ocioso da
// microhttpd não basta, porque ele nunca fica parado.
void vigiar_resposta(Site& s, MHD_Connection* c) {
    std::lock_guard<std::mutex> guarda(s.trava_vigias);
    auto v = s.vigias.find(c);
    if (v == s.vigias.end()) return;
    std::optional<std::uint64_t> confirmados = bytes_confirmados(v->second.fd);
    if (!confirmados) return;
    v->second.ativa = false;
    v->second.respondendo = true;
    v->second.confirmados = *confirmados;
    v->second.prazo = Relogio::now() + prazo_de(s);
}

// Refaz a resposta do ranking. Devolve o erro, ou vazio; a falha ao ler o
// banco vai também para o log.
[[nodiscard]] std::string atualizar_lista(Site& s) {
    auto lista = listar_ranking(s.banco, RANKING_MAXIMO);
    if (!lista) {
        registrar_erro("Erro ao ler o ranking: " + lista.erro);
        return lista.erro;
    }
    nlohmann::ordered_json saida = nlohmann::ordered_json::array();
    for (const auto& e : *lista) {
        saida.push_back({{"nome", e.nome}, {"pontos", e.pontos}, {"onda", e.onda}});
    }
    Resposta nova = resposta_de(saida.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), TIPO_JSON);
    if (!nova) return "sem memória para a resposta do ranking";
    std::lock_guard<std::mutex> guarda(s.trava_lista);
    s.lista = std::move(nova);
    return {};
}

// ---------------------------------------------------------------- trabalhadores

// Junta as pontuações que chegaram enquanto a anterior era gravada e grava
// todas numa transação (um fsync para o lote).
void laco_gravacao(Site& s) {
    for (;;) {
        std::vector<TrabalhoPontuacao> lote;
        {
            std::unique_lock<std::mutex> espera(s.trava_gravacao);
            s.aviso_gravacao.wait(espera, [&] { return s.parar_gravacao || !s.fila_gravacao.empty(); });
            if (s.fila_gravacao.empty()) return;
            lote.swap(s.fila_gravacao);
        }
        std::vector<EntradaRanking> entradas;
        entradas.reserve(lote.size());
        for (const auto& t : lote) entradas.push_back(t.entrada);
        const std::string erro = gravar_pontuacoes(s.banco, entradas);
        const bool ok = erro.empty();
        if (ok) {
            // A pontuação já está gravada; uma lista velha se refaz na próxima.
            (void)atualizar_lista(s);
        } else {
            registrar_erro("Erro ao gravar pontuação: " + erro);
        }
        for (auto& t : lote) {
            if (ok) {
                t.pedido->status = MHD_HTTP_OK;
                t.pedido->fixa = s.sucesso_ranking.get();
            } else {
                t.pedido->status = MHD_HTTP_INTERNAL_SERVER_ERROR;
                t.pedido->propria = resposta_de(json_erro("Erro ao gravar a pontuação."), TIPO_JSON);
            }
            MHD_resume_connection(t.conexao);
        }
    }
}

// Confere senhas fora das threads da rede: cada conferência leva dezenas de
// milissegundos e 64 MiB.
void laco_login(Site& s) {
    for (;;) {
        TrabalhoLogin t;
        {
            std::unique_lock<std::mutex> espera(s.trava_login);
            s.aviso_login.wait(espera, [&] { return s.parar_login || !s.fila_login.empty(); });
            if (s.fila_login.empty()) return;
            t = std::move(s.fila_login.front());
            s.fila_login.pop_front();
        }
        ResultadoLogin r = entrar(s.login, t.campos, t.endereco);
        if (r.desfecho == DesfechoLogin::erro) registrar_erro("Erro ao conferir um login no banco.");
        if (t.pagina) {
            std::string digitado;
            for (const auto& [chave, valor] : t.campos) {
                if (chave == "email") digitado = valor.substr(0, EMAIL_MAXIMO);
            }
            t.pedido->propria = resposta_pagina(pagina_login(&r, digitado));
        } else {
            // Uma recusa também é 200: o jogo só fala a mensagem de um corpo aceito.
            t.pedido->propria = resposta_de(json_login(r), TIPO_JSON);
        }
        t.pedido->status = MHD_HTTP_OK;
        MHD_resume_connection(t.conexao);
    }
}

// Corta as conexões cujo pedido não chegou a tempo (cabeçalhos ou corpo
// gotejando) e descarrega o registro.
void laco_vigia(Site& s) {
    std::unique_lock<std::mutex> espera(s.trava_vigias);
    while (!s.parar_vigia) {
        s.aviso_vigia.wait_for(espera, std::chrono::milliseconds(200));
        auto agora = Relogio::now();
        const std::uint64_t minimo_janela =
            static_cast<std::uint64_t>(s.opcoes.taxa_minima_kib) * 1024 * static_cast<std::uint64_t>(s.opcoes.prazo_pedido_s);
        for (auto& [conexao, v] : s.vigias) {
            if (v.respondendo && !v.cortada && agora > v.prazo) {
                std::optional<std::uint64_t> confirmados = bytes_confirmados(v.fd);
                if (confirmados && *confirmados - v.confirmados >= minimo_janela) {
                    v.confirmados = *confirmados;
                    v.prazo = agora + prazo_de(s);
                    continue;
                }
                fechar_abortando(v.fd);
                ::shutdown(v.fd, SHUT_RDWR);
                v.cortada = true;
                continue;
            }
            if (v.ativa && !v.cortada && agora > v.prazo) {
                // A microhttpd vê o fim do socket e fecha a conexão. O fd
                // ainda é dela: só é fechado depois do aviso de fechamento,
                // que tira a vigia da tabela sob esta mesma trava.
                ::shutdown(v.fd, SHUT_RDWR);
                v.cortada = true;
            }
        }
        g_registro.descarregar();
    }
}

// ---------------------------------------------------------------- rotas

Rota rota_de(const std::string& metodo, const std::string& url) {
    const bool get = metodo == "GET" || metodo == "HEAD";
    const bool post = metodo == "POST";
    if (url == "/brejaval/ranking.php") return post ? Rota::ranking_post : get ? Rota::ranking_get : Rota::nenhuma;
    if (url == "/login/api_login.php") return post ? Rota::login_api : Rota::nenhuma;
    if (url == "/login" || url == "/login/") {
        return post ? Rota::login_pagina_post : get ? Rota::login_pagina_get : Rota::nenhuma;
    }
    if (!get) return Rota::nenhuma;
    if (url == "/brejaval/ranking.json") return Rota::ranking_get;
    if (url == "/brejaval/ver.txt") return Rota::ver;
    if (url == "/brejaval/brejaval.zip") return Rota::zip;
    if (url == "/brejaval/brejaval.zip.sig") return Rota::sig;
    return Rota::nenhuma;
}

MHD_Result responder(MHD_Connection* c, Pedido& p, unsigned status, MHD_Response* r) {
    p.status = status;
    if (!r) return MHD_NO;
    MHD_Result resultado = MHD_queue_response(c, status, r);
    p.na_fila = resultado == MHD_YES;
    return resultado;
}

MHD_Result responder_erro(MHD_Connection* c, Pedido& p, unsigned status, const std::string& mensagem) {
    p.propria = resposta_de(json_erro(mensagem), TIPO_JSON);
    return responder(c, p, status, p.propria.get());
}

const char* cabecalho(MHD_Connection* c, const char* nome) {
    return MHD_lookup_connection_value(c, MHD_HEADER_KIND, nome);
}

struct Intervalo {
    std::uint64_t inicio = 0;
    std::uint64_t fim = 0;  // incluído
};

enum class PedidoIntervalo { nenhum, um, insatisfazivel };

// "bytes=a-b", "bytes=a-" ou "bytes=-n". Mais de um intervalo é recusado
// (uma resposta com cem intervalos sobrepostos seria cem vezes o arquivo);
// uma forma que não se entende é ignorada, e vai o arquivo inteiro.
PedidoIntervalo ler_intervalo(const char* valor, std::uint64_t tamanho, Intervalo& saida) {
    if (!valor) return PedidoIntervalo::nenhum;
    std::string v = valor;
    if (v.rfind("bytes=", 0) != 0) return PedidoIntervalo::nenhum;
    v = v.substr(6);
    if (v.find(',') != std::string::npos) return PedidoIntervalo::insatisfazivel;
    auto traco = v.find('-');
    if (traco == std::string::npos) return PedidoIntervalo::nenhum;
    auto numero = [](const std::string& t, std::uint64_t& n) {
        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
        auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        return ec == std::errc() && fim == t.data() + t.size();
    };
    std::string a = v.substr(0, traco), b = v.substr(traco + 1);
    std::uint64_t x = 0, y = 0;
    if (a.empty()) {
        if (!numero(b, y)) return PedidoIntervalo::nenhum;
        if (y == 0 || tamanho == 0) return PedidoIntervalo::insatisfazivel;
        saida = {tamanho - std::min(y, tamanho), tamanho - 1};
        return PedidoIntervalo::um;
    }
    if (!numero(a, x) || (!b.empty() && !numero(b, y))) return PedidoIntervalo::nenhum;
    if (!b.empty() && y < x) return PedidoIntervalo::nenhum;
    if (x >= tamanho) return PedidoIntervalo::insatisfazivel;
    saida = {x, b.empty() ? tamanho - 1 : std::min(y, tamanho - 1)};
    return PedidoIntervalo::um;
}

// Só nomes fixos chegam aqui; nada do caminho pedido vira caminho no disco.
// O fd aberto fica com a resposta: uma publicação nova troca o nome no
// disco, mas esta resposta termina com o conteúdo antigo inteiro.
MHD_Result servir_arquivo(Site& s, MHD_Connection* c, Pedido& p, const char* nome, const char* tipo, bool intervalos) {
    int fd = ::open((s.arquivos / nome).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return responder(c, p, MHD_HTTP_NOT_FOUND, s.nao_encontrado.get());
    }
    auto tamanho = static_cast<std::uint64_t>(info.st_size);
    Intervalo parte{0, tamanho == 0 ? 0 : tamanho - 1};
    PedidoIntervalo pedido = intervalos ? ler_intervalo(cabecalho(c, "Range"), tamanho, parte) : PedidoIntervalo::nenhum;
    if (pedido == PedidoIntervalo::insatisfazivel) {
        ::close(fd);
        p.propria = resposta_de("", TIPO_TEXTO);
        if (p.propria) {
            MHD_add_response_header(p.propria.get(), "Content-Range", ("bytes */" + std::to_string(tamanho)).c_str());
        }
        return responder(c, p, MHD_HTTP_RANGE_NOT_SATISFIABLE, p.propria.get());
    }
    std::uint64_t quanto = tamanho == 0 ? 0 : parte.fim - parte.inicio + 1;
    if (tamanho == 0) {
        ::close(fd);
        p.propria = resposta_de("", tipo, "no-cache");
    } else {
        // A resposta fecha o fd quando termina.
        p.propria.reset(MHD_create_response_from_fd_at_offset64(quanto, fd, parte.inicio));
        if (!p.propria) {
            ::close(fd);
            return MHD_NO;
        }
        cabecalhos_comuns(p.propria.get());
        MHD_add_response_header(p.propria.get(), "Content-Type", tipo);
        MHD_add_response_header(p.propria.get(), "Cache-Control", "no-cache");
    }
    if (intervalos) MHD_add_response_header(p.propria.get(), "Accept-Ranges", "bytes");
    unsigned status = MHD_HTTP_OK;
    if (pedido == PedidoIntervalo::um) {
        status = MHD_HTTP_PARTIAL_CONTENT;
        std::string faixa = "bytes " + std::to_string(parte.inicio) + "-" + std::to_string(parte.fim) + "/" +
                            std::to_string(tamanho);
        MHD_add_response_header(p.propria.get(), "Content-Range", faixa.c_str());
    }
    return responder(c, p, status, p.propria.get());
}

// A chave de contagem do cliente (o /64 no IPv6): o endereço do socket, que
// ninguém forja com um cabeçalho.
std::string endereco_de(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return chave_endereco(info ? info->client_addr : nullptr);
}

// Cabeçalhos chegaram: recusa cedo o corpo que não vai servir. Responder já
// faria a microhttpd fechar a conexão (o pedido não chegou inteiro), então o
// resto espera o fim do pedido.
MHD_Result comecar(MHD_Connection* c, Pedido& p) {
    // Corpos codificados (gzip e afins) não são aceitos: descompactar um corpo
    // pequeno pode dar centenas de megabytes.
    const char* codificacao = cabecalho(c, "Content-Encoding");
    if (codificacao && std::string(codificacao) != "identity") {
        return responder_erro(c, p, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, "Corpo codificado não é aceito.");
    }
    const char* tamanho = cabecalho(c, "Content-Length");
    if (tamanho) {
        std::uint64_t n = 0;
        std::string t = tamanho;
        auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (ec != std::errc() || fim != t.data() + t.size() || n > CORPO_MAXIMO) {
            return responder_erro(c, p, MHD_HTTP_CONTENT_TOO_LARGE, "Corpo grande demais.");
        }
    }
    p.guardar_corpo = p.rota == Rota::ranking_post || p.rota == Rota::login_api || p.rota == Rota::login_pagina_post;
    return MHD_YES;
}

CamposFormulario campos_de_formulario(MHD_Connection* c, const std::string& corpo) {
    const char* tipo = cabecalho(c, "Content-Type");
    if (!tipo || std::string(tipo).rfind("application/x-www-form-urlencoded", 0) != 0) return {};
    return ler_formulario(corpo);
}

// O pedido chegou inteiro: responde os GET e entrega os POST ao trabalhador certo.
MHD_Result concluir(Site& s, MHD_Connection* c, Pedido& p) {
    switch (p.rota) {
        case Rota::nenhuma:
            return responder(c, p, MHD_HTTP_NOT_FOUND, s.nao_encontrado.get());
        case Rota::ranking_get: {
            vigiar(s, c, false);
            std::lock_guard<std::mutex> guarda(s.trava_lista);
            return responder(c, p, MHD_HTTP_OK, s.lista.get());
        }
        case Rota::ver:
            vigiar(s, c, false);
            return servir_arquivo(s, c, p, "ver.txt", TIPO_TEXTO, false);
        case Rota::zip:
            vigiar(s, c, false);
            return servir_arquivo(s, c, p, "brejaval.zip", "application/zip", true);
        case Rota::sig:
            vigiar(s, c, false);
            return servir_arquivo(s, c, p, "brejaval.zip.sig", "application/octet-stream", false);
        case Rota::login_pagina_get:
            vigiar(s, c, false);
            return responder(c, p, MHD_HTTP_OK, s.pagina_vazia.get());
        default:
            break;
    }
    if (p.rota == Rota::ranking_post) {
        Resultado<EntradaRanking> r = entrada_do_formulario(ler_formulario(p.corpo));
        if (!r) return responder_erro(c, p, MHD_HTTP_BAD_REQUEST, r.erro);
        auto espera = tirar_ficha(s.pontuacoes, endereco_de(c), Relogio::now());
        if (espera > Relogio::duration::zero()) {
            // Fora de 2xx: o jogo guarda a pontuação no cache e reenvia depois.
            p.propria = resposta_de(json_erro("Muitas pontuações deste endereço. Tente novamente mais tarde."),
                                    TIPO_JSON);
            if (p.propria) {
                MHD_add_response_header(p.propria.get(), "Retry-After",
                                        std::to_string(segundos_de_espera(espera)).c_str());
            }
            return responder(c, p, MHD_HTTP_TOO_MANY_REQUESTS, p.propria.get());
        }
        {
            std::lock_guard<std::mutex> guarda(s.trava_gravacao);
            // Parando: a thread de gravação já saiu, ninguém retomaria a conexão.
            if (!s.parar_gravacao) {
                vigiar(s, c, false);
                // Suspende antes de entregar: o trabalhador pode retomar na hora.
                MHD_suspend_connection(c);
                p.despachado = true;
                s.fila_gravacao.push_back({c, &p, std::move(*r)});
            }
        }
        if (!p.despachado) return responder_erro(c, p, MHD_HTTP_SERVICE_UNAVAILABLE, "Servidor parando.");
        s.aviso_gravacao.notify_one();
        return MHD_YES;
    }
    // Login (API ou página).
    TrabalhoLogin t{c, &p, campos_de_formulario(c, p.corpo), endereco_de(c), p.rota == Rota::login_pagina_post};
    p.corpo.clear();
    {
        std::lock_guard<std::mutex> guarda(s.trava_login);
        if (!s.parar_login && s.fila_login.size() < FILA_LOGIN_MAXIMA) {
            vigiar(s, c, false);
            MHD_suspend_connection(c);
            p.despachado = true;
            s.fila_login.push_back(std::move(t));
        }
    }
    if (p.despachado) {
        s.aviso_login.notify_one();
        return MHD_YES;
    }
    ResultadoLogin ocupado;
    ocupado.desfecho = DesfechoLogin::ocupado;
    ocupado.mensagem = "O servidor está ocupado. Tente novamente em instantes.";
    p.propria = t.pagina ? resposta_pagina(pagina_login(&ocupado, "")) : resposta_de(json_login(ocupado), TIPO_JSON);
    return responder(c, p, MHD_HTTP_OK, p.propria.get());
}

MHD_Result atender_pedido(Site& s, MHD_Connection* c, const char* url, const char* metodo, const char* dados,
                          size_t* tamanho, void** contexto) {
    auto* p = static_cast<Pedido*>(*contexto);
    if (!p) {
        auto novo = std::make_unique<Pedido>();
        novo->metodo = metodo;
        novo->caminho = url;
        novo->rota = rota_de(novo->metodo, novo->caminho);
        p = novo.get();
        // Dono passa a ser a microhttpd até pedido_terminado.
        *contexto = novo.release();
        return comecar(c, *p);
    }
    if (*tamanho > 0) {
        // Contado enquanto chega (também o corpo "chunked", que não diz o
        // tamanho antes): passou do limite, a conexão é cortada.
        p->recebidos += *tamanho;
        if (p->recebidos > CORPO_MAXIMO) return MHD_NO;
        if (p->guardar_corpo) p->corpo.append(dados, *tamanho);
        *tamanho = 0;
        return MHD_YES;
    }
    if (p->despachado) {
        return responder(c, *p, p->status, p->propria ? p->propria.get() : p->fixa);
    }
    return concluir(s, c, *p);
}

MHD_Result atender(void* cls, MHD_Connection* c, const char* url, const char* metodo, const char*, const char* dados,
                   size_t* tamanho, void** contexto) {
    Site& s = *static_cast<Site*>(cls);
    MHD_Result r = atender_pedido(s, c, url, metodo, dados, tamanho, contexto);
    auto* p = static_cast<Pedido*>(*contexto);
    // A resposta vai sair: daqui até o fim dela vale a taxa mínima.
    if (r == MHD_YES && p && p->na_fila && !p->vigiado) {
        p->vigiado = true;
        vigiar_resposta(s, c);
    }
    return r;
}

void pedido_terminado(void* cls, MHD_Connection* c, void** contexto, MHD_RequestTerminationCode motivo) {
    Site& s = *static_cast<Site*>(cls);
    std::unique_ptr<Pedido> p(static_cast<Pedido*>(*contexto));
    *contexto = nullptr;
    // A microhttpd desistiu de um cliente parado (que não lê a resposta): o
    // socket só é fechado depois deste aviso.
    if (motivo == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info) fechar_abortando(info->connect_fd);
    }
    if (p && p->status != 0) registrar_requisicao(p->metodo, p->caminho, p->status);
    // O próximo pedido nesta conexão tem o prazo contado a partir de agora.
    vigiar(s, c, true);
}

void conexao_mudou(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode codigo) {
    Site& s = *static_cast<Site*>(cls);
    std::lock_guard<std::mutex> guarda(s.trava_vigias);
    if (codigo == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) return;
        // O handshake TLS sai em vários pedaços pequenos: com Nagle, cada um
        // espera o ACK atrasado do cliente (dezenas de ms por conexão).
        int um = 1;
        setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof(um));
        if (s.chave_tickets.data) {
            const MHD_ConnectionInfo* tls = MHD_get_connection_info(c, MHD_CONNECTION_INFO_GNUTLS_SESSION);
            if (tls && tls->tls_session) {
                gnutls_session_ticket_enable_server(static_cast<gnutls_session_t>(tls->tls_session), &s.chave_tickets);
            }
        }
        s.vigias[c] = Vigia{info->connect_fd, Relogio::now() + prazo_de(s), true, false};
    } else {
        s.vigias.erase(c);
    }
}

// Decodifica %XX do caminho; um %00 vira "?", para que "ver.txt%00.png" não
// chegue às rotas como "ver.txt".
size_t desescapar(void*, MHD_Connection*, char* s) {
    auto hex = [](char ch) {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    char* escrita = s;
    for (char* leitura = s; *leitura; ++leitura) {
        if (leitura[0] == '%' && hex(leitura[1]) >= 0 && hex(leitura[2]) >= 0) {
            char ch = static_cast<char>(hex(leitura[1]) * 16 + hex(leitura[2]));
            *escrita++ = ch == '\0' ? '?' : ch;
            leitura += 2;
        } else {
            *escrita++ = *leitura;
        }
    }
    *escrita = '\0';
    return static_cast<size_t>(escrita - s);
}

// Número de 0 a 65535 só de dígitos.
std::optional<int> ler_porta(const std::string& texto) {
    if (texto.empty() || texto.size() > 5 || !std::all_of(texto.begin(), texto.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return std::nullopt;
    }
    int porta = std::stoi(texto);
    if (porta > 65535) return std::nullopt;
    return porta;
}

// O arquivo inteiro; nullopt quando não abre ou está vazio.
std::optional<std::string> ler_arquivo_texto(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return std::nullopt;
    std::string conteudo(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>{});
    if (conteudo.empty()) return std::nullopt;
    return conteudo;
}

struct ParaDaemon {
    void operator()(MHD_Daemon* d) const { MHD_stop_daemon(d); }
};

// Passa o processo para o usuário dado, depois de a porta (mesmo abaixo de
// 1024), o certificado, a chave e o banco já estarem abertos. A glibc aplica
// setgroups, setresgid e setresuid a todas as threads. Devolve o erro, ou vazio.
[[nodiscard]] std::string largar_privilegios(const std::string& nome) {
    std::vector<char> memoria(64 * 1024);
    passwd registro{};
    passwd* achado = nullptr;
    if (getpwnam_r(nome.c_str(), &registro, memoria.data(), memoria.size(), &achado) != 0 || !achado) {
        return "o usuário " + nome + " não existe";
    }
    const uid_t uid = achado->pw_uid;
    const gid_t gid = achado->pw_gid;
    if (uid == 0) return "--usuario " + nome + " é o root";
    // Grupos antes do usuário: depois do setuid já não haveria permissão.
    if (initgroups(achado->pw_name, gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
        return "não foi possível passar para o usuário " + nome + ": " + std::strerror(errno);
    }
    // Confere: nenhum dos ids ficou com o valor antigo e não há volta ao root.
    uid_t ur = 0, ue = 0, us = 0;
    gid_t gr = 0, ge = 0, gs = 0;
    if (getresuid(&ur, &ue, &us) != 0 || getresgid(&gr, &ge, &gs) != 0 || ur != uid || ue != uid || us != uid ||
        gr != gid || ge != gid || gs != gid || setuid(0) == 0) {
        return "o processo não largou o root ao passar para " + nome;
    }
    return {};
}

}  // namespace

Resultado<OpcoesServidor> ler_opcoes_servidor(int argc, char** argv) {
    OpcoesServidor opcoes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--http") {
            opcoes.http = true;
            continue;
        }
        std::string* destino = nullptr;
        std::string numero;
        int* destino_numero = nullptr;
        std::size_t* destino_grande = nullptr;  // tamanhos, de 1 a um bilhão
        if (arg == "--porta") destino_numero = &opcoes.porta;
        else if (arg == "--prazo") destino_numero = &opcoes.prazo_pedido_s;
        else if (arg == "--conexoes") destino_numero = &opcoes.conexoes_maximas;
        else if (arg == "--conexoes-por-endereco") destino_numero = &opcoes.conexoes_por_endereco;
        else if (arg == "--taxa-minima") destino_numero = &opcoes.taxa_minima_kib;
        else if (arg == "--usuario") destino = &opcoes.usuario;
        else if (arg == "--banco") destino = &opcoes.banco;
        else if (arg == "--arquivos") destino = &opcoes.arquivos;
        else if (arg == "--cert") destino = &opcoes.cert;
        else if (arg == "--chave") destino = &opcoes.chave;
        else if (arg == "--endereco") destino = &opcoes.endereco;
        else if (arg == "--registros-limite") destino_grande = &opcoes.registros_limite;
        else if (arg == "--rajada-pontuacoes") destino_grande = &opcoes.rajada_pontuacoes;
        else if (arg == "--pontuacoes-guardadas") destino_grande = &opcoes.pontuacoes_guardadas;
        if (!destino && !destino_numero && !destino_grande) {
            return Erro{"Opção desconhecida: " + arg};
        }
        if (i + 1 >= argc) {
            return Erro{"Falta o valor de " + arg};
        }
        if (destino) {
            *destino = argv[++i];
            continue;
        }
        numero = argv[++i];
        if (destino_grande) {
            std::size_t n = 0;
            auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), n);
            if (ec != std::errc() || fim != numero.data() + numero.size() || n == 0 || n > 1000000000) {
                return Erro{"Valor inválido para " + arg + ": " + numero};
            }
            *destino_grande = n;
            continue;
        }
        std::optional<int> valor = ler_porta(numero);
        if (!valor || (destino_numero != &opcoes.porta && *valor == 0)) {
            return Erro{"Valor inválido para " + arg + ": " + numero};
        }
        *destino_numero = *valor;
    }
    if (opcoes.porta < 0 || opcoes.banco.empty() || opcoes.arquivos.empty()) {
        return Erro{"--porta, --banco e --arquivos são obrigatórios."};
    }
    if (opcoes.endereco.empty()) {
        return Erro{"Endereço vazio."};
    }
    if (opcoes.http && (!opcoes.cert.empty() || !opcoes.chave.empty())) {
        return Erro{"Use --http ou --cert e --chave, não os dois."};
    }
    if (!opcoes.http && (opcoes.cert.empty() || opcoes.chave.empty())) {
        return Erro{"HTTPS precisa de --cert e --chave (ou use --http)."};
    }
    return opcoes;
}

int executar_servidor(const OpcoesServidor& opcoes) {
    // Um cliente que some no meio da resposta não pode derrubar o servidor.
    std::signal(SIGPIPE, SIG_IGN);

    Banco banco;
    banco.pontuacoes_guardadas = static_cast<std::int64_t>(opcoes.pontuacoes_guardadas);
    if (std::string erro = abrir_banco(banco, opcoes.banco); !erro.empty()) {
        registrar_erro("Erro ao abrir o banco " + opcoes.banco + ": " + erro);
        return 1;
    }
    if (std::string erro = podar_ranking(banco); !erro.empty()) {
        registrar_erro("Erro ao podar o ranking: " + erro);
        return 1;
    }
    RegrasLogin regras_login;
    regras_login.tentativas.registros_maximos = opcoes.registros_limite;
    Login login(banco, regras_login);
    if (login.hash_falso.empty()) {
        registrar_erro("Erro ao iniciar a libsodium.");
        return 1;
    }

    std::string cert, chave;
    if (!opcoes.http) {
        std::optional<std::string> lido_cert = ler_arquivo_texto(opcoes.cert);
        std::optional<std::string> lida_chave = lido_cert ? ler_arquivo_texto(opcoes.chave) : std::nullopt;
        if (!lido_cert || !lida_chave) {
            registrar_erro("Erro ao ler o certificado " + opcoes.cert + " ou a chave " + opcoes.chave);
            return 1;
        }
        cert = std::move(*lido_cert);
        chave = std::move(*lida_chave);
    }

    sockaddr_storage endereco{};
    bool ipv6 = false;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&endereco);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&endereco);
    if (inet_pton(AF_INET, opcoes.endereco.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(opcoes.porta));
    } else if (inet_pton(AF_INET6, opcoes.endereco.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(opcoes.porta));
        ipv6 = true;
    } else {
        registrar_erro("Endereço inválido: " + opcoes.endereco);
        return 1;
    }

    g_https = !opcoes.http;
    Site site(opcoes, banco, login);
    struct LiberaChave {
        gnutls_datum_t& chave;
        ~LiberaChave() {
            if (chave.data) {
                gnutls_memset(chave.data, 0, chave.size);
                gnutls_free(chave.data);
            }
        }
    } libera_chave{site.chave_tickets};
    if (!opcoes.http && gnutls_session_ticket_key_generate(&site.chave_tickets) != GNUTLS_E_SUCCESS) {
        site.chave_tickets = {nullptr, 0};
    }
    site.sucesso_ranking = resposta_de("{\"status\": \"sucesso\"}", TIPO_JSON);
    site.nao_encontrado = resposta_de("Não encontrado.\n", TIPO_TEXTO);
    site.pagina_vazia = resposta_pagina(pagina_login(nullptr, ""));
    if (!atualizar_lista(site).empty()) return 1;

    // Os sinais de parada ficam bloqueados em todas as threads (as do servidor
    // herdam a máscara) e só esta os recebe, com sigwait.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    std::thread gravacao([&site] { laco_gravacao(site); });
    std::vector<std::thread> conferentes;
    for (std::ptrdiff_t i = 0; i < login.regras.conferencias_simultaneas; ++i) {
        conferentes.emplace_back([&site] { laco_login(site); });
    }
    std::thread vigia([&site] { laco_vigia(site); });

    unsigned int bandeiras = MHD_USE_POLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    if (ipv6) bandeiras |= MHD_USE_IPv6;
    if (!opcoes.http) bandeiras |= MHD_USE_TLS;
    unsigned int nucleos = std::max(1u, std::thread::hardware_concurrency());
    // TLS 1.2 e 1.3 só. O servidor escolhe: AES-128-GCM (SHA-256 no
    // handshake, mais barato que SHA-384) e X25519 primeiro, o grupo de que
    // os clientes já mandam a chave (outro custaria uma volta a mais).
    // Troca de chaves só por ECDHE (sigilo futuro): com um certificado RSA, a
    // troca RSA estática deixaria quem um dia obtiver a chave ler o tráfego
    // gravado. No TLS 1.3 a troca é sempre efêmera.
    const char* prioridades =
        "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+CHACHA20-POLY1305:+AES-256-GCM:"
        "-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:"
        "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%SERVER_PRECEDENCE";
    std::vector<MHD_OptionItem> itens = {
        {MHD_OPTION_SOCK_ADDR, 0, &endereco},
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(nucleos), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, opcoes.conexoes_maximas, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, opcoes.conexoes_por_endereco, nullptr},
        // Tempo ocioso máximo enquanto a resposta sai.
        {MHD_OPTION_CONNECTION_TIMEOUT, opcoes.prazo_pedido_s, nullptr},
        // Cabeçalhos maiores que isso são recusados.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 32 * 1024, nullptr},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&pedido_terminado), &site},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&conexao_mudou), &site},
        {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&desescapar), nullptr},
        {MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, nullptr},
    };
    if (!opcoes.http) {
        itens.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(cert.c_str())});
        itens.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(chave.c_str())});
        itens.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(prioridades)});
    }
    itens.push_back({MHD_OPTION_END, 0, nullptr});

    std::unique_ptr<MHD_Daemon, ParaDaemon> daemon(MHD_start_daemon(
        bandeiras, static_cast<uint16_t>(opcoes.porta), nullptr, nullptr, &atender, &site, MHD_OPTION_ARRAY,
        itens.data(), MHD_OPTION_END));

    int codigo = 0;
    std::string erro_usuario;
    if (daemon && !opcoes.usuario.empty()) erro_usuario = largar_privilegios(opcoes.usuario);
    if (!daemon) {
        registrar_erro("Erro ao abrir " + opcoes.endereco + ":" + std::to_string(opcoes.porta) +
                       " (porta em uso, ou certificado e chave que não combinam)");
        codigo = 1;
    } else if (!erro_usuario.empty()) {
        // Seguir como root por engano seria pior que não subir.
        registrar_erro("Erro: " + erro_usuario + "; o servidor não segue como estava.");
        codigo = 1;
    } else {
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
        int porta = info ? info->port : opcoes.porta;
        std::string host = ipv6 ? "[" + opcoes.endereco + "]" : opcoes.endereco;
        std::printf("Servidor ouvindo em %s://%s:%d/\n", opcoes.http ? "http" : "https", host.c_str(), porta);
        std::fflush(stdout);
        int sinal = 0;
        sigwait(&sinais, &sinal);
        // Para de aceitar; o que está na fila ainda é gravado e respondido.
        MHD_quiesce_daemon(daemon.get());
    }

    {
        std::lock_guard<std::mutex> guarda(site.trava_gravacao);
        site.parar_gravacao = true;
    }
    site.aviso_gravacao.notify_all();
    gravacao.join();
    {
        std::lock_guard<std::mutex> guarda(site.trava_login);
        site.parar_login = true;
    }
    site.aviso_login.notify_all();
    for (auto& t : conferentes) t.join();
    daemon.reset();
    {
        std::lock_guard<std::mutex> guarda(site.trava_vigias);
        site.parar_vigia = true;
    }
    site.aviso_vigia.notify_all();
    vigia.join();
    g_registro.descarregar();
    return codigo;
}
