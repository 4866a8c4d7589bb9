/*
 * Holds the game's settings as a JSON object behind one mutex and moves them between memory and
 * config.json. restaurar_padroes() fills the store, carregar() lays the file's keys over what is
 * there, and salvar() writes out a copy. Defaults must go in before the file is loaded, or they
 * would replace the player's values. Config methods do not call one another: the mutex is not
 * recursive, so a nested call would deadlock.
 */
#include "core/config.h"

#include "core/arquivos.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/json.h"

#include <cmath>
#include <stdexcept>

Config config;

const ordered_json& config_padrao() {
    static const ordered_json padrao = {
        {"nvda", true},
        {"logo_sound", true},
        {"volume_musica", 0.3},
        {"volume_efeitos", 0.8},
        {"volume_ambiente", 0.6},
        {"enviar_ranking", true},
        {"player_name", "Herói"},
    };
    return padrao;
}

bool Config::tem(const std::string& chave) const {
    std::lock_guard<std::mutex> trava(trava_);
    return dados_.contains(chave);
}

// Returns a copy, so the value stays usable after the lock is released. A key stored as null gives
// null, not the default.
ordered_json Config::ler(const std::string& chave, const ordered_json& padrao) const {
    std::lock_guard<std::mutex> trava(trava_);
    auto it = dados_.find(chave);
    return it == dados_.end() ? padrao : *it;
}

bool Config::ler_bool(const std::string& chave, bool padrao) const {
    std::lock_guard<std::mutex> trava(trava_);
    auto it = dados_.find(chave);
    return (it != dados_.end() && it->is_boolean()) ? it->get<bool>() : padrao;
}

double Config::ler_numero(const std::string& chave, double padrao) const {
    std::lock_guard<std::mutex> trava(trava_);
    auto it = dados_.find(chave);
    // is_number() accepts integers too: a stored 1 reads as 1.0, while the text "1" gives the
    // default.
    return (it != dados_.end() && it->is_number()) ? it->get<double>() : padrao;
}

long long Config::ler_int(const std::string& chave, long long padrao) const {
    std::lock_guard<std::mutex> trava(trava_);
    auto it = dados_.find(chave);
    if (it == dados_.end() || !it->is_number()) return padrao;
    if (it->is_number_integer()) return it->get<long long>();
    double v = it->get<double>();
    // Casting NaN, infinity or a value beyond long long would be undefined; 9.0e18 sits just under
    // the limit of about 9.22e18. Within it, 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return padrao;
    return static_cast<long long>(std::trunc(v));
}

std::string Config::ler_texto(const std::string& chave, const std::string& padrao) const {
    std::lock_guard<std::mutex> trava(trava_);
    auto it = dados_.find(chave);
    return (it != dados_.end() && it->is_string()) ? it->get<std::string>() : padrao;
}

void Config::definir(const std::string& chave, ordered_json valor) {
    std::lock_guard<std::mutex> trava(trava_);
    dados_[chave] = std::move(valor);
}

void Config::inserir_se_ausente(const std::string& chave, ordered_json valor) {
    std::lock_guard<std::mutex> trava(trava_);
    // Test and insertion share one lock. A key holding null counts as present and is left alone.
    if (!dados_.contains(chave)) dados_[chave] = std::move(valor);
}

void Config::remover(const std::string& chave) {
    std::lock_guard<std::mutex> trava(trava_);
    dados_.erase(chave);
}

ordered_json Config::copia() const {
    std::lock_guard<std::mutex> trava(trava_);
    return dados_;
}

void Config::substituir(ordered_json novo) {
    std::lock_guard<std::mutex> trava(trava_);
    dados_ = std::move(novo);
}

// Merges the top level only: a nested object replaces the old one whole. A known key keeps its
// position, so volume_musica 0.5 replaces 0.3 in place.
void Config::mesclar(const ordered_json& objeto) {
    std::lock_guard<std::mutex> trava(trava_);
    for (auto& [chave, valor] : objeto.items()) dados_[chave] = valor;
}

void restaurar_padroes() { config.substituir(config_padrao()); }

// Fora dos padrões: o config.json do primeiro início não ganha a chave.
bool modo_acolhedor() { return config.ler_bool("modo_acolhedor", false); }

void carregar() {
    std::error_code ec;
    if (!std::filesystem::exists(ARQUIVO_CONFIG(), ec)) return;
    try {
        auto texto = ler_arquivo(ARQUIVO_CONFIG());
        if (!texto) throw std::runtime_error(texto.erro);
        ordered_json lido = ler_json(*texto);
        // Without this check, items() on an array such as [1, 2] would add keys "0" and "1" to the
        // store.
        if (!lido.is_object()) throw std::runtime_error("o conteúdo não é um objeto JSON");
        config.mesclar(lido);
    } catch (const std::exception& e) {
        console(std::string("Erro ao carregar config: ") + e.what());
    }
}

std::string serializar_config(const ordered_json& dados) {
    // Indentação de quatro espaços, não-ASCII como está, sem quebra final.
    return dados.dump(4, ' ', false, ordered_json::error_handler_t::replace);
}

void salvar() {
    try {
        // copia() releases the lock on return, so readers do not wait for the disk.
        std::string erro = gravar_atomico(ARQUIVO_CONFIG(), serializar_config(config.copia()));
        if (!erro.empty()) console("Erro ao salvar config: " + erro);
    } catch (const std::exception& e) {
        console(std::string("Erro ao salvar config: ") + e.what());
    }
}

std::string texto_de_valor(const ordered_json& valor, const std::string& padrao) {
    if (valor.is_null()) return padrao;
    if (valor.is_string()) return valor.get<std::string>();
    // Compact dump: 0.3 becomes "0.3" and a list stays on one line.
    return valor.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
