#include "core/constantes.h"

#include "core/constantes_costura.h"
#include "core/plataforma.h"

#include <cstdlib>

const std::string SITE_BASE_URL = BREJAVAL_SITE_BASE_URL;
const std::string GAME_BASE_URL = BREJAVAL_GAME_BASE_URL;
const std::string UPDATE_PUBKEY_HEX = BREJAVAL_UPDATE_PUBKEY;
const std::string CA_BUNDLE = BREJAVAL_CA_BUNDLE;
const long long UPDATE_ZIP_MAX_BYTES = BREJAVAL_UPDATE_MAX_BYTES;
const std::string RANKING_URL = GAME_BASE_URL + "ranking.php";
const std::string RANKING_JSON_URL = GAME_BASE_URL + "ranking.json";
const std::string VERSION_URL = GAME_BASE_URL + "ver.txt";
const std::string ZIP_URL = GAME_BASE_URL + "brejaval.zip";
const std::string ZIP_SIG_URL = GAME_BASE_URL + "brejaval.zip.sig";
const std::string KDX_LOGIN_URL = SITE_BASE_URL + "login";
const std::string KDX_LOGIN_API_URL = SITE_BASE_URL + "login/api_login.php";
const std::vector<std::string> RANKING_URLS = variantes_url(RANKING_URL);
const std::vector<std::string> RANKING_JSON_URLS = variantes_url(RANKING_JSON_URL);

namespace {
costura::CaminhosJogo g_caminhos;

void garantir() {
    if (!g_caminhos.definidos) {
        g_caminhos.base = caminho_executavel().parent_path();
        g_caminhos.appdata = calcular_appdata(g_caminhos.base, std::getenv("APPDATA"));
        g_caminhos.definidos = true;
    }
}
}  // namespace

const fs::path& BASE_DIR() {
    garantir();
    return g_caminhos.base;
}

const fs::path& APPDATA() {
    garantir();
    return g_caminhos.appdata;
}

fs::path calcular_appdata(const fs::path& raiz, const char* valor_appdata) {
    fs::path base = (valor_appdata && *valor_appdata) ? fs::path(valor_appdata) : raiz / ".dados";
    return base / "Torvelim" / "brejaval";
}

void iniciar_caminhos() {
    garantir();
    fs::create_directories(g_caminhos.appdata);
}

costura::RaizDoJogo::RaizDoJogo(const fs::path& raiz)
    : troca(g_caminhos, CaminhosJogo{raiz, calcular_appdata(raiz, std::getenv("APPDATA")), true}) {}

fs::path SONS_DIR() { return BASE_DIR() / "sons"; }
fs::path GAME_DIR() { return SONS_DIR() / "game"; }
fs::path PASSOS_DIR() { return SONS_DIR() / "passos"; }
fs::path LIBRARY_DIR() { return BASE_DIR() / "library"; }
fs::path NVDA_DLL_PATH() { return LIBRARY_DIR() / "nvdaControllerClient64.dll"; }
fs::path CONFIG_FILE() { return APPDATA() / "config.json"; }
fs::path LOCAL_RANKING_FILE() { return APPDATA() / "ranking_local.json"; }
fs::path CACHE_FILE() { return APPDATA() / "ranking_cache.json"; }
fs::path LOCAL_RANKING_FALLBACK_FILE() { return BASE_DIR() / "ranking_local.json"; }
fs::path CACHE_FALLBACK_FILE() { return BASE_DIR() / "ranking_cache.json"; }
fs::path RANKING_LOG_FILE() { return BASE_DIR() / "ranking.log"; }
fs::path KDX_LOG_FILE() { return BASE_DIR() / "kdx_login.log"; }
fs::path TEMP_UPDATE_ZIP() { return BASE_DIR() / "temp_update.zip"; }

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
