#pragma once
// WAV sintético para testes e benchmarks: um som de verdade que o mixer
// carrega e toca, sem depender dos sons gerados na compilação.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace apoio {

// Grava um WAV PCM de 16 bits, estéreo, 44100 Hz, com `ms` milissegundos de
// um tom de 440 Hz; cria a pasta quando falta.
inline void gravar_wav(const std::filesystem::path& caminho, int ms = 50) {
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

}  // namespace apoio
