/*
 * Serves the same scripted answers over HTTPS, using httplib's TLS server in place of hand-written
 * sockets. The constructor loads the certificate, registers one handler for GET and POST, binds a
 * free loopback port and waits until the listening loop runs. An early return leaves pronto false,
 * and the destructor copes with each of those half-built states.
 */
#include "online/servidor_falso_tls.h"

#include "core/constantes.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace apoio {

struct ServidorFalsoTls::Estado {
    std::unique_ptr<httplib::SSLServer> servidor;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<PedidoHttp> pedidos;
};

ServidorFalsoTls::ServidorFalsoTls(TratadorHttp tratador) : estado_(std::make_unique<Estado>()) {
    if (PACOTE_CAS.empty()) return;
    const std::filesystem::path pki = std::filesystem::path(PACOTE_CAS).parent_path();
    estado_->servidor = std::make_unique<httplib::SSLServer>((pki / "servidor.pem").c_str(), (pki / "servidor.key").c_str());
    if (!estado_->servidor->is_valid()) return;
    // The handler and the thread hold this raw pointer; it stays valid because the destructor
    // joins the thread before estado_ is released.
    Estado* e = estado_.get();
    auto atender = [e, tratador](const httplib::Request& req, httplib::Response& res) {
        PedidoHttp p;
        p.metodo = req.method;
        p.caminho = req.target;
        for (const auto& [nome, valor] : req.headers) {
            std::string n = nome;
            for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            p.cabecalhos[n] = valor;
        }
        p.corpo = req.body;
        {
            // httplib serves connections from a pool of threads, so requests may arrive here at
            // the same time; the handler itself runs outside the lock.
            std::lock_guard<std::mutex> trava(e->mutex);
            e->pedidos.push_back(p);
        }
        RespostaFalsa r = tratador(p);
        // Status, headers and body are taken from the reply; cortar, sem_tamanho and gotejar_ms
        // have no effect over HTTPS.
        res.status = r.status;
        for (const auto& [nome, valor] : r.cabecalhos) res.set_header(nome, valor);
        res.set_content(r.corpo, "application/json; charset=utf-8");
    };
    e->servidor->Get(".*", atender);
    e->servidor->Post(".*", atender);
    porta = e->servidor->bind_to_any_port("127.0.0.1");
    if (porta <= 0) return;
    e->thread = std::thread([e] { e->servidor->listen_after_bind(); });
    // stop() antes de o laço começar seria ignorado e o destrutor nunca voltaria.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!e->servidor->is_running() && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    pronto = e->servidor->is_running();
}

ServidorFalsoTls::~ServidorFalsoTls() {
    // listen_after_bind blocks until stop(), so the join must come second. Both checks matter when
    // the constructor returned early with no server or no thread.
    if (estado_->servidor) estado_->servidor->stop();
    if (estado_->thread.joinable()) estado_->thread.join();
}

std::string ServidorFalsoTls::url(const std::string& caminho) const {
    return "https://127.0.0.1:" + std::to_string(porta) + caminho;
}

std::vector<PedidoHttp> ServidorFalsoTls::pedidos() const {
    std::lock_guard<std::mutex> trava(estado_->mutex);
    return estado_->pedidos;
}

}  // namespace apoio
