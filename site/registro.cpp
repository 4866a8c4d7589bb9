#include "site/registro.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace {

// As linhas se juntam na memória e vão ao stderr em blocos (a cada 16 KiB, a
// cada 200 ms pela vigia e na parada): um write por requisição custaria
// mais que a própria resposta.
struct Registro {
    std::mutex trava;
    std::string pendente;
    // As linhas do período (sem a hora) e quantas vezes se repetiram depois
    // da primeira. Árvore: as chaves vêm de fora (caminhos e endereços).
    std::map<std::string, std::size_t> vistas;
    std::chrono::steady_clock::time_point inicio_periodo = std::chrono::steady_clock::now();

    void escrever_sem_trava() {
        if (pendente.empty()) return;
        std::fwrite(pendente.data(), 1, pendente.size(), stderr);
        std::fflush(stderr);
        pendente.clear();
    }
    void fechar_periodo_sem_trava() {
        const std::string hora = hora_do_registro(std::chrono::system_clock::now());
        for (const auto& [linha, repetidas] : vistas) {
            if (repetidas == 0) continue;
            pendente += hora + " " + linha + " … " + std::to_string(repetidas) + (repetidas == 1 ? " vez\n" : " vezes\n");
        }
        vistas.clear();
        inicio_periodo = std::chrono::steady_clock::now();
    }
    void requisicao(const std::string& linha) {
        std::lock_guard<std::mutex> guarda(trava);
        auto [vista, nova] = vistas.try_emplace(linha, 0);
        if (!nova) {
            ++vista->second;
            return;
        }
        pendente += hora_do_registro(std::chrono::system_clock::now()) + " " + linha + "\n";
        if (vistas.size() >= REPETIDAS_MAXIMAS) fechar_periodo_sem_trava();
        if (pendente.size() > 16 * 1024) escrever_sem_trava();
    }
    void texto(const std::string& linha) {
        std::lock_guard<std::mutex> guarda(trava);
        pendente += linha;
        escrever_sem_trava();
    }
    void descarregar(bool fim) {
        std::lock_guard<std::mutex> guarda(trava);
        if (fim || std::chrono::steady_clock::now() - inicio_periodo >= PERIODO_REPETIDAS) fechar_periodo_sem_trava();
        escrever_sem_trava();
    }
};

Registro g_registro;

}  // namespace

std::string hora_do_registro(std::chrono::system_clock::time_point quando) {
    const std::time_t t = std::chrono::system_clock::to_time_t(quando);
    std::tm utc{};
    char texto[32] = "?";
    if (::gmtime_r(&t, &utc)) std::strftime(texto, sizeof(texto), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return texto;
}

std::string linha_de_requisicao(const std::string& endereco, const std::string& metodo, const std::string& caminho,
                                unsigned status, const char* desfecho) {
    std::string linha = endereco + " " + metodo.substr(0, 16) + " ";
    // O caminho vem decodificado do cliente: nada de quebras de linha no log.
    for (char c : caminho.substr(0, 300)) {
        auto u = static_cast<unsigned char>(c);
        linha.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    linha += " " + std::to_string(status);
    if (desfecho) linha += std::string(" ") + desfecho;
    return linha;
}

void registrar_requisicao(const std::string& endereco, const std::string& metodo, const std::string& caminho,
                          unsigned status, const char* desfecho) {
    g_registro.requisicao(linha_de_requisicao(endereco, metodo, caminho, status, desfecho));
}

void registrar_erro(const std::string& texto) { g_registro.texto(texto + "\n"); }

void descarregar_registro(bool fim) { g_registro.descarregar(fim); }
