#pragma once
// Caminhos, endereços e constantes do jogo.

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Raiz do jogo: a pasta do executável (ou a que os testes escolherem).
const fs::path& PASTA_BASE();
// Pasta do usuário: $APPDATA (ou PASTA_BASE/.dados) + Torvelim/brejaval.
const fs::path& APPDATA();

// Descobre a raiz do jogo e a pasta do usuário e cria esta última.
// Lança std::filesystem::filesystem_error se a pasta não puder ser criada.
void iniciar_caminhos();
// Calcula a pasta do usuário a partir do valor de APPDATA (nulo ou vazio: a pasta .dados da raiz).
fs::path calcular_appdata(const fs::path& raiz, const char* valor_appdata);

fs::path PASTA_SONS();
fs::path PASTA_SONS_JOGO();
fs::path PASTA_PASSOS();
fs::path PASTA_BIBLIOTECA();
fs::path CAMINHO_DLL_NVDA();
fs::path ARQUIVO_CONFIG();
fs::path ARQUIVO_RANKING_LOCAL();
fs::path ARQUIVO_CACHE();
fs::path ARQUIVO_RANKING_LOCAL_RESERVA();
fs::path ARQUIVO_CACHE_RESERVA();
fs::path ARQUIVO_LOG_RANKING();
fs::path ARQUIVO_LOG_KDX();
fs::path ZIP_TEMPORARIO_ATUALIZACAO();

// Definidos na compilação (BREJAVAL_SITE_BASE_URL etc.); só constantes.cpp os vê.
extern const std::string URL_BASE_SITE;
extern const std::string URL_BASE_JOGO;
// Chave pública Ed25519 das atualizações, 64 dígitos hexadecimais.
extern const std::string CHAVE_PUBLICA_ATUALIZACAO_HEX;
// CA extra em que o jogo confia (vazio: só as do sistema).
extern const std::string PACOTE_CAS;
// Maior pacote de atualização aceito, em bytes (definido na compilação).
extern const long long MAXIMO_BYTES_ZIP_ATUALIZACAO;

// As quatro variantes de um endereço: https com www, https sem www,
// http com www, http sem www (o caminho é o mesmo nas quatro).
std::vector<std::string> variantes_url(const std::string& url);

extern const std::string URL_RANKING;
extern const std::string URL_RANKING_JSON;
extern const std::string URL_VERSAO;
extern const std::string URL_ZIP;
extern const std::string URL_ZIP_ASSINATURA;
extern const std::string URL_LOGIN_KDX;
extern const std::string URL_API_LOGIN_KDX;
extern const std::vector<std::string> URLS_RANKING;
extern const std::vector<std::string> URLS_RANKING_JSON;

inline const std::string VERSAO_PADRAO = "1.0.0";
inline constexpr int LARGURA_TELA = 1024;
inline constexpr int ALTURA_TELA = 600;

struct Cor {
    unsigned char r, g, b;
};
inline constexpr Cor PRETO{0, 0, 0};
inline constexpr Cor BRANCO{255, 255, 255};

inline constexpr int PATOS_POR_RONDA_BASE = 5;
inline constexpr int PATOS_POR_RONDA_CRESCIMENTO = 2;
inline constexpr int PATOS_SIMULTANEOS_BASE = 4;
inline constexpr int PATOS_SIMULTANEOS_MAX = 7;

