#include "site/atendimento.h"

#include "core/arquivos.h"
#include "site/registro.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// O gancho de fim do handshake da GnuTLS não leva contexto; há um Site só
// por processo, definido antes de o servidor abrir.
Vigias* g_vigias_handshake = nullptr;

// O Finished do cliente chegou: o handshake terminou. A microhttpd põe o fd
// da conexão como transporte da sessão.
int handshake_terminou(gnutls_session_t sessao, unsigned, unsigned, unsigned entrada, const gnutls_datum_t*) {
    if (entrada && g_vigias_handshake) handshake_feito(*g_vigias_handshake, gnutls_transport_get_int(sessao));
    return 0;
}

const char* const MSG_OCUPADO = "O servidor está ocupado. Tente novamente em instantes.";
const char* const MSG_OUTRO_SITE = "Login recusado: o pedido veio de outro site.";

RegrasBalde regras_pontuacoes(const OpcoesServidor& o) {
    RegrasBalde r;
    r.rajada = static_cast<int>(std::min<std::size_t>(o.rajada_pontuacoes, 1000000));
    r.registros_maximos = o.registros_limite;
    return r;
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

// Só nomes fixos chegam aqui; nada do caminho pedido vira caminho no disco.
// O arquivo é aberto dentro da pasta sem seguir link simbólico: um link
// posto ali (para o banco, para /etc) não é servido. O fd aberto fica com a
// resposta: uma publicação nova troca o nome no disco, mas esta resposta
// termina com o conteúdo antigo inteiro.
MHD_Result servir_arquivo(Site& s, MHD_Connection* c, Pedido& p, const char* nome, const char* tipo, bool intervalos) {
    DescritorArquivo pasta(::open(s.arquivos.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    DescritorArquivo arquivo(pasta ? ::openat(pasta.get(), nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
    struct stat info {};
    if (!arquivo || fstat(arquivo.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return responder(c, p, MHD_HTTP_NOT_FOUND, s.nao_encontrado.get());
    }
    auto tamanho = static_cast<std::uint64_t>(info.st_size);
    Intervalo parte{0, tamanho == 0 ? 0 : tamanho - 1};
    PedidoIntervalo pedido =
        intervalos ? ler_intervalo(cabecalho(c, "Range"), tamanho, parte) : PedidoIntervalo::nenhum;
    if (pedido == PedidoIntervalo::insatisfazivel) {
        p.propria = resposta_de("", TIPO_TEXTO);
        if (p.propria) {
            MHD_add_response_header(p.propria.get(), "Content-Range", ("bytes */" + std::to_string(tamanho)).c_str());
        }
        return responder(c, p, MHD_HTTP_RANGE_NOT_SATISFIABLE, p.propria.get());
    }
    std::uint64_t quanto = tamanho == 0 ? 0 : parte.fim - parte.inicio + 1;
    if (tamanho == 0) {
        p.propria = resposta_de("", tipo, "no-cache");
    } else {
        p.propria.reset(MHD_create_response_from_fd_at_offset64(quanto, arquivo.get(), parte.inicio));
        if (!p.propria) return MHD_NO;
        // A resposta fecha o fd quando termina.
        arquivo.release();
        cabecalhos_comuns(p.propria.get());
        MHD_add_response_header(p.propria.get(), "Content-Type", tipo);
        MHD_add_response_header(p.propria.get(), "Cache-Control", "no-cache");
    }
    if (intervalos) MHD_add_response_header(p.propria.get(), "Accept-Ranges", "bytes");
    unsigned status = MHD_HTTP_OK;
    if (pedido == PedidoIntervalo::um) {
        status = MHD_HTTP_PARTIAL_CONTENT;
        std::string faixa =
            "bytes " + std::to_string(parte.inicio) + "-" + std::to_string(parte.fim) + "/" + std::to_string(tamanho);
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

// Quantos cabeçalhos Content-Length e Transfer-Encoding o pedido trouxe, e
// o tamanho dos cabeçalhos e da consulta.
struct ContagemCabecalhos {
    unsigned content_length = 0;
    unsigned transfer_encoding = 0;
    std::size_t bytes_cabecalhos = 0;
    std::size_t bytes_consulta = 0;
};

MHD_Result contar_cabecalho(void* cls, MHD_ValueKind tipo, const char* chave, const char* valor) {
    auto* n = static_cast<ContagemCabecalhos*>(cls);
    const std::size_t bytes = std::strlen(chave) + (valor ? std::strlen(valor) : 0) + 4;
    if (tipo == MHD_GET_ARGUMENT_KIND) {
        n->bytes_consulta += bytes;
        return MHD_YES;
    }
    n->bytes_cabecalhos += bytes;
    if (::strcasecmp(chave, "Content-Length") == 0) ++n->content_length;
    if (::strcasecmp(chave, "Transfer-Encoding") == 0) ++n->transfer_encoding;
    return MHD_YES;
}

const char* texto_desfecho(DesfechoLogin d) {
    switch (d) {
        case DesfechoLogin::sucesso: return "entrou";
        case DesfechoLogin::recusado: return "recusado";
        case DesfechoLogin::limitado: return "limitado";
        case DesfechoLogin::ocupado: return "ocupado";
        case DesfechoLogin::invalido: return "inválido";
        case DesfechoLogin::erro: return "erro";
    }
    return "erro";
}

// A resposta do login, da API (JSON, sempre 200: o jogo só fala a mensagem
// de um corpo aceito) ou da página, com o e-mail digitado de volta.
void resposta_login(Pedido& p, const ResultadoLogin& r, bool pagina, const CamposFormulario& campos) {
    p.desfecho = texto_desfecho(r.desfecho);
    p.status = MHD_HTTP_OK;
    if (pagina) {
        std::string digitado;
        for (const auto& [chave, valor] : campos) {
            if (chave == "email") digitado = valor.substr(0, EMAIL_MAXIMO);
        }
        p.propria = resposta_pagina(pagina_login(&r, digitado));
    } else {
        p.propria = resposta_de(json_login(r), TIPO_JSON);
    }
}

// Cabeçalhos chegaram: recusa cedo o corpo que não vai servir. Responder já
// faria a microhttpd fechar a conexão (o pedido não chegou inteiro), então o
// resto espera o fim do pedido.
MHD_Result comecar(MHD_Connection* c, Pedido& p) {
    ContagemCabecalhos n;
    MHD_get_connection_values(c, static_cast<MHD_ValueKind>(MHD_HEADER_KIND | MHD_GET_ARGUMENT_KIND),
                              &contar_cabecalho, &n);
    // Abaixo do que cabe na memória da conexão, os tamanhos demais são
    // recusados aqui, com os cabeçalhos de sempre (o HSTS também); acima,
    // quem recusa é a própria microhttpd.
    if (p.caminho.size() + n.bytes_consulta > URL_MAXIMA) {
        return responder_erro(c, p, MHD_HTTP_URI_TOO_LONG, "Endereço longo demais.");
    }
    if (n.bytes_cabecalhos > CABECALHOS_MAXIMOS) {
        return responder_erro(c, p, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "Cabeçalhos grandes demais.");
    }
    if (tamanho_ambiguo(n.content_length, n.transfer_encoding)) {
        return responder_erro(c, p, MHD_HTTP_BAD_REQUEST, "Tamanho do corpo ambíguo.");
    }
    if (corpo_codificado(cabecalho(c, "Content-Encoding"))) {
        return responder_erro(c, p, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, "Corpo codificado não é aceito.");
    }
    if (tamanho_recusado(cabecalho(c, "Content-Length"), CORPO_MAXIMO)) {
        return responder_erro(c, p, MHD_HTTP_CONTENT_TOO_LARGE, "Corpo grande demais.");
    }
    p.guardar_corpo = rota_com_corpo(p.rota);
    return MHD_YES;
}

CamposFormulario campos_de_formulario(MHD_Connection* c, const std::string& corpo) {
    if (!corpo_de_formulario(cabecalho(c, "Content-Type"))) return {};
    return ler_formulario(corpo);
}

// Uma pontuação bem formada: passa pelo balde do endereço e vai à fila de gravação.
MHD_Result receber_pontuacao(Site& s, MHD_Connection* c, Pedido& p) {
    Resultado<EntradaRanking> r = entrada_do_formulario(ler_formulario(p.corpo));
    if (!r) return responder_erro(c, p, MHD_HTTP_BAD_REQUEST, r.erro);
    r->endereco = p.endereco;
    auto espera = tirar_ficha(s.pontuacoes, p.endereco, RelogioMonotono::now());
    if (espera > RelogioMonotono::duration::zero()) {
        // Fora de 2xx: o jogo guarda a pontuação no cache e reenvia depois.
        p.propria = resposta_de(json_erro("Muitas pontuações deste endereço. Tente novamente mais tarde."), TIPO_JSON);
        if (p.propria) {
            MHD_add_response_header(p.propria.get(), "Retry-After", std::to_string(segundos_de_espera(espera)).c_str());
        }
        return responder(c, p, MHD_HTTP_TOO_MANY_REQUESTS, p.propria.get());
    }
    // Fechada na parada: a thread de gravação já saiu, ninguém retomaria a conexão.
    const bool entregue = s.gravacao.entregar({c, &p, std::move(*r)}, [&] {
        vigiar(s.vigias, c, false);
        // Suspende antes de entregar: o trabalhador pode retomar na hora.
        MHD_suspend_connection(c);
        p.despachado = true;
    });
    if (!entregue) return responder_erro(c, p, MHD_HTTP_SERVICE_UNAVAILABLE, "Servidor parando.");
    return MHD_YES;
}

// Uma vaga do endereço entre os logins em conferência; false quando ele já
// tem FILA_LOGIN_POR_ENDERECO.
bool reservar_login(Site& s, const std::string& endereco) {
    std::lock_guard<std::mutex> guarda(s.trava_logins);
    int& n = s.logins_por_endereco[endereco];
    if (n >= FILA_LOGIN_POR_ENDERECO) return false;
    ++n;
    return true;
}

void liberar_login(Site& s, const std::string& endereco) {
    std::lock_guard<std::mutex> guarda(s.trava_logins);
    auto n = s.logins_por_endereco.find(endereco);
    if (n != s.logins_por_endereco.end() && --n->second <= 0) s.logins_por_endereco.erase(n);
}

// Login, da API ou da página. O que se recusa sem conferir senha (formulário
// inválido, endereço ou conta limitados) sai daqui mesmo, na thread da rede;
// o resto vai à fila de conferência, ou "ocupado" com a fila cheia ou com o
// endereço já tendo os seus logins nela.
MHD_Result receber_login(Site& s, MHD_Connection* c, Pedido& p) {
    const bool pagina = p.rota == Rota::login_pagina_post;
    if (pedido_de_outro_site(cabecalho(c, "Origin"), cabecalho(c, "Sec-Fetch-Site"), cabecalho(c, "Host"),
                             !s.opcoes.http)) {
        // O formulário de uma página alheia: nem chega a ser uma tentativa.
        p.desfecho = "outro-site";
        if (!pagina) return responder_erro(c, p, MHD_HTTP_FORBIDDEN, MSG_OUTRO_SITE);
        ResultadoLogin r;
        r.desfecho = DesfechoLogin::invalido;
        r.mensagem = MSG_OUTRO_SITE;
        p.propria = resposta_pagina(pagina_login(&r, ""));
        return responder(c, p, MHD_HTTP_FORBIDDEN, p.propria.get());
    }
    CamposFormulario campos = campos_de_formulario(c, p.corpo);
    p.corpo.clear();
    if (std::optional<ResultadoLogin> recusa = recusa_imediata(s.login, campos, p.endereco)) {
        resposta_login(p, *recusa, pagina, campos);
        return responder(c, p, MHD_HTTP_OK, p.propria.get());
    }
    const bool reservado = reservar_login(s, p.endereco);
    TrabalhoLogin t{c, &p, std::move(campos), p.endereco, pagina};
    const bool entregue = reservado && s.logins.entregar(std::move(t), [&] {
        vigiar(s.vigias, c, false);
        MHD_suspend_connection(c);
        p.despachado = true;
    });
    if (entregue) return MHD_YES;
    if (reservado) liberar_login(s, p.endereco);
    ResultadoLogin ocupado;
    ocupado.desfecho = DesfechoLogin::ocupado;
    ocupado.mensagem = MSG_OCUPADO;
    resposta_login(p, ocupado, pagina, {});
    return responder(c, p, MHD_HTTP_OK, p.propria.get());
}

// O pedido chegou inteiro: responde os GET e entrega os POST ao trabalhador certo.
MHD_Result concluir(Site& s, MHD_Connection* c, Pedido& p) {
    switch (p.rota) {
        case Rota::nenhuma:
            return responder(c, p, MHD_HTTP_NOT_FOUND, s.nao_encontrado.get());
        case Rota::ranking_get: {
            vigiar(s.vigias, c, false);
            std::lock_guard<std::mutex> guarda(s.trava_lista);
            return responder(c, p, MHD_HTTP_OK, s.lista.get());
        }
        case Rota::ver:
            vigiar(s.vigias, c, false);
            return servir_arquivo(s, c, p, "ver.txt", TIPO_TEXTO, false);
        case Rota::zip:
            vigiar(s.vigias, c, false);
            return servir_arquivo(s, c, p, "brejaval.zip", "application/zip", true);
        case Rota::sig:
            vigiar(s.vigias, c, false);
            return servir_arquivo(s, c, p, "brejaval.zip.sig", "application/octet-stream", false);
        case Rota::login_pagina_get:
            vigiar(s.vigias, c, false);
            return responder(c, p, MHD_HTTP_OK, s.pagina_vazia.get());
        case Rota::ranking_post:
            return receber_pontuacao(s, c, p);
        case Rota::login_api:
        case Rota::login_pagina_post:
            return receber_login(s, c, p);
    }
    return responder(c, p, MHD_HTTP_NOT_FOUND, s.nao_encontrado.get());
}

MHD_Result atender_pedido(Site& s, MHD_Connection* c, const char* url, const char* metodo, const char* dados,
                          size_t* tamanho, void** contexto) {
    auto* p = static_cast<Pedido*>(*contexto);
    if (!p) {
        auto novo = std::make_unique<Pedido>();
        novo->metodo = metodo;
        novo->caminho = url;
        novo->rota = rota_de(novo->metodo, novo->caminho);
        novo->endereco = endereco_de(c);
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

}  // namespace

Site::Site(const OpcoesServidor& o, Banco& b, Login& l)
    : opcoes(o),
      arquivos(o.arquivos),
      banco(b),
      login(l),
      pontuacoes(regras_pontuacoes(o)),
      vigias(std::chrono::seconds(o.prazo_pedido_s),
             static_cast<std::uint64_t>(o.taxa_minima_kib) * 1024 * static_cast<std::uint64_t>(o.prazo_pedido_s)),
      vagas(RegrasVagas{o.conexoes_maximas, o.conexoes_por_endereco, reserva_para(o.conexoes_maximas), 2}) {
    g_vigias_handshake = &vigias;
}

std::string atualizar_lista(Site& s) {
    auto lista = listar_ranking(s.banco, RANKING_MAXIMO);
    if (!lista) {
        registrar_erro("Erro ao ler o ranking: " + lista.erro);
        return lista.erro;
    }
    nlohmann::ordered_json saida = nlohmann::ordered_json::array();
    for (const auto& e : *lista) {
        saida.push_back({{"nome", e.nome}, {"pontos", e.pontos}, {"onda", e.onda}});
    }
    RespostaMhd nova =
        resposta_de(saida.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), TIPO_JSON);
    if (!nova) return "sem memória para a resposta do ranking";
    std::lock_guard<std::mutex> guarda(s.trava_lista);
    s.lista = std::move(nova);
    return {};
}

void gravar_lote(Site& s, std::vector<TrabalhoPontuacao>& lote) {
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

void conferir_login(Site& s, TrabalhoLogin& t) {
    ResultadoLogin r = entrar(s.login, t.campos, t.endereco);
    if (r.desfecho == DesfechoLogin::erro) registrar_erro("Erro ao conferir um login no banco.");
    resposta_login(*t.pedido, r, t.pagina, t.campos);
    liberar_login(s, t.endereco);
    MHD_resume_connection(t.conexao);
}

MHD_Result atender(void* cls, MHD_Connection* c, const char* url, const char* metodo, const char*, const char* dados,
                   size_t* tamanho, void** contexto) {
    Site& s = *static_cast<Site*>(cls);
    MHD_Result r = atender_pedido(s, c, url, metodo, dados, tamanho, contexto);
    auto* p = static_cast<Pedido*>(*contexto);
    // A resposta vai sair: daqui até o fim dela vale a taxa mínima.
    if (r == MHD_YES && p && p->na_fila && !p->vigiado) {
        p->vigiado = true;
        vigiar_resposta(s.vigias, c);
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
    if (p && p->status != 0) registrar_requisicao(p->endereco, p->metodo, p->caminho, p->status, p->desfecho);
    // O próximo pedido nesta conexão tem o prazo contado a partir de agora.
    vigiar(s.vigias, c, true);
}

MHD_Result aceitar(void* cls, const sockaddr* endereco, socklen_t) {
    Site& s = *static_cast<Site*>(cls);
    return s.vagas.pode_entrar(chave_endereco(endereco)) ? MHD_YES : MHD_NO;
}

void conexao_mudou(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode codigo) {
    Site& s = *static_cast<Site*>(cls);
    // Contada ao abrir e ao fechar (a microhttpd avisa os dois de toda
    // conexão que aceitou); a decisão foi de aceitar, na mesma thread.
    if (codigo != MHD_CONNECTION_NOTIFY_STARTED) {
        s.vagas.saiu(endereco_de(c));
        encerrar_vigia(s.vigias, c);
        return;
    }
    s.vagas.entrou(endereco_de(c));
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return;
    // O handshake TLS sai em vários pedaços pequenos: com Nagle, cada um
    // espera o ACK atrasado do cliente (dezenas de ms por conexão).
    int um = 1;
    setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof(um));
    const MHD_ConnectionInfo* tls =
        s.opcoes.http ? nullptr : MHD_get_connection_info(c, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    auto* sessao = tls ? static_cast<gnutls_session_t>(tls->tls_session) : nullptr;
    if (sessao) {
        if (s.chave_tickets.data) gnutls_session_ticket_enable_server(sessao, &s.chave_tickets);
        gnutls_handshake_set_hook_function(sessao, GNUTLS_HANDSHAKE_FINISHED, GNUTLS_HOOK_POST, &handshake_terminou);
    }
    abrir_vigia(s.vigias, c, info->connect_fd, sessao != nullptr);
}
