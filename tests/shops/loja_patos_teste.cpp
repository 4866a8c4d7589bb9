/*
 * Covers the shop that sells exclusive items for VRT coins: reading the stored balance, buying or
 * equipping, the drawn lines and the screen's keyboard loop. The shop state lives in config keys
 * for login, balance, owned items, equipped item and purchase history. Tests set those keys, act
 * through _comprar_ou_equipar or abrir_loja_patos, then look at the speech, the keys in memory and
 * the saved file. Setting a key changes memory alone, so the file's presence shows whether the
 * shop saved.
 */
#include "apoio/raiz_temporaria.h"
#include "core/config.h"
#include "player/player.h"
#include "screens/apoio_telas.h"
#include "shops/loja_patos.h"

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {

// Returns a reference into the product table, so nothing is copied. An unknown id throws, so a
// mistyped one fails the test at once.
const ProdutoExclusivo& produto(const std::string& id) {
    for (const auto& p : PRODUTOS_EXCLUSIVOS) {
        if (p.id == id) return p;
    }
    throw std::invalid_argument(id);
}

class LojaPatos : public apoio::RaizTemporaria {
protected:
    apoio::CapturaFala fala;
    // Reads the file, not memory, so it needs a save to have happened; parsing throws if there is
    // no valid JSON.
    ordered_json salvo() { return ordered_json::parse(apoio::ler(ARQUIVO_CONFIG())); }
    // Takes any JSON value because the balance may be stored as a number or as text: tests pass
    // "5", 30 and 3.9.
    void logar(ordered_json saldo) {
        config.definir("kdx_logado", true);
        config.definir("kdx_vrt_coins", std::move(saldo));
    }
};

}  // namespace

TEST_F(LojaPatos, SaldoLidoComoInteiro) {
    struct Caso {
        // Numbers lose their fraction towards zero, so -3.7 gives -3 and not -4. Text may have
        // outer spaces and a sign but otherwise digits only, so the text "3.5" gives 0 while the
        // number 12.9 gives 12. Values beyond long long, such as 18446744073709551615, and other
        // JSON types give 0.
        const char* guardado;  // JSON; nulo = chave ausente
        long long saldo;
    } casos[] = {
        {nullptr, 0},
        {"12", 12},
        {"12.9", 12},
        {"-3.7", -3},
        {"\"12\"", 12},
        {"\" 7 \"", 7},
        {"\"+5\"", 5},
        {"\"-2\"", -2},
        {"\"3.5\"", 0},
        {"\"12a\"", 0},
        {"\"\"", 0},
        {"\"-\"", 0},
        {"\"99999999999999999999\"", 0},
        {"1e300", 0},
        {"18446744073709551615", 0},
        {"true", 0},
        {"null", 0},
        {"[5]", 0},
        {"{\"v\": 5}", 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.guardado ? c.guardado : "ausente");
        // Removed first, so that the absent case does not read the value of an earlier one. A
        // stored JSON null is a separate case, near the end of the table.
        config.remover("kdx_vrt_coins");
        if (c.guardado) config.definir("kdx_vrt_coins", ordered_json::parse(c.guardado));
        EXPECT_EQ(loja_patos::_saldo_vrt(), c.saldo);
    }
}

TEST_F(LojaPatos, SemLoginNadaMuda) {
    config.definir("kdx_vrt_coins", 100);
    // One product already owned and one not, so the login check is seen to block equipping as well
    // as buying.
    config.definir("loja_patos_itens", ordered_json::array({"pato_rubi"}));
    loja_patos::_comprar_ou_equipar(produto("pato_rubi"));
    loja_patos::_comprar_ou_equipar(produto("pena_bronze"));
    EXPECT_EQ(config.ler("kdx_vrt_coins"), 100);
    EXPECT_EQ(config.ler("loja_patos_itens"), ordered_json::array({"pato_rubi"}));
    // The test has not set this key, so "padrao" is what the config answers by default.
    EXPECT_EQ(config.ler("skin_pato_equipada"), "padrao");
    EXPECT_FALSE(config.tem("loja_patos_historico"));
    EXPECT_EQ(fala.textos(), std::vector<std::string>(2, "Você precisa entrar no Clube K D X antes de usar a loja exclusiva."));
    EXPECT_FALSE(std::filesystem::exists(ARQUIVO_CONFIG()));
}

