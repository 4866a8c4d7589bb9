#include "site/registro.h"

#include <cstdio>
#include <mutex>

namespace {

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

}  // namespace

std::string linha_de_requisicao(const std::string& metodo, const std::string& caminho, unsigned status) {
    std::string linha = metodo.substr(0, 16) + " ";
    // O caminho vem decodificado do cliente: nada de quebras de linha no log.
    for (char c : caminho.substr(0, 300)) {
        auto u = static_cast<unsigned char>(c);
        linha.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return linha + " " + std::to_string(status) + "\n";
}

void registrar_requisicao(const std::string& metodo, const std::string& caminho, unsigned status) {
    g_registro.linha(linha_de_requisicao(metodo, caminho, status));
}

void registrar_erro(const std::string& texto) {
    g_registro.linha(texto + "\n");
    g_registro.descarregar();
}

void descarregar_registro() { g_registro.descarregar(); }
