#pragma once
// Caminhos, endereços e constantes do jogo.

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Raiz do jogo: a pasta do executável (ou a que os testes escolherem).
const fs::path& BASE_DIR();
// Pasta do usuário: $APPDATA (ou BASE_DIR/.dados) + Torvelim/brejaval.
const fs::path& APPDATA();

// Descobre a raiz do jogo e a pasta do usuário e cria esta última.
// Lança std::filesystem::filesystem_error se a pasta não puder ser criada.
void iniciar_caminhos();
// Calcula a pasta do usuário a partir do valor de APPDATA (nulo ou vazio: fallback).
fs::path calcular_appdata(const fs::path& raiz, const char* valor_appdata);

fs::path SONS_DIR();
fs::path GAME_DIR();
fs::path PASSOS_DIR();
fs::path LIBRARY_DIR();
fs::path NVDA_DLL_PATH();
fs::path CONFIG_FILE();
fs::path LOCAL_RANKING_FILE();
fs::path CACHE_FILE();
fs::path LOCAL_RANKING_FALLBACK_FILE();
fs::path CACHE_FALLBACK_FILE();
fs::path RANKING_LOG_FILE();
fs::path KDX_LOG_FILE();
fs::path TEMP_UPDATE_ZIP();

// Definidos na compilação (BREJAVAL_SITE_BASE_URL etc.); só constantes.cpp os vê.
extern const std::string SITE_BASE_URL;
extern const std::string GAME_BASE_URL;
// Chave pública Ed25519 das atualizações, 64 dígitos hexadecimais.
extern const std::string UPDATE_PUBKEY_HEX;
// CA extra em que o jogo confia (vazio: só as do sistema).
extern const std::string CA_BUNDLE;
// Maior pacote de atualização aceito, em bytes (definido na compilação).
extern const long long UPDATE_ZIP_MAX_BYTES;

// As quatro variantes de um endereço: https com www, https sem www,
// http com www, http sem www (o caminho é o mesmo nas quatro).
std::vector<std::string> variantes_url(const std::string& url);

extern const std::string RANKING_URL;
extern const std::string RANKING_JSON_URL;
extern const std::string VERSION_URL;
extern const std::string ZIP_URL;
extern const std::string ZIP_SIG_URL;
extern const std::string KDX_LOGIN_URL;
extern const std::string KDX_LOGIN_API_URL;
extern const std::vector<std::string> RANKING_URLS;
extern const std::vector<std::string> RANKING_JSON_URLS;

inline const std::string VERSAO_PADRAO = "1.0.0";
inline constexpr int WIDTH = 1024;
inline constexpr int HEIGHT = 600;

struct Cor {
    unsigned char r, g, b;
};
inline constexpr Cor PRETO{0, 0, 0};
inline constexpr Cor BRANCO{255, 255, 255};

inline constexpr int PATOS_POR_RONDA_BASE = 5;
inline constexpr int PATOS_POR_RONDA_CRESCIMENTO = 2;
inline constexpr int PATOS_SIMULTANEOS_BASE = 4;
inline constexpr int PATOS_SIMULTANEOS_MAX = 7;