TEST_F(LojaPatos, CompraComOSaldoExatoEquipaEDepoisSoEquipa) {
    // Stored as text and equal to the price. The first call buys (5 - 5 = 0), the second finds the
    // item owned and equips it without charge, and the third is refused because 0 is below 1.
    logar("5");
    loja_patos::_comprar_ou_equipar(produto("pato_rubi"));
    loja_patos::_comprar_ou_equipar(produto("pato_rubi"));
    loja_patos::_comprar_ou_equipar(produto("pena_bronze"));
    EXPECT_EQ(fala.textos(), (std::vector<std::string>{
                                 "Compra concluída. Pato Rubi agora é seu. Saldo restante: 0 V R T.",
                                 "Pato Rubi equipada com sucesso.",
                                 "Saldo insuficiente. Você tem 0 V R T e precisa de 1.",
                             }));
    ordered_json gravado = salvo();
    // The comparison is with a number: the balance that began as text is written back as an
    // integer.
    EXPECT_EQ(gravado["kdx_vrt_coins"], 0);
    EXPECT_EQ(gravado["loja_patos_itens"], ordered_json::array({"pato_rubi"}));
    EXPECT_EQ(gravado["skin_pato_equipada"], "pato_rubi");
    // One entry for three calls: neither equipping nor a refused purchase adds to the history.
    ASSERT_EQ(gravado["loja_patos_historico"].size(), 1u);
    const ordered_json& h = gravado["loja_patos_historico"][0];
    EXPECT_EQ(h["produto_id"], "pato_rubi");
    EXPECT_EQ(h["valor_vrt"], 5);
    EXPECT_EQ(h["saldo_anterior"], 5);
    EXPECT_EQ(h["saldo_atual"], 0);
}

TEST_F(LojaPatos, EquiparOutroItemTrocaOEquipadoEOsModificadoresValemNaProximaPartida) {
    logar(30);
    loja_patos::_comprar_ou_equipar(produto("lagoa_prata"));
    loja_patos::_comprar_ou_equipar(produto("lenda_vrt"));
    // 30 - 3 - 15 = 12. Each purchase also equips, so lenda_vrt is in use at this point and the
    // next call has something to switch.
    EXPECT_EQ(config.ler("kdx_vrt_coins"), 12);
    EXPECT_EQ(config.ler("loja_patos_itens"), ordered_json::array({"lagoa_prata", "lenda_vrt"}));
    loja_patos::_comprar_ou_equipar(produto("lagoa_prata"));
    EXPECT_EQ(config.ler_texto("skin_pato_equipada", ""), "lagoa_prata");
    // Switching back to an owned item left the history at the two purchases.
    EXPECT_EQ(salvo()["loja_patos_historico"].size(), 2u);

    Jogador jogador;
    // The equipped item reaches the player when a match is prepared, so the modifiers are compared
    // after this call.
    jogador.preparar_nova_partida();
    EXPECT_EQ(jogador.mod_exclusivo, obter_modificadores_item("lagoa_prata"));
    EXPECT_EQ(jogador.municao_max, 7);
}

TEST_F(LojaPatos, LinhasDesenhadas) {
    EXPECT_EQ(loja_patos::linha_informacao(), "Status: Não logado | Saldo VRT: 0 | Equipada: padrao");
    // The fraction is cut for display too: 3.9 is shown as 3.
    logar(3.9);
    config.definir("loja_patos_itens", ordered_json::array({"eco_sonar"}));
    config.definir("skin_pato_equipada", "eco_sonar");
    EXPECT_EQ(loja_patos::linha_informacao(), "Status: Logado | Saldo VRT: 3 | Equipada: eco_sonar");
    EXPECT_EQ(loja_patos::linha_item(produto("eco_sonar"), true), "> Eco Sonar - Comprado");
    // An unselected line begins with two spaces, as wide as the "> " marker, so the names stay
    // aligned.
    EXPECT_EQ(loja_patos::linha_item(produto("unicornio_negro"), false), "  Unicórnio Negro - 12 VRT");
}

