#pragma once
// Utilidades dos testes: pastas temporárias, WAV sintético, captura de fala e de sons.

#include "apoio/wav.h"
#include "core/fala_costura.h"
#include "core/som_costura.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apoio {

// Pasta temporária apagada no fim do escopo.
struct PastaTemp {
    std::filesystem::path caminho;
    PastaTemp();
    ~PastaTemp();
    PastaTemp(const PastaTemp&) = delete;
    PastaTemp& operator=(const PastaTemp&) = delete;
};

// Troca o fuso horário do processo (TZ) enquanto existir.
struct FusoTemporario {
    explicit FusoTemporario(const char* tz);
    ~FusoTemporario();
    FusoTemporario(const FusoTemporario&) = delete;
    FusoTemporario& operator=(const FusoTemporario&) = delete;

private:
    std::optional<std::string> anterior_;
};

// Lê um arquivo inteiro.
std::string ler(const std::filesystem::path& caminho);

// JSON de `niveis` listas vazias, uma dentro da outra.
std::string listas_aninhadas(int niveis);

// Captura tudo o que é falado enquanto existir.
struct CapturaFala {
    std::vector<std::pair<std::string, bool>> falas;
    costura::OuvinteFala ouvinte;
    CapturaFala();
    std::vector<std::string> textos() const;
};

// Captura tudo o que é tocado enquanto existir.
struct CapturaSom {
    std::vector<EventoSom> eventos;
    costura::OuvinteSom ouvinte;
    CapturaSom();
};

// Roda um comando e devolve (status de saída, saída padrão + erro).
std::pair<int, std::string> rodar(const std::string& comando);

// Roda o executável e fecha a janela como o jogador faria: o SDL transforma SIGTERM
// em pedido de fechar, então o sinal só vai quando o processo já o trata (o primeiro
// pode apenas pular a introdução). Devolve (status de saída, console).
std::pair<int, std::string> rodar_ate_fechar(const std::string& executavel, const std::filesystem::path& pasta,
                                             const std::filesystem::path& appdata);

}  // namespace apoio
