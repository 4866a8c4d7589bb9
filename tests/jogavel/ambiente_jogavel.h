#pragma once
// O que as partidas de verdade partilham: a raiz do jogo e a pasta do usuário
// novas em cada teste, o config.json escrito antes de abrir, o jogo aberto até
// o menu principal e, para as trocas com o site, o site do projeto no loopback.

#include "jogavel/jogavel.h"

#include "core/constantes.h"
#include "site/apoio_site.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>

namespace jogavel {

using nlohmann::ordered_json;

// A posição que as teclas do histórico dizem no fim da fala ("... 3 de 40."):
// (3, 40), ou (0, 0) quando a fala não termina assim.
inline std::pair<int, int> posicao_no_historico(const std::string& fala) {
    std::smatch m;
    static const std::regex FIM(R"( (\d+) de (\d+)\.$)");
    if (!std::regex_search(fala, m, FIM)) return {0, 0};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

class Jogavel : public testing::Test {
protected:
    apoio::PastaTemp pasta;

    fs::path raiz() const { return pasta.caminho / "jogo"; }
    fs::path appdata() const { return pasta.caminho / "usuario"; }
    fs::path pasta_usuario() const { return appdata() / "Torvelim" / "brejaval"; }
    fs::path arquivo_config() const { return pasta_usuario() / "config.json"; }

    void SetUp() override {
        ASSERT_NO_THROW(jogavel::display_x());
        jogavel::montar_raiz(raiz());
    }

    // config.json escrito antes do jogo abrir.
    void configurar(const ordered_json& valores) {
        fs::create_directories(pasta_usuario());
        std::ofstream(arquivo_config(), std::ios::binary) << valores.dump(4);
    }

    ordered_json config_gravada() const {
        return ordered_json::parse(apoio::ler(arquivo_config()), nullptr, false);
    }

    // O jogo aberto até o menu principal, sem introdução (logo_sound desligado).
    std::unique_ptr<Jogo> abrir_no_menu(const std::string& nome = "Herói") {
        auto jogo = std::make_unique<Jogo>(raiz(), appdata(), pasta.caminho);
        if (!jogo->ouvir("Jogo inicializado. Bem-vindo ao lago!") || !jogo->achar_janela() ||
            !jogo->ouvir("Menu principal. Bem-vindo, " + nome + ". Use as setas para navegar.") || !jogo->ouvir("Jogar"))
            return nullptr;
        return jogo;
    }

    // No menu principal: a janela fechada encerra o jogo, com a despedida e status 0.
    static void fechar_no_menu(Jogo& jogo) {
        ASSERT_TRUE(jogo.fechar_janela());
        ASSERT_TRUE(jogo.ouvir("Encerrando o sistema. Até a próxima caçada!"));
        EXPECT_EQ(jogo.esperar_fim(), 0);
    }

    // Do menu principal, desce até a opção (índice) e confirma.
    static void escolher(Jogo& jogo, int indice, const std::string& texto) {
        jogo.teclas("Down", indice);
        ASSERT_TRUE(jogo.ouvir(texto));
        jogo.tecla("Return");
    }
};

// Com o site do projeto no loopback, por HTTPS com a CA de teste, na porta
// em que esta compilação do jogo o procura.
class JogavelComSite : public Jogavel {
protected:
    site_teste::ProcessoSite site;
    int porta = 0;

    void SetUp() override {
        Jogavel::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string prefixo = "https://www.localhost:";
        if (URL_BASE_JOGO.rfind(prefixo, 0) != 0) GTEST_SKIP() << "o jogo não aponta para o loopback: " << URL_BASE_JOGO;
        porta = std::stoi(URL_BASE_JOGO.substr(prefixo.size()));
        fs::create_directories(pasta.caminho / "publicado");
        ASSERT_NO_FATAL_FAILURE(subir_site());
    }

    void subir_site() {
        const fs::path pki = site_teste::pasta_pki();
        ASSERT_TRUE(site_teste::iniciar_site(
            site,
            {"--porta", std::to_string(porta), "--banco", banco().string(), "--arquivos",
             (pasta.caminho / "publicado").string(), "--cert", (pki / "servidor.pem").string(), "--chave",
             (pki / "servidor.key").string(), "--endereco", "127.0.0.1"},
            pasta.caminho / "site.log"))
            << site_teste::ler_arquivo(pasta.caminho / "site.log");
    }

    fs::path banco() const { return pasta.caminho / "site.db"; }

    // Publica no site a versão 1.2.0: o executável de verdade (sem os
    // símbolos de depuração, um pacote pequeno) e um som novo, assinados com a
    // chave de teste das atualizações.
    void publicar_1_2_0() {
        const fs::path origem = pasta.caminho / "origem";
        fs::create_directories(origem / "sons" / "game");
        auto [status_strip, saida_strip] =
            jogavel::rodar({"/usr/bin/strip", "-o", (origem / "brejaval").string(), (raiz() / "brejaval").string()});
        ASSERT_EQ(status_strip, 0) << saida_strip;
        std::ofstream(origem / "sons" / "game" / "novo.ogg", std::ios::binary) << "som novo";
        auto [status, saida] = jogavel::rodar({site_teste::binario_publicar(), "publicar", "--segredo",
                                               (site_teste::pasta_pki() / "atualizacao.seed").string(), "--origem",
                                               origem.string(), "--versao", "1.2.0", "--saida",
                                               (pasta.caminho / "publicado").string()});
        ASSERT_EQ(status, 0) << saida;
    }

    site_teste::RespostaRecebida pedir(const std::string& url, const std::string& corpo = {}) {
        site_teste::Pedido p;
        p.url = url;
        p.post = !corpo.empty();
        p.corpo = corpo;
        p.porta_resolver = porta;
        return site_teste::requisitar(p);
    }

    // A lista que o site publica agora.
    ordered_json lista_do_site() {
        auto r = pedir(URL_RANKING_JSON + "?v=1");
        EXPECT_EQ(r.status, 200) << r.corpo;
        return ordered_json::parse(r.corpo, nullptr, false);
    }

    void postar_pontos(const std::string& nome, int pontos, int onda) {
        auto r = pedir(URL_RANKING, site_teste::formulario({{"nome", nome},
                                                            {"pontos", std::to_string(pontos)},
                                                            {"onda", std::to_string(onda)}}));
        ASSERT_EQ(r.status, 200) << r.corpo;
    }
};

inline ordered_json entrada(const std::string& nome, int pontos, int onda) {
    return ordered_json{{"nome", nome}, {"pontos", pontos}, {"onda", onda}};
}

}  // namespace jogavel