// ---------------------------------------------------------------- a tela

namespace {

using apoio::fechar;
using apoio::tecla;
using Falas = std::vector<std::pair<std::string, bool>>;

class TelaLojaPatos : public apoio::TelaTeste {
protected:
    // The frames must be queued before this call. It returns when the shop is left, so Escape or a
    // close request has to be among them.
    void rodar() {
        roteiro.comecar();
        Relogio relogio;
        abrir_loja_patos(tela, relogio);
    }
};

}  // namespace

TEST_F(TelaLojaPatos, SemLoginNavegaEFalaSaldoMasNaoCompra) {
    // UP from the first item wraps to the last, and DOWN wraps back. The DOWN behind Escape is
    // ignored: it adds neither a line nor a third move sound.
    roteiro.quadro({tecla(SDLK_UP), tecla(SDLK_DOWN), tecla(SDLK_F2)})
        .quadro({tecla(SDLK_RETURN)})
        .quadro({tecla(SDLK_ESCAPE), tecla(SDLK_DOWN)});
    rodar();
    // The flag is compared along with the text: it is false just for the login notice, which
    // follows the greeting.
    EXPECT_EQ(fala.falas, (Falas{
                              {"Loja dos Patos. Itens exclusivos por V R T. Use setas para navegar.", true},
                              {"Você ainda não está logado no Clube K D X.", false},
                              {"Lenda VRT. 15 V R T. Pacote completo com bônus gerais.", true},
                              {"Pena de Bronze. 1 V R T. Mais 5 por cento de pontuação.", true},
                              {"Saldo atual: 0 V R T. Item equipado: padrao.", true},
                              {"Você precisa entrar no Clube K D X antes de usar a loja exclusiva.", true},
                              {"Saindo da Loja dos Patos.", true},
                          }));
    EXPECT_EQ(sons_tocados(), (std::vector<std::string>{"mover.mp3", "mover.mp3", "confirmar.mp3"}));
    // O estado da loja entra nas configurações ao abrir e é gravado no próximo salvamento.
    EXPECT_EQ(config.ler("loja_patos_itens"), ordered_json::array());
    EXPECT_EQ(config.ler("skin_pato_equipada"), "padrao");
    // Opening the shop fills in its keys in memory, but a visit without a purchase writes no file.
    EXPECT_FALSE(std::filesystem::exists(ARQUIVO_CONFIG()));
}

TEST_F(TelaLojaPatos, LogadoCompraOItemSelecionadoEFecharSai) {
    config.definir("kdx_logado", true);
    config.definir("kdx_vrt_coins", "3");
    // DOWN selects the second item, whose price of 3 equals the balance. The F2 behind the close
    // request is not answered, and leaving this way skips the farewell that Escape speaks.
    roteiro.quadro({tecla(SDLK_DOWN), tecla(SDLK_RETURN), tecla(SDLK_F2)}).quadro({fechar(), tecla(SDLK_F2)});
    rodar();
    EXPECT_EQ(fala.textos(), (std::vector<std::string>{
                                 "Loja dos Patos. Itens exclusivos por V R T. Use setas para navegar.",
                                 "Seu saldo atual é 3 V R T.",
                                 "Lagoa de Prata. 3 V R T. Mais 1 bala por pente.",
                                 "Compra concluída. Lagoa de Prata agora é seu. Saldo restante: 0 V R T.",
                                 "Saldo atual: 0 V R T. Item equipado: lagoa_prata.",
                             }));
    EXPECT_EQ(config.ler("kdx_vrt_coins"), 0);
}
