#include "core/config.h"

#include "core/arquivos.h"
#include "core/console.h"
#include "core/constantes.h"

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

bool Config::tem(const std::string& chave) const { return dados.contains(chave); }

ordered_json Config::ler(const std::string& chave, const ordered_json& fallback) const {
    auto it = dados.find(chave);
    return it == dados.end() ? fallback : *it;
}

bool Config::ler_bool(const std::string& chave, bool fallback) const {
    auto it = dados.find(chave);
    return (it != dados.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

double Config::ler_numero(const std::string& chave, double fallback) const {
    auto it = dados.find(chave);
    return (it != dados.end() && it->is_number()) ? it->get<double>() : fallback;
}

long long Config::ler_int(const std::string& chave, long long fallback) const {
    auto it = dados.find(chave);
    if (it == dados.end() || !it->is_number()) return fallback;
    if (it->is_number_integer()) return it->get<long long>();
    double v = it->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return fallback;
    return static_cast<long long>(std::trunc(v));
}

std::string Config::ler_texto(const std::string& chave, const std::string& fallback) const {
    auto it = dados.find(chave);
    return (it != dados.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

void Config::definir(const std::string& chave, ordered_json valor) { dados[chave] = std::move(valor); }

void Config::inserir_se_ausente(const std::string& chave, ordered_json valor) {
    if (!tem(chave)) dados[chave] = std::move(valor);
}

void Config::remover(const std::string& chave) { dados.erase(chave); }

void restaurar_padroes() { config.dados = config_padrao(); }

void carregar() {
    std::error_code ec;
    if (!std::filesystem::exists(CONFIG_FILE(), ec)) return;
    try {
        std::string erro;
        auto texto = ler_arquivo(CONFIG_FILE(), &erro);
        if (!texto) throw std::runtime_error(erro);
        ordered_json lido = ordered_json::parse(*texto);
        if (!lido.is_object()) throw std::runtime_error("o conteúdo não é um objeto JSON");
        // Cada membro do arquivo substitui ou acrescenta, na ordem do arquivo.
        for (auto& [chave, valor] : lido.items()) config.dados[chave] = valor;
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
        std::string erro = gravar_atomico(CONFIG_FILE(), serializar_config(config.dados));
        if (!erro.empty()) console("Erro ao salvar config: " + erro);
    } catch (const std::exception& e) {
        console(std::string("Erro ao salvar config: ") + e.what());
    }
}
