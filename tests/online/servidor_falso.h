#pragma once
// Servidor HTTP mínimo no loopback para os testes do cliente: responde o que
// o teste mandar e guarda cada pedido recebido.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace apoio {

struct PedidoHttp {
    std::string metodo;
    std::string caminho;
    // Nomes em minúsculas.
    std::map<std::string, std::string> cabecalhos;
    std::string corpo;
};

struct RespostaFalsa {
    RespostaFalsa(int s = 200, std::string c = "", std::vector<std::pair<std::string, std::string>> cab = {})
        : status(s), corpo(std::move(c)), cabecalhos(std::move(cab)) {}
    int status;
    std::string corpo;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    // Anuncia mais bytes do que manda e fecha a conexão.
    bool cortar = false;
    // Não anuncia o tamanho: o corpo acaba quando a conexão fecha.
    bool sem_tamanho = false;
    // > 0: manda o corpo um byte por vez, com esta pausa entre eles.
    int gotejar_ms = 0;
};

using TratadorHttp = std::function<RespostaFalsa(const PedidoHttp&)>;

// Atende um pedido por vez numa thread própria até ser destruído.
struct ServidorFalso {
    explicit ServidorFalso(TratadorHttp tratador);
    ~ServidorFalso();
    ServidorFalso(const ServidorFalso&) = delete;
    ServidorFalso& operator=(const ServidorFalso&) = delete;

    // "http://127.0.0.1:porta" + caminho.
    std::string url(const std::string& caminho) const;
    std::vector<PedidoHttp> pedidos() const;

    int porta = 0;

private:
    void atender();
    void gotejar(int fd, const std::string& corpo, int pausa_ms);
    TratadorHttp tratador_;
    int escuta_ = -1;
    std::atomic<bool> parar_{false};
    mutable std::mutex mutex_;
    std::vector<PedidoHttp> pedidos_;
    std::thread thread_;
};

// Uma porta do loopback em que ninguém escuta (conexão recusada).
int porta_fechada();

// Decodifica um corpo x-www-form-urlencoded em pares, na ordem.
std::vector<std::pair<std::string, std::string>> decodificar_formulario(const std::string& corpo);

}  // namespace apoio
