#include "apoio/apoio.h"
#include "apoio/raiz_temporaria.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/fala_costura.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Põe uma biblioteca de fala falsa (ou nenhuma) em library/ de uma raiz temporária.
class FalaTeste : public apoio::RaizTemporaria {
protected:
    costura::BibliotecaFalaDescarregada sem_biblioteca;

    void instalar(const char* nome_lib) {
        std::filesystem::create_directories(CAMINHO_DLL_NVDA().parent_path());
        std::filesystem::copy_file(std::string(BREJAVAL_TESTES_BIN_DIR) + "/" + nome_lib, CAMINHO_DLL_NVDA());
    }
    std::string registro() {
        void* h = dlopen(CAMINHO_DLL_NVDA().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return "<não carregada>";
        auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "fala_teste_registro"));
        std::string r = fn ? fn() : "";
        dlclose(h);
        return r;
    }
};

TEST_F(FalaTeste, SemBibliotecaTudoVaiParaOConsole) {
    inicializar_nvda();
    EXPECT_FALSE(nvda_carregada());
    falar("Olá");
    falar(42, false);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "Erro: DLL não encontrada em " + CAMINHO_DLL_NVDA().string());
    EXPECT_EQ(linhas[1], "[TTS Offline]: Olá");
    EXPECT_EQ(linhas[2], "[TTS Offline]: 42");
}

TEST_F(FalaTeste, BibliotecaCompletaRecebeCancelamentoEUtf16) {
    instalar("libfala_teste_completa.so");
    inicializar_nvda();
    ASSERT_TRUE(nvda_carregada());
    EXPECT_EQ(linhas.at(0), "Sucesso: DLL do NVDA carregada de " + CAMINHO_DLL_NVDA().string());
    falar("Até a próxima caçada! 🦆");
    falar("Opção seguinte", false);
    EXPECT_EQ(registro(), "[cancel][fala:Até a próxima caçada! 🦆][fala:Opção seguinte]");
    EXPECT_EQ(linhas.size(), 1u);  // nada de console quando a fala funciona
}

TEST_F(FalaTeste, TextoQueNaoEUtf8ChegaABibliotecaComSubstitutos) {
    instalar("libfala_teste_completa.so");
    inicializar_nvda();
    // Nada de substituto solto nem forma longa no UTF-16 entregue ao leitor de tela.
    falar("a\xC3(\xED\xA0\x80\xC0\xAF" "b", false);
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(registro(), "[fala:a" + fffd + "(" + fffd + fffd + fffd + fffd + fffd + "b]");
}

TEST_F(FalaTeste, NvdaDesligadoNuncaChamaABiblioteca) {
    instalar("libfala_teste_completa.so");
    inicializar_nvda();
    config.definir("nvda", false);
    falar("Silêncio");
    EXPECT_EQ(registro(), "");
    EXPECT_EQ(linhas.back(), "[TTS Offline]: Silêncio");
}

TEST_F(FalaTeste, FuncaoAusenteNaBibliotecaImprimeErroNaDll) {
    instalar("libfala_teste_sem_cancel.so");
    inicializar_nvda();
    falar("Interrompe");
    falar("Na fila", false);
    EXPECT_EQ(linhas.at(1), "[Erro na DLL]: Interrompe");
    EXPECT_EQ(registro(), "[fala:Na fila]");
}

TEST_F(FalaTeste, ArquivoQueNaoEBibliotecaDaAviso) {
    std::filesystem::create_directories(CAMINHO_DLL_NVDA().parent_path());
    std::ofstream(CAMINHO_DLL_NVDA()) << "isto não é uma biblioteca";
    inicializar_nvda();
    EXPECT_FALSE(nvda_carregada());
    EXPECT_EQ(linhas.at(0).rfind("Aviso: Não foi possível carregar a DLL do NVDA: ", 0), 0u);
}

TEST_F(FalaTeste, DuasThreadsNaoPartemOParCancelarFalar) {
    instalar("libfala_teste_completa.so");
    inicializar_nvda();
    auto falar_muito = [] {
        for (int i = 0; i < 200; ++i) falar("x");
    };
    std::thread a(falar_muito), b(falar_muito);
    a.join();
    b.join();
    std::string r = registro();
    std::string par = "[cancel][fala:x]";
    size_t pares = 0;
    for (size_t p = 0; (p = r.find(par, p)) != std::string::npos; p += par.size()) ++pares;
    EXPECT_EQ(pares, 400u);
    EXPECT_EQ(r.size(), 400 * par.size());
}

// Os envios de pontuação falam das suas threads enquanto a principal acrescenta
// e remove chaves (login, logout, cortesia): a leitura de `nvda` nunca pode ver
// o armazenamento no meio de uma mudança. Rodado também sob ThreadSanitizer.
TEST_F(FalaTeste, EnviosFalamEnquantoAPrincipalMudaChaves) {
    instalar("libfala_teste_completa.so");
    inicializar_nvda();
    const char* chaves[] = {"kdx_logado", "kdx_id", "kdx_nome", "kdx_email", "kdx_moedas", "kdx_vrt_coins",
                            "cortesia_recebida", "missao_atual"};
    // Os envios falam até a principal acabar, e ela só acaba depois de
    // centenas de falas: as leituras e as mudanças se sobrepõem de verdade.
    std::atomic<bool> fim{false};
    std::atomic<int> faladas{0};
    auto envio = [&] {
        while (!fim) {
            falar("Servidor offline. Pontuação guardada.", false);
            faladas.fetch_add(1);
        }
    };
    std::thread a(envio), b(envio), c(envio);
    int rodadas = 0;
    while (faladas.load() < 300 || rodadas < 50) {
        for (const char* k : chaves) config.definir(k, rodadas);
        config.inserir_se_ausente("apito", 1);
        for (const char* k : chaves) config.remover(k);
        config.remover("apito");
        ++rodadas;
    }
    fim = true;
    a.join();
    b.join();
    c.join();
    std::string r = registro();
    std::string fala = "[fala:Servidor offline. Pontuação guardada.]";
    EXPECT_EQ(r.size(), static_cast<size_t>(faladas.load()) * fala.size());
    EXPECT_EQ(config.copia(), config_padrao());
}

}  // namespace
