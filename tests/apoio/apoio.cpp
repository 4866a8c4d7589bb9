#include "apoio/apoio.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace apoio {

PastaTemp::PastaTemp() {
    static std::mt19937_64 rng{std::random_device{}()};
    caminho = std::filesystem::temp_directory_path() / ("brejaval_teste_" + std::to_string(rng()));
    std::filesystem::create_directories(caminho);
}

PastaTemp::~PastaTemp() {
    std::error_code ec;
    std::filesystem::remove_all(caminho, ec);
}

void gravar_wav(const std::filesystem::path& caminho, int ms) {
    std::filesystem::create_directories(caminho.parent_path());
    const uint32_t taxa = 44100;
    const uint16_t canais = 2;
    const uint32_t quadros = taxa * static_cast<uint32_t>(ms) / 1000;
    const uint32_t bytes = quadros * canais * 2;
    std::ofstream f(caminho, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(canais);
    u32(taxa);
    u32(taxa * canais * 2);
    u16(canais * 2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < quadros; ++i) {
        auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / taxa));
        u16(static_cast<uint16_t>(s));
        u16(static_cast<uint16_t>(s));
    }
}

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

CapturaFala::CapturaFala() {
    definir_ouvinte_fala([this](const std::string& t, bool i) { falas.emplace_back(t, i); });
}
CapturaFala::~CapturaFala() { definir_ouvinte_fala({}); }

std::vector<std::string> CapturaFala::textos() const {
    std::vector<std::string> v;
    for (const auto& f : falas) v.push_back(f.first);
    return v;
}

CapturaSom::CapturaSom() {
    definir_ouvinte_som([this](const EventoSom& e) { eventos.push_back(e); });
}
CapturaSom::~CapturaSom() { definir_ouvinte_som({}); }

std::pair<int, std::string> rodar(const std::string& comando) {
    std::string saida;
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return {-1, ""};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), saida};
}

}  // namespace apoio
