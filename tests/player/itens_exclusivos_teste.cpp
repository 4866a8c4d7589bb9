// Itens exclusivos: modificadores por id, o item equipado nas configurações e o histórico de compras.

#include "apoio/apoio.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/constantes_costura.h"
#include "player/itens_exclusivos.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Arguments follow the field order of ModificadoresItem, since the aggregate is filled by
// position.
ModificadoresItem mods(double mult, int mun, int vida, int alerta, int escudo, int apito, int boss) {
    return ModificadoresItem{mult, mun, vida, alerta, escudo, apito, boss};
}

// "AAAA-MM-DD HH:MM:SS", só dígitos fora dos separadores.
bool formato_data_hora(const std::string& t) {
    // A 'd' in the template stands for one digit and other characters must match exactly. Ranges
    // are not checked, so a month of 99 would pass.
    const std::string molde = "dddd-dd-dd dd:dd:dd";
    if (t.size() != molde.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (molde[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != molde[i]) return false;
    return true;
}

// Throws on an unknown id, so a mistyped product ends the test with its name instead of yielding a
// dangling reference.
const ProdutoExclusivo& produto(const std::string& id) {
    for (const ProdutoExclusivo& p : PRODUTOS_EXCLUSIVOS)
        if (p.id == id) return p;
    throw std::runtime_error("produto ausente: " + id);
}

}  // namespace

TEST(ItensExclusivos, ModificadoresPorId) {
    // The basic record is not all zeros: the multiplier is 1.0 and the alert distance 3. Unknown
    // ids fall back to it, and "Lenda_VRT" among them shows that matching is case-sensitive.
    const ModificadoresItem base = mods(1.0, 0, 0, 3, 0, 0, 0);
    const std::vector<std::pair<std::string, ModificadoresItem>> casos{
        {"padrao", base},
        {"", base},
        {"item_inexistente", base},
        {"Lenda_VRT", base},
        {"pena_bronze", mods(1.05, 0, 0, 3, 0, 0, 0)},
        {"lagoa_prata", mods(1.0, 1, 0, 3, 0, 0, 0)},
        {"pato_rubi", mods(1.0, 0, 1, 3, 0, 0, 0)},
        {"eco_sonar", mods(1.0, 0, 0, 5, 0, 0, 0)},
        {"guardiao_do_brejo", mods(1.0, 0, 0, 3, 1, 0, 0)},
        {"unicornio_negro", mods(1.0, 0, 0, 3, 0, 25, 1)},
        {"lenda_vrt", mods(1.1, 2, 1, 6, 1, 35, 1)},
    };
    for (const auto& [id, esperado] : casos) EXPECT_EQ(obter_modificadores_item(id), esperado) << "id '" << id << "'";
}

TEST(ItensExclusivos, CadaChamadaDaUmRegistroNovo) {
    ModificadoresItem a = obter_modificadores_item("lenda_vrt");
    a.multiplicador_pontos = 9.0;
    a.bonus_vida = 40;
    ModificadoresItem p = obter_modificadores_item("padrao");
    p.distancia_alerta = 0;
    // 40 + 0 = 40 confirms that both edits reached the local copies, so the two checks below
    // really compare against fresh records.
    ASSERT_EQ(a.bonus_vida + p.distancia_alerta, 40);
    EXPECT_EQ(obter_modificadores_item("lenda_vrt"), mods(1.1, 2, 1, 6, 1, 35, 1));
    EXPECT_EQ(obter_modificadores_item("padrao"), mods(1.0, 0, 0, 3, 0, 0, 0));
}

TEST(ItensExclusivos, CatalogoECadaIdTemSeuEfeito) {
    ASSERT_EQ(PRODUTOS_EXCLUSIVOS.size(), 7u);
    std::set<std::string> ids;
    int preco_anterior = 0;
    for (const ProdutoExclusivo& p : PRODUTOS_EXCLUSIVOS) {
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        // Starting from 0, this demands positive and strictly rising prices, so two products with
        // the same price would fail.
        EXPECT_GT(p.preco_vrt, preco_anterior) << p.id;
        preco_anterior = p.preco_vrt;
        // Um id do catálogo que não casa com a tabela de modificadores daria o básico.
        EXPECT_NE(obter_modificadores_item(p.id), ModificadoresItem{}) << p.id;
    }
    EXPECT_EQ(PRODUTOS_EXCLUSIVOS.front().id, "pena_bronze");
    EXPECT_EQ(PRODUTOS_EXCLUSIVOS.back().nome, "Lenda VRT");
}

// The equipped item is read from settings that may hold any JSON type. Anything but a string gives
// the basic record, and an array holding a valid id is not unpacked.
TEST(ItensExclusivos, ItemEquipadoComValorDeOutroTipo) {
    const std::vector<std::pair<ordered_json, ModificadoresItem>> casos{
        {"eco_sonar", obter_modificadores_item("eco_sonar")},
        {5, ModificadoresItem{}},
        {nullptr, ModificadoresItem{}},
        {ordered_json::array({"lenda_vrt"}), ModificadoresItem{}},
        {true, ModificadoresItem{}},
    };
    for (const auto& [valor, esperado] : casos) {
        Config cfg;
        cfg.definir("skin_pato_equipada", valor);
        EXPECT_EQ(modificadores_equipados(cfg), esperado) << valor.dump();
    }
    Config sem_chave;
    EXPECT_EQ(modificadores_equipados(sem_chave), ModificadoresItem{});
}

class HistoricoCompras : public ::testing::Test {
protected:
    // Entries are formatted in local time, so the zone is fixed to UTC for the duration of each
    // test; otherwise the expected texts would depend on the machine.
    apoio::FusoTemporario fuso{"UTC"};
};

TEST_F(HistoricoCompras, EntradaComCamposNaOrdem) {
    // 2024-03-05 07:08:09 UTC: dígitos com zero à esquerda.
    const ordered_json e = entrada_historico_compra(produto("guardiao_do_brejo"), 20, 11, 1709622489);
    // Comparing the dumped text checks the key order as well as the values, which a comparison by
    // key would miss.
    EXPECT_EQ(e.dump(),
              R"({"data":"2024-03-05 07:08:09","tipo":"Compra VRT","produto":"Guardião do Brejo",)"
              R"("produto_id":"guardiao_do_brejo","valor_vrt":9,"saldo_anterior":20,"saldo_atual":11})");
    // Tarde: relógio de 24 horas.
    EXPECT_EQ(entrada_historico_compra(produto("pena_bronze"), 1, 0, 1735689599)["data"], "2024-12-31 23:59:59");
}

TEST_F(HistoricoCompras, PrimeiraCompraCriaAListaEAsSeguintesAcrescentam) {
    Config cfg;
    cfg.definir("kdx_vrt_coins", 12);
    registrar_compra(cfg, produto("pena_bronze"), 16, 15, 1700000000);
    // h1 is a separate copy, so it still holds the first entry after the second purchase and can
    // show that the append left it unchanged.
    const ordered_json h1 = cfg.ler("loja_patos_historico");
    ASSERT_TRUE(h1.is_array());
    ASSERT_EQ(h1.size(), 1u);

    registrar_compra(cfg, produto("lenda_vrt"), 15, 0, 1700000100);
    const ordered_json h2 = cfg.ler("loja_patos_historico");
    ASSERT_EQ(h2.size(), 2u);
    EXPECT_EQ(h2[0], h1[0]);
    EXPECT_EQ(h2[1]["produto_id"], "lenda_vrt");
    EXPECT_EQ(h2[1]["saldo_anterior"], 15);
    EXPECT_EQ(h2[1]["saldo_atual"], 0);
    // A chave fica no lugar em que foi criada.
    EXPECT_EQ(cfg.copia().begin().key(), "kdx_vrt_coins");
}

// A stored history of the wrong type is replaced by a new list with just the new purchase; the old
// value is dropped rather than wrapped, hence the size of 1.
TEST_F(HistoricoCompras, HistoricoQueNaoELista) {
    for (const ordered_json& estragado : {ordered_json("texto"), ordered_json(3), ordered_json::object()}) {
        Config cfg;
        cfg.definir("loja_patos_historico", estragado);
        registrar_compra(cfg, produto("pato_rubi"), 5, 0, 1700000000);
        const ordered_json h = cfg.ler("loja_patos_historico");
        ASSERT_TRUE(h.is_array()) << estragado.dump();
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0]["produto"], "Pato Rubi");
    }
}

