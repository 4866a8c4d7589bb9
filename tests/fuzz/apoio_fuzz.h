#pragma once
// Apoio dos alvos de fuzzing: a propriedade que falhou vira um abort com a
// explicação, que a libFuzzer guarda como caso que quebra.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline void exigir(bool condicao, const char* propriedade) {
    if (condicao) return;
    std::fprintf(stderr, "Propriedade violada: %s\n", propriedade);
    std::abort();
}

// Pasta temporária do processo inteiro, apagada na saída. Prefere a memória
// (/dev/shm): o fsync das gravações atômicas não custa nada lá.
inline const std::filesystem::path& pasta_temporaria() {
    static const std::filesystem::path pasta = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        std::string modelo = (base / "brejaval_fuzz_XXXXXX").string();
        if (!mkdtemp(modelo.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(pasta_temporaria(), e);
        });
        return std::filesystem::path(modelo);
    }();
    return pasta;
}

}  // namespace fuzz
