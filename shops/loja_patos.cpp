/*
 * Runs a spoken menu where exclusive items are bought with a VRT balance and equipped, working on
 * the local configuration. The login flag, balance, owned ids and equipped id are read again for
 * each drawing, so a purchase shows without any refresh step. The menu calls back with an item
 * index, which selects the product in the catalogue, and Enter leads to the purchase or equip
 * step.
 */
#include "shops/loja_patos.h"

#include "core/ajuda_teclas.h"
#include "core/config.h"
#include "core/cores.h"
#include "core/fala.h"
#include "core/json.h"
#include "core/menu_falado.h"
#include "core/texto.h"

namespace loja_patos {
namespace {

using namespace cores::loja_patos;

bool logado() { return config.ler_bool("kdx_logado", false); }

std::string item_equipado() { return texto_de_valor(config.ler("skin_pato_equipada"), "padrao"); }

// Modo acolhedor: o item equipado pelo nome do catálogo; "nenhum" sem item.
std::string nome_do_equipado() { return nome_do_item_exclusivo(item_equipado()); }

// Modo acolhedor: o que o jogador já tem é dito junto com o nome.
std::string fala_item_ao_mover(const ProdutoExclusivo& produto) {
    // Plain speech is kept outside this mode and for items not owned, so the equipped test below
    // runs only for owned ones: with a price of 50 the name is followed by ", equipado. 50 V R T."
    // and the effect.
    if (!modo_acolhedor() || !_ja_possui(produto.id)) return fala_item(produto);
    const char* situacao = item_equipado() == produto.id ? ", equipado. " : ", comprado. ";
    return produto.nome + situacao + std::to_string(produto.preco_vrt) + " V R T. " + produto.efeito;
}

void desenhar(const Tela& tela, int selecionado) {
    limpar_tela(tela, FUNDO);
    desenhar_texto_centrado(tela, "LOJA DOS PATOS", fonte("Arial", 34, true), COR_TITULO, 60);
    TTF_Font* pequena = fonte("Arial", 20);
    desenhar_texto_centrado(tela, linha_informacao(), pequena, COR_INFO, 115);
    TTF_Font* media = fonte("Arial", 24);
    for (std::size_t i = 0; i < PRODUTOS_EXCLUSIVOS.size(); ++i) {
        const bool sel = static_cast<int>(i) == selecionado;
        // One row every 42 pixels: index 0 at y 170, index 3 at 296.
        desenhar_texto(tela, linha_item(PRODUTOS_EXCLUSIVOS[i], sel), media, sel ? BRANCO : COR_APAGADA, 90,
                       170 + 42 * static_cast<int>(i));
    }
    const ProdutoExclusivo& p = PRODUTOS_EXCLUSIVOS[static_cast<std::size_t>(selecionado)];
    desenhar_texto(tela, p.descricao + " " + p.efeito, pequena, COR_DESCRICAO, 90, ALTURA_TELA - 90);
    desenhar_texto(tela, "Enter compra ou equipa. F2 fala saldo. Esc volta.", pequena, COR_AJUDA, 90, ALTURA_TELA - 50);
}

}  // namespace

// Fills in only what is missing, so repeated calls leave earlier purchases alone; opening the shop
// and pressing Enter on an item both rely on that.
void _garantir_estado_loja() {
    config.inserir_se_ausente("loja_patos_itens", ordered_json::array());
    config.inserir_se_ausente("skin_pato_equipada", "padrao");
}

long long _saldo_vrt() { return inteiro_de_valor(config.ler("kdx_vrt_coins", 0)).value_or(0); }

// A value that is not a list means nothing is owned, and entries that are not text are skipped
// instead of making get() throw.
bool _ja_possui(const std::string& produto_id) {
    ordered_json itens = config.ler("loja_patos_itens", ordered_json::array());
    if (!itens.is_array()) return false;
    for (const auto& i : itens) {
        if (i.is_string() && i.get<std::string>() == produto_id) return true;
    }
    return false;
}

// The order of the checks matters: login comes first, so even equipping needs it, and ownership
// comes before the balance, so equipping an owned item is free and works with a balance of 0.
void _comprar_ou_equipar(const ProdutoExclusivo& produto) {
    _garantir_estado_loja();
    if (!logado()) {
        falar("Você precisa entrar no Clube K D X antes de usar a loja exclusiva.");
        return;
    }
    if (_ja_possui(produto.id)) {
        config.definir("skin_pato_equipada", produto.id);
        salvar();
        falar(produto.nome + " equipada com sucesso.");
        return;
    }
    const long long saldo_anterior = _saldo_vrt();
    if (saldo_anterior < produto.preco_vrt) {
        falar("Saldo insuficiente. Você tem " + std::to_string(saldo_anterior) + " V R T e precisa de " +
              std::to_string(produto.preco_vrt) + ".");
        return;
    }
    // Cannot drop below zero after the check above: 120 minus 50 leaves 70, and a balance equal to
    // the price leaves 0.
    const long long saldo_atual = saldo_anterior - produto.preco_vrt;
    config.definir("kdx_vrt_coins", saldo_atual);
    ordered_json itens = config.ler("loja_patos_itens", ordered_json::array());
    // Uma lista estragada no arquivo não tem o que preservar: recomeça com este item.
    if (!itens.is_array()) itens = ordered_json::array();
    // Adds no duplicate, since an id already owned returned earlier.
    itens.push_back(produto.id);
    config.definir("loja_patos_itens", std::move(itens));
    config.definir("skin_pato_equipada", produto.id);
    registrar_compra_local(produto, saldo_anterior, saldo_atual);
    // Comes after the debit, the new item and the equipped id are set, so the saved settings carry
    // all three.
    salvar();
    falar("Compra concluída. " + produto.nome + " agora é seu. Saldo restante: " + std::to_string(saldo_atual) +
          " V R T.");
}

// Speech writes V R T with spaces so the letters are read one by one; the drawn lines use VRT.
std::string fala_item(const ProdutoExclusivo& produto) {
    return produto.nome + ". " + std::to_string(produto.preco_vrt) + " V R T. " + produto.efeito;
}

std::string linha_informacao() {
    return std::string("Status: ") + (logado() ? "Logado" : "Não logado") + " | Saldo VRT: " +
           std::to_string(_saldo_vrt()) + " | Equipada: " + item_equipado();
}

std::string linha_item(const ProdutoExclusivo& produto, bool selecionado) {
    std::string situacao = _ja_possui(produto.id) ? "Comprado" : std::to_string(produto.preco_vrt) + " VRT";
    return std::string(selecionado ? ">" : " ") + " " + produto.nome + " - " + situacao;
}

}  // namespace loja_patos