TEST_F(HistoricoCompras, CompraLocalGravaAsConfiguracoes) {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    const fs::path raiz = fs::temp_directory_path() / ("brejaval_itens_" + std::to_string(::getpid()));
    fs::create_directories(raiz);
    const char* appdata = std::getenv("APPDATA");
    // The text is copied because setenv may invalidate the pointer that getenv returned. After
    // that, the pointer is tested for null alone, which tells an unset variable from an empty one.
    const std::string appdata_anterior = appdata ? appdata : "";
    setenv("APPDATA", raiz.c_str(), 1);
    costura::RaizDoJogo raiz_jogo(raiz);
    fs::create_directories(APPDATA());
    restaurar_padroes();

    registrar_compra_local(produto("eco_sonar"), 10, 3);

    // Reading the file back, rather than the settings in memory, proves that the purchase was
    // written to disk.
    std::ifstream f(ARQUIVO_CONFIG());
    std::stringstream conteudo;
    conteudo << f.rdbuf();
    const ordered_json salvo = ordered_json::parse(conteudo.str());
    ASSERT_TRUE(salvo.contains("loja_patos_historico"));
    const ordered_json& h = salvo["loja_patos_historico"];
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0]["tipo"], "Compra VRT");
    EXPECT_EQ(h[0]["produto"], "Eco Sonar");
    EXPECT_EQ(h[0]["valor_vrt"], 7);
    // The local purchase takes no timestamp from the caller, so the test can check the shape of
    // the date but not its value.
    EXPECT_TRUE(formato_data_hora(h[0]["data"].get<std::string>())) << h[0]["data"];

    // The settings are shared by the whole process, so the purchase is cleared before the
    // environment goes back to its earlier state.
    restaurar_padroes();
    if (appdata)
        setenv("APPDATA", appdata_anterior.c_str(), 1);
    else
        unsetenv("APPDATA");
    // The error_code overload does not throw when a file cannot be removed, so a cleanup problem
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(raiz, ec);
}
