#pragma once
// Apoio dos alvos de fuzzing: a propriedade que falhou vira um abort com a
// explicação, que a libFuzzer guarda como caso que quebra.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline void exigir(bool condicao, const char* propriedade) {
    if (condicao) return;
    std::fprintf(stderr, "Propriedade violada: %s\n", propriedade);
    std::abort();
}

// Pasta temporária do processo inteiro, dentro de TMPDIR. A libFuzzer sai
// sem chamar os atexit: quem apaga é o rodar.sh, que aponta TMPDIR para uma
// pasta própria (na memória, onde o fsync das gravações não custa nada).
inline const std::filesystem::path& pasta_temporaria() {
    static const std::filesystem::path pasta = [] {
        std::string modelo = (std::filesystem::temp_directory_path() / "brejaval_fuzz_XXXXXX").string();
        if (!mkdtemp(modelo.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::filesystem::path(modelo);
    }();
    return pasta;
}

}  // namespace fuzz