namespace {
const TeclasMenu& teclas() {
    static const TeclasMenu tabela{
        ajuda::LOJA_PATOS,
        {
            menu_falado::setas("escolhem o item"),
            menu_falado::enter("compra ou equipa"),
            {{{SDLK_F2}},
             "F2",
             "fala o saldo e o item equipado",
             [](MenuAberto&, const TeclaApertada&) {
                 // Reads the configuration when the key is pressed, so it gives the balance after
                 // a purchase; the opening speech is composed only once.
                 falar("Saldo atual: " + std::to_string(loja_patos::_saldo_vrt()) + " V R T. Item equipado: " +
                       (modo_acolhedor() ? loja_patos::nome_do_equipado() : loja_patos::item_equipado()) + ".");
                 return Resposta::continuar;
             }},
            menu_falado::escape("volta ao menu principal"),
            linha_f1<MenuAberto>(),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_loja_patos() { return ajuda_da_tabela(teclas()); }

using namespace loja_patos;

void abrir_loja_patos(Tela& tela, Relogio& relogio) {
    _garantir_estado_loja();
    auto produto = [](int i) -> const ProdutoExclusivo& { return PRODUTOS_EXCLUSIVOS[static_cast<std::size_t>(i)]; };
    MenuFalado menu;
    // Must follow the catalogue order, because the callbacks use the menu's index directly on
    // PRODUTOS_EXCLUSIVOS.
    for (const ProdutoExclusivo& p : PRODUTOS_EXCLUSIVOS) menu.entradas.push_back(p.nome);
    menu.saudacao = "Loja dos Patos. Itens exclusivos por V R T. Use setas para navegar.";
    menu.fala_inicial = logado() ? "Seu saldo atual é " + std::to_string(_saldo_vrt()) + " V R T."
                                 : std::string("Você ainda não está logado no Clube K D X.");
    menu.fala_da_entrada = [&](int i) { return fala_item_ao_mover(produto(i)); };
    menu.desenhar = desenhar;
    // The result is spoken inside the call, and the menu goes on whether the item was bought,
    // equipped or refused.
    menu.ao_confirmar = [&](Tela&, Relogio&, int i) {
        _comprar_ou_equipar(produto(i));
        return Resposta::continuar;
    };
    menu.ao_escape = [] {
        // Modo acolhedor: o menu principal espera esta despedida ser dita.
        falar_resultado("Saindo da Loja dos Patos.");
        return Resposta::sair;
    };
    menu.teclas = &teclas();
    rodar_menu_falado(tela, relogio, menu);
}
