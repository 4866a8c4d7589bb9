#include "site/vigia.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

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

}  // namespace

void abrir_vigia(Vigias& vigias, MHD_Connection* conexao, int fd, bool tls) {
    const Instante agora = RelogioMonotono::now();
    Vigia v;
    v.fd = fd;
    v.prazo_pedido = agora + vigias.prazo;
    v.handshake = tls;
    v.prazo = tls ? std::min<Instante>(agora + PRAZO_HANDSHAKE, v.prazo_pedido) : v.prazo_pedido;
    std::lock_guard<std::mutex> guarda(vigias.trava);
    vigias.tabela[conexao] = v;
    vigias.por_fd[fd] = conexao;
}

void handshake_feito(Vigias& vigias, int fd) {
    std::lock_guard<std::mutex> guarda(vigias.trava);
    auto c = vigias.por_fd.find(fd);
    if (c == vigias.por_fd.end()) return;
    auto v = vigias.tabela.find(c->second);
    if (v == vigias.tabela.end() || !v->second.handshake) return;
    v->second.handshake = false;
    if (v->second.ativa) v->second.prazo = v->second.prazo_pedido;
}

void encerrar_vigia(Vigias& vigias, MHD_Connection* conexao) {
    std::lock_guard<std::mutex> guarda(vigias.trava);
    auto v = vigias.tabela.find(conexao);
    if (v == vigias.tabela.end()) return;
    auto c = vigias.por_fd.find(v->second.fd);
    if (c != vigias.por_fd.end() && c->second == conexao) vigias.por_fd.erase(c);
    vigias.tabela.erase(v);
}

void vigiar(Vigias& vigias, MHD_Connection* conexao, bool ativa) {
    std::lock_guard<std::mutex> guarda(vigias.trava);
    auto v = vigias.tabela.find(conexao);
    if (v == vigias.tabela.end()) return;
    v->second.ativa = ativa;
    v->second.respondendo = false;
    v->second.handshake = false;
    if (ativa) v->second.prazo = RelogioMonotono::now() + vigias.prazo;
}

// Um cliente que lê devagar demais (um pacote de dezenas de MiB a 240 bytes
// por segundo seguraria a conexão por horas) é cortado na primeira janela
// abaixo da taxa mínima. O tempo ocioso da microhttpd não basta, porque ele
// nunca fica parado.
void vigiar_resposta(Vigias& vigias, MHD_Connection* conexao) {
    std::lock_guard<std::mutex> guarda(vigias.trava);
    auto v = vigias.tabela.find(conexao);
    if (v == vigias.tabela.end()) return;
    std::optional<std::uint64_t> confirmados = bytes_confirmados(v->second.fd);
    if (!confirmados) return;
    v->second.ativa = false;
    v->second.respondendo = true;
    v->second.confirmados = *confirmados;
    v->second.prazo = RelogioMonotono::now() + vigias.prazo;
}

void cortar_atrasadas(Vigias& vigias, Instante agora) {
    std::lock_guard<std::mutex> guarda(vigias.trava);
    for (auto& [conexao, v] : vigias.tabela) {
        if (v.cortada || agora <= v.prazo) continue;
        if (v.respondendo) {
            std::optional<std::uint64_t> confirmados = bytes_confirmados(v.fd);
            if (confirmados && *confirmados - v.confirmados >= vigias.minimo_janela) {
                v.confirmados = *confirmados;
                v.prazo = agora + vigias.prazo;
                continue;
            }
            fechar_abortando(v.fd);
        } else if (!v.ativa) {
            continue;
        }
        // A microhttpd vê o fim do socket e fecha a conexão. O fd ainda é
        // dela: só é fechado depois do aviso de fechamento, que tira a vigia
        // da tabela sob esta mesma trava.
        ::shutdown(v.fd, SHUT_RDWR);
        v.cortada = true;
    }
}

// Fechar com RST: o que ainda está no buffer de envio é descartado. Sem isso
// o kernel continua entregando megabytes de resposta, no ritmo do mesmo
// leitor lento, por horas depois de a conexão sair do servidor.
void fechar_abortando(int fd) {
    linger ja{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &ja, sizeof(ja));
}
