/*
 * Runs a small HTTP/1.1 server on a loopback port so that client tests get scripted answers. A
 * background thread takes one connection at a time, parses the request, records it under the
 * mutex, calls the test's handler and writes its reply, possibly cut short, without a length or
 * dripped out. The test thread reads copies of the recorded requests and ends the loop through an
 * atomic flag. Two free helpers supply a port with no listener and decode form bodies.
 */
#include "online/servidor_falso.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace apoio {
namespace {

// Port 0 lets the kernel pick a free port, and getsockname reads that choice back into porta. The
// caller owns the returned descriptor.
int abrir_escuta(int& porta) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int um = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    end.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t tam = sizeof end;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&end), &tam);
    porta = ntohs(end.sin_port);
    return fd;
}

std::string minusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns false when the peer closes or a read fails before the headers or the announced body are
// complete; pedido may then be partly filled.
bool ler_pedido(int fd, PedidoHttp& pedido) {
    std::string dados;
    std::string bloco(4096, '\0');
    size_t fim_cab;
    while ((fim_cab = dados.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, bloco.data(), bloco.size(), 0);
        if (n <= 0) return false;
        dados.append(bloco.data(), static_cast<size_t>(n));
    }
    std::string cab = dados.substr(0, fim_cab);
    size_t linha_fim = cab.find("\r\n");
    std::string primeira = cab.substr(0, linha_fim);
    // "GET /a HTTP/1.1" gives e1 = 3 and e2 = 6, so the path is the 2 characters from index 4.
    size_t e1 = primeira.find(' '), e2 = primeira.find(' ', e1 + 1);
    pedido.metodo = primeira.substr(0, e1);
    pedido.caminho = primeira.substr(e1 + 1, e2 - e1 - 1);
    size_t pos = linha_fim == std::string::npos ? cab.size() : linha_fim + 2;
    while (pos < cab.size()) {
        size_t fim = cab.find("\r\n", pos);
        if (fim == std::string::npos) fim = cab.size();
        std::string linha = cab.substr(pos, fim - pos);
        size_t dois = linha.find(':');
        if (dois != std::string::npos) {
            std::string valor = linha.substr(dois + 1);
            while (!valor.empty() && valor.front() == ' ') valor.erase(0, 1);
            pedido.cabecalhos[minusculas(linha.substr(0, dois))] = valor;
        }
        pos = fim + 2;
    }
    size_t tamanho = 0;
    if (auto it = pedido.cabecalhos.find("content-length"); it != pedido.cabecalhos.end()) tamanho = std::stoul(it->second);
    // The header reads may already have pulled in part of the body, so it starts with whatever
    // follows the 4-byte terminator.
    pedido.corpo = dados.substr(fim_cab + 4);
    while (pedido.corpo.size() < tamanho) {
        ssize_t n = ::recv(fd, bloco.data(), bloco.size(), 0);
        if (n <= 0) return false;
        pedido.corpo.append(bloco.data(), static_cast<size_t>(n));
    }
    return true;
}

void escrever_tudo(int fd, const std::string& s) {
    size_t enviados = 0;
    while (enviados < s.size()) {
        // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(fd, s.data() + enviados, s.size() - enviados, MSG_NOSIGNAL);
        if (n <= 0) return;
        enviados += static_cast<size_t>(n);
    }
}

}  // namespace

// Um byte por vez até o cliente desistir ou o servidor parar.
void ServidorFalso::gotejar(int fd, const std::string& corpo, int pausa_ms) {
    for (char c : corpo) {
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
        // The pause is split into polls of up to 10 ms so that a stop or a hang-up is noticed
        // before the whole pause has passed.
        for (int esperado = 0; esperado < pausa_ms && !parar_; esperado += 10) {
            pollfd p{fd, POLLIN, 0};
            // O cliente fechou: nada mais a mandar.
            if (::poll(&p, 1, 10) > 0) {
                char lixo;
                if (::recv(fd, &lixo, 1, MSG_DONTWAIT) <= 0) return;
            }
        }
        if (parar_) return;
    }
}

ServidorFalso::ServidorFalso(TratadorHttp tratador) : tratador_(std::move(tratador)) {
    // The listener and porta must be set before the thread starts, because atender polls escuta_
    // at once.
    escuta_ = abrir_escuta(porta);
    thread_ = std::thread([this] { atender(); });
}

ServidorFalso::~ServidorFalso() {
    // The flag comes before the join, or the loop would not end; the socket is closed last because
    // the thread uses it until then.
    parar_ = true;
    thread_.join();
    ::close(escuta_);
}

std::string ServidorFalso::url(const std::string& caminho) const {
    return "http://127.0.0.1:" + std::to_string(porta) + caminho;
}

std::vector<PedidoHttp> ServidorFalso::pedidos() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return pedidos_;
}

void ServidorFalso::atender() {
    while (!parar_) {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(escuta_, nullptr, nullptr);
        if (fd < 0) continue;
        PedidoHttp pedido;
        if (ler_pedido(fd, pedido)) {
            {
                // The lock is released before the handler runs, so a handler can call pedidos()
                // without deadlocking.
                std::lock_guard<std::mutex> trava(mutex_);
                pedidos_.push_back(pedido);
            }
            RespostaFalsa r = tratador_(pedido);
            // With cortar, a 10-byte body is announced as 1010 bytes, so the client sees the
            // connection end too early.
            size_t anunciado = r.corpo.size() + (r.cortar ? 1000 : 0);
            const bool tem_corpo = r.status != 204 && r.status != 304;
            std::string saida = "HTTP/1.1 " + std::to_string(r.status) + " X\r\n";
            for (const auto& [nome, valor] : r.cabecalhos) saida += nome + ": " + valor + "\r\n";
            if (tem_corpo && !r.sem_tamanho) saida += "Content-Length: " + std::to_string(anunciado) + "\r\n";
            saida += "Connection: close\r\n\r\n";
            if (tem_corpo && r.gotejar_ms <= 0) saida += r.corpo;
            escrever_tudo(fd, saida);
            if (tem_corpo && r.gotejar_ms > 0) gotejar(fd, r.corpo, r.gotejar_ms);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

int porta_fechada() {
    int porta = 0;
    int fd = abrir_escuta(porta);
    ::close(fd);
    return porta;
}

std::vector<std::pair<std::string, std::string>> decodificar_formulario(const std::string& corpo) {
    auto decodificar = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out.push_back(' ');
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(s[i]);
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> campos;
    size_t pos = 0;
    // An empty body gives no pairs, but "a=1&" gives two, the second one empty, because pos may
    // equal the size.
    while (pos <= corpo.size() && !corpo.empty()) {
        size_t fim = corpo.find('&', pos);
        if (fim == std::string::npos) fim = corpo.size();
        std::string par = corpo.substr(pos, fim - pos);
        size_t igual = par.find('=');
        // Decoding follows the split, so an encoded "%26" or "%3D" stays inside its field.
        campos.emplace_back(decodificar(par.substr(0, igual)),
                            igual == std::string::npos ? "" : decodificar(par.substr(igual + 1)));
        pos = fim + 1;
    }
    return campos;
}

}  // namespace apoio
