/*
 * Counts open connections per address and in total under one mutex; pode_entrar only reads the
 * counts, entrou and saiu change them.
 */
#include "site/vagas.h"

#include <algorithm>

int reserva_para(int total) { return std::max(1, total / 20); }

bool VagasConexao::pode_entrar(const std::string& endereco) const {
    std::lock_guard<std::mutex> guarda(trava_);
    auto achado = por_endereco_.find(endereco);
    const int deste = achado == por_endereco_.end() ? 0 : achado->second;
    if (deste >= regras_.por_endereco || abertas_ >= regras_.total) return false;
    // With total 2000, reserva 100 and poucas 2, once 1900 are open an address holding 2 is
    // refused, one holding 1 enters.
    return abertas_ < regras_.total - regras_.reserva || deste < regras_.poucas;
}

void VagasConexao::entrou(const std::string& endereco) {
    std::lock_guard<std::mutex> guarda(trava_);
    ++por_endereco_[endereco];
    ++abertas_;
}

void VagasConexao::saiu(const std::string& endereco) {
    std::lock_guard<std::mutex> guarda(trava_);
    auto achado = por_endereco_.find(endereco);
    // Leaving before the decrement keeps abertas_ equal to the sum of the map's counts.
    if (achado == por_endereco_.end()) return;
    if (--achado->second <= 0) por_endereco_.erase(achado);
    --abertas_;
}

int VagasConexao::abertas() const {
    std::lock_guard<std::mutex> guarda(trava_);
    return abertas_;
}
