/*
 * Builds the game's addresses from compile-time macros and its file paths from the executable's
 * folder and APPDATA. The addresses are set during static initialization, while the two root
 * folders are worked out on first request and kept in g_caminhos. The path functions derive from
 * those two roots on each call, so they follow a root swapped in by RaizDoJogo.
 */
#include "core/constantes.h"

#include "core/constantes_costura.h"
#include "core/plataforma.h"

#include <cstdlib>

// The bases come before the addresses built on them because globals in one file initialize top to
// bottom. Both must end in a slash, as names like "ver.txt" are appended directly.
const std::string URL_BASE_SITE = BREJAVAL_SITE_BASE_URL;
const std::string URL_BASE_JOGO = BREJAVAL_GAME_BASE_URL;
const std::string CHAVE_PUBLICA_ATUALIZACAO_HEX = BREJAVAL_UPDATE_PUBKEY;
const std::string PACOTE_CAS = BREJAVAL_CA_BUNDLE;
const long long MAXIMO_BYTES_ZIP_ATUALIZACAO = BREJAVAL_UPDATE_MAX_BYTES;
const std::string URL_RANKING = URL_BASE_JOGO + "ranking.php";
const std::string URL_RANKING_JSON = URL_BASE_JOGO + "ranking.json";
const std::string URL_VERSAO = URL_BASE_JOGO + "ver.txt";
const std::string URL_ZIP = URL_BASE_JOGO + "brejaval.zip";
const std::string URL_ZIP_ASSINATURA = URL_BASE_JOGO + "brejaval.zip.sig";
const std::string URL_LOGIN_KDX = URL_BASE_SITE + "login";
const std::string URL_API_LOGIN_KDX = URL_BASE_SITE + "login/api_login.php";
const std::vector<std::string> URLS_RANKING = variantes_url(URL_RANKING);
const std::vector<std::string> URLS_RANKING_JSON = variantes_url(URL_RANKING_JSON);

namespace {
costura::CaminhosJogo g_caminhos;

// Takes no lock, so the first call must finish before other threads ask for a path. The flag is
// set last: if a step throws, the next call computes both folders again.
void garantir() {
    if (!g_caminhos.definidos) {
        g_caminhos.base = caminho_executavel().parent_path();
        g_caminhos.appdata = calcular_appdata(g_caminhos.base, ler_ambiente("APPDATA").c_str());
        g_caminhos.definidos = true;
    }
}
}  // namespace

const fs::path& PASTA_BASE() {
    garantir();
    return g_caminhos.base;
}

const fs::path& APPDATA() {
    garantir();
    return g_caminhos.appdata;
}

fs::path calcular_appdata(const fs::path& raiz, const char* valor_appdata) {
    fs::path base = (valor_appdata && *valor_appdata) ? caminho_utf8(valor_appdata) : raiz / ".dados";
    return base / "Torvelim" / "brejaval";
}

void iniciar_caminhos() {
    garantir();
    // Only this step touches the disk; asking for a path does not create its folder.
    fs::create_directories(g_caminhos.appdata);
}

// The true marks the paths as set, which keeps garantir() from replacing the chosen root with the
// executable's folder.
costura::RaizDoJogo::RaizDoJogo(const fs::path& raiz)
    : troca(g_caminhos, CaminhosJogo{raiz, calcular_appdata(raiz, ler_ambiente("APPDATA").c_str()), true}) {}

fs::path PASTA_SONS() { return PASTA_BASE() / "sons"; }
fs::path PASTA_SONS_JOGO() { return PASTA_SONS() / "game"; }
fs::path PASTA_PASSOS() { return PASTA_SONS() / "passos"; }
fs::path PASTA_BIBLIOTECA() { return PASTA_BASE() / "library"; }
fs::path CAMINHO_DLL_NVDA() { return PASTA_BIBLIOTECA() / "nvdaControllerClient64.dll"; }
fs::path ARQUIVO_CONFIG() { return APPDATA() / "config.json"; }
fs::path ARQUIVO_RANKING_LOCAL() { return APPDATA() / "ranking_local.json"; }
fs::path ARQUIVO_CACHE() { return APPDATA() / "ranking_cache.json"; }
fs::path ARQUIVO_RANKING_LOCAL_RESERVA() { return PASTA_BASE() / "ranking_local.json"; }
fs::path ARQUIVO_CACHE_RESERVA() { return PASTA_BASE() / "ranking_cache.json"; }
fs::path ARQUIVO_LOG_RANKING() { return PASTA_BASE() / "ranking.log"; }
fs::path ARQUIVO_LOG_KDX() { return PASTA_BASE() / "kdx_login.log"; }
fs::path ZIP_TEMPORARIO_ATUALIZACAO() { return PASTA_BASE() / "temp_update.zip"; }

std::vector<std::string> variantes_url(const std::string& url) {
    std::string resto = url;
    for (const char* esquema : {"https://", "http://"}) {
        if (resto.rfind(esquema, 0) == 0) {
            resto = resto.substr(std::string(esquema).size());
            break;
        }
    }
    std::string sem_www = resto.rfind("www.", 0) == 0 ? resto.substr(4) : resto;
    return {"https://" + resto, "https://" + sem_www, "http://" + resto, "http://" + sem_www};
}
