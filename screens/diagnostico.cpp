/*
 * Gathers the current settings and the state of NVDA into one line of text meant to be heard.
 * obter_relatorio_diagnostico collects the sentences and joins them, and falar_diagnostico speaks
 * that same text and returns it. Settings are only read, and absent ones are reported through the
 * defaults given here.
 */
#include "screens/diagnostico.h"

#include "core/config.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/json.h"
#include "core/volume.h"

#include <filesystem>
#include <vector>

namespace {
// Texto de um valor das configurações como ele é; o padrão quando ausente.
std::string texto_da_config(const std::string& chave, const std::string& padrao) {
    return texto_de_valor(config.ler(chave), padrao);
}
}  // namespace

std::string obter_relatorio_diagnostico() {
    std::vector<std::string> frases;
    frases.push_back("Versão " + texto_da_config("versao", VERSAO_PADRAO));
    frases.push_back("Jogador " + texto_da_config("player_name", "Herói"));
    frases.push_back(std::string("Ranking ") + (config.ler_bool("enviar_ranking", true) ? "ligado" : "desligado"));
    // Vale o que foi carregado no início, não a opção `nvda`.
    frases.push_back(std::string("NVDA ") + (nvda_carregada() ? "ativo" : "indisponível"));
    frases.push_back(std::string("Intro ") + (config.ler_bool("logo_sound", true) ? "ligada" : "desligada"));
    frases.push_back("Música " + std::to_string(porcentagem_volume(config.ler_numero("volume_musica", 0.3))) +
                     " por cento");
    frases.push_back("Efeitos " + std::to_string(porcentagem_volume(config.ler_numero("volume_efeitos", 0.8))) +
                     " por cento");
    // Name and balance are added only with a session active, so the number of sentences varies.
    if (config.ler_bool("kdx_logado", false)) {
        frases.push_back("Clube K D X conectado como " + texto_da_config("kdx_nome", "desconhecido"));
        // A balance that yields no integer is spoken as 0.
        frases.push_back("Saldo V R T " + std::to_string(inteiro_de_valor(config.ler("kdx_vrt_coins", 0)).value_or(0)));
    }
    // O arquivo é conferido agora: pode ter sumido depois do início.
    std::error_code ec;
    // With ec, a failed check doesn't throw; it returns false and is reported as not found.
    bool dll = std::filesystem::exists(CAMINHO_DLL_NVDA(), ec);
    frases.push_back(std::string("DLL do NVDA ") + (dll ? "encontrada" : "não encontrada"));

    std::string relatorio;
    for (const auto& f : frases) {
        // The separator goes before each sentence but the first, and the return adds the final
        // period: "A" and "B" become "A. B."
        if (!relatorio.empty()) relatorio += ". ";
        relatorio += f;
    }
    return relatorio + ".";
}

std::string falar_diagnostico() {
    std::string relatorio = obter_relatorio_diagnostico();
    falar(relatorio);
    return relatorio;
}
