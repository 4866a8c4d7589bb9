/*
 * Fetches a list of scores, then lets the player walk through it by voice and on screen. The
 * server addresses are tried in order and, when none yields entries, the local files are tried in
 * order; the first source with entries supplies the whole list, cut to MAX_ENTRADAS. That single
 * list, held in a Visor, feeds both the spoken sentence and the drawn row, so the menu index must
 * keep matching its positions. Addresses are chosen before the download starts, because the test
 * override they may come from belongs to the main thread.
 */
#include "online/menu_ranking.h"

#include "online/menu_ranking_costura.h"

#include "core/acolhedor.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/json.h"
#include "core/laco_tela.h"
#include "core/som.h"
#include "core/texto.h"
#include "online/enderecos.h"
#include "online/http.h"
#include "online/ranking.h"
#include "core/menu_falado.h"
#include "core/cores.h"

#include <mutex>

namespace menu_ranking {
namespace {

// Used for both connecting and reading. With prazo_total_ms left at 0, one silent address can take
// about 6 + 6 = 12 seconds before the next is tried.
constexpr long PRAZO_BAIXAR_LISTA_S = 6;
constexpr std::size_t LARGURA_NOME = 12;
constexpr std::size_t LARGURA_PONTOS = 6;
using namespace cores::visor_ranking;

// Membros de um objeto de resposta que podem trazer a lista, na ordem.
constexpr const char* MEMBROS_LISTA[] = {"ranking", "dados", "items", "resultados"};

// Gancho de teste; só a thread principal o usa.
std::vector<std::string> g_enderecos_teste;

ordered_json primeiras(const ordered_json& lista, std::size_t n) {
    ordered_json saida = ordered_json::array();
    for (std::size_t i = 0; i < lista.size() && i < n; ++i) saida.push_back(lista[i]);
    return saida;
}

// Membro de uma entrada; uma entrada que não é objeto não tem nenhum.
ordered_json membro(const ordered_json& entrada, const char* nome) {
    // A bare number or string in the list gives null here, just like an object without that
    // member, so callers handle both cases the same way.
    if (!entrada.is_object()) return nullptr;
    auto it = entrada.find(nome);
    return it == entrada.end() ? ordered_json(nullptr) : *it;
}

// O nome da entrada é o do jogador, sem diferença de caixa?
bool e_o_jogador(const std::string& nome, const std::string& nome_jogador) {
    // Only the name is compared, so every entry sharing the player's name is marked as the player.
    return minusculas_unicode(nome) == minusculas_unicode(nome_jogador);
}

// Completa com espaços à direita até `largura` caracteres; nunca corta.
std::string completar(std::string texto, std::size_t largura) {
    // Characters are counted, not bytes: "JOSÉ" takes 5 bytes in UTF-8 but counts as 4, so a width
    // of 12 adds 8 spaces.
    std::size_t n = contar_caracteres(texto);
    if (n < largura) texto.append(largura - n, ' ');
    return texto;
}

std::string nome_jogador_config() { return texto_de_valor(config.ler("player_name"), "Herói"); }

}  // namespace

std::vector<std::string> _listar_urls_rank_json() {
    return g_enderecos_teste.empty() ? enderecos_lista_ranking() : g_enderecos_teste;
}


ordered_json _extrair_lista_json(const std::string& texto) {
    const std::string limpo = aparar(texto);
    if (limpo.empty()) return ordered_json::array();
    ordered_json valor = ler_json(limpo, false);
    if (valor.is_array()) return valor;
    if (valor.is_object()) {
        // The first of these members that is an array wins even if empty: with an empty "ranking"
        // and a filled "dados", the result is empty.
        for (const char* nome : MEMBROS_LISTA) {
            auto it = valor.find(nome);
            if (it != valor.end() && it->is_array()) return *it;
        }
    }
    // A lista pode vir no meio de outro texto (aviso do servidor, HTML).
    auto ini = limpo.find('[');
    // Takes everything from the first '[' to the last ']', brackets included: 'Aviso
    // [{"pontos":5}] fim' leaves '[{"pontos":5}]'. An object whose list sits under some other
    // member name also reaches this point.
    auto fim = limpo.rfind(']');
    if (ini != std::string::npos && fim != std::string::npos && fim > ini) {
        ordered_json trecho = ler_json(std::string_view(limpo).substr(ini, fim - ini + 1), false);
        if (trecho.is_array()) return trecho;
    }
    return ordered_json::array();
}

ordered_json _baixar_ranking_servidor(const std::vector<std::string>& enderecos) {
    OpcoesHttp opcoes;
    opcoes.cabecalhos = {{"User-Agent", USER_AGENT_RANKING}, {"Cache-Control", "no-cache"}};
    opcoes.prazo_conexao_s = PRAZO_BAIXAR_LISTA_S;
    opcoes.prazo_leitura_s = PRAZO_BAIXAR_LISTA_S;
    for (const std::string& url : enderecos) {
        RespostaHttp r = http_get(url, opcoes);
        // ok only means that some response arrived, so an error page such as a 404 has to be
        // filtered out by its status.
        if (!r.ok || r.status != 200) continue;
        ordered_json lista = _extrair_lista_json(r.corpo);
        // An empty or unreadable list counts as a miss, and the next address gets its turn.
        if (!lista.empty()) return primeiras(lista, MAX_ENTRADAS);
    }
    return ordered_json::array();
}

ordered_json _baixar_ranking_servidor() { return _baixar_ranking_servidor(_listar_urls_rank_json()); }

ordered_json _carregar_lista(const fs::path& caminho) {
    // The lambda limits the lock to the file read; the entries are cut and copied after it is
    // released.
    Resultado<ordered_json> leitura = [&] {
        std::lock_guard<std::mutex> trava(TRAVA_ARQUIVOS_RANKING);
        return ranking::_carregar_lista_json(caminho);
    }();
    // A failed read looks the same as an empty list, which lets the caller move on to its next
    // source.
    if (!leitura) return ordered_json::array();
    return primeiras(*leitura, MAX_ENTRADAS);
}

ListaLocal _carregar_fontes_locais() {
    // The order is the priority. Lists are never merged, and the message always describes the file
    // that supplied the entries.
    const std::pair<fs::path, const char*> fontes[] = {
        {ARQUIVO_RANKING_LOCAL(), "Exibindo ranking local salvo no jogo."},
        {ARQUIVO_RANKING_LOCAL_RESERVA(), "Exibindo ranking local da pasta do jogo."},
        {ARQUIVO_CACHE(), "Exibindo pontuações pendentes de sincronização."},
        {ARQUIVO_CACHE_RESERVA(), "Exibindo pontuações pendentes da pasta do jogo."},
    };
    ListaLocal r;
    for (const auto& [caminho, mensagem] : fontes) {
        ordered_json lista = _carregar_lista(caminho);
        if (!lista.empty()) {
            r.lista = std::move(lista);
            r.mensagem = mensagem;
            break;
        }
    }
    return r;
}

std::string fala_posicao(const ordered_json& lista, int indice, const std::string& nome_jogador) {
    // indice counts from 0 and the spoken position from 1: index 1 with "Ana", 500 and 3 is
    // announced as position 2. An index outside the list gives an empty string.
    if (indice < 0 || static_cast<std::size_t>(indice) >= lista.size()) return "";
    const ordered_json& e = lista[static_cast<std::size_t>(indice)];
    const int pos = indice + 1;
    const std::string prefixo = pos == 1 ? "Líder da resistência: " : "Posição " + std::to_string(pos) + ". ";
    const std::string nome = texto_de_valor(membro(e, "nome"), "Desconhecido");
    const std::string pts = texto_de_valor(membro(e, "pontos"), "0");
    const std::string onda = texto_de_valor(membro(e, "onda"), "0");
    if (e_o_jogador(nome, nome_jogador))
        return prefixo + " Você está aqui: " + nome + ", com " + pts + " pontos na ronda " + onda + ".";
    return prefixo + " " + nome + ", " + pts + " pontos na ronda " + onda + ".";
}

std::string linha_entrada(const ordered_json& entrada, int indice, const std::string& nome_jogador) {
    const std::string nome = texto_de_valor(membro(entrada, "nome"), "???");
    // Padding comes last, so it measures the text after the cut and the change of case. The player
    // check below uses the full name, so the cut cannot affect it.
    const std::string mostrado = completar(maiusculas_unicode(utf8_prefixo(nome, LARGURA_NOME)), LARGURA_NOME);
    const std::string prefixo = e_o_jogador(nome, nome_jogador) ? ">> VOCÊ: " : std::to_string(indice + 1) + "º ";
    // Points are padded but never cut: "500" gains 3 spaces, while a 7-digit score stays whole and
    // widens the row.
    const std::string pts = completar(texto_de_valor(membro(entrada, "pontos"), "0"), LARGURA_PONTOS);
    const std::string onda = texto_de_valor(membro(entrada, "onda"), "0");
    return prefixo + mostrado + " PTS: " + pts + " RONDA: " + onda;
}

void desenhar(const Tela& tela, const Visor& visor) {
    limpar_tela(tela, PRETO);
    desenhar_texto_centrado(tela, "TOP 10 - REGISTROS DA FLÓRIDA", fonte("Arial", 32, true), COR_TITULO, 40);
    TTF_Font* mono = fonte("Consolas", 22);
    const std::string jogador = nome_jogador_config();
    // Rows start at height 110 and are 35 apart, so index 2 lands at 180.
    for (std::size_t i = 0; i < visor.lista.size() && i < MAX_ENTRADAS; ++i) {
        const int indice = static_cast<int>(i);
        desenhar_texto_centrado(tela, linha_entrada(visor.lista[i], indice, jogador), mono,
                                indice == visor.selecionado ? COR_SELECIONADA : COR_NORMAL, 110 + 35 * indice);
    }
    desenhar_texto_centrado(tela, "ESC ou ENTER para voltar", mono, COR_RODAPE, ALTURA_TELA - 40);
}

}  // namespace menu_ranking

// An empty vector leaves the normal addresses in use, since _listar_urls_rank_json tests for
// emptiness.
costura::EnderecosRanking::EnderecosRanking(std::vector<std::string> enderecos)
    : troca(menu_ranking::g_enderecos_teste, std::move(enderecos)) {}

using namespace menu_ranking;

namespace {
const TeclasMenu& teclas() {
    // Static because the menu keeps a pointer to this table. The help screen is built from the
    // same rows, so a key changed here changes in both places.
    static const TeclasMenu tabela{
        ajuda::RANKING,
        {
            menu_falado::setas("percorrem a lista"),
            {{{SDLK_RETURN}, {SDLK_ESCAPE}},
             "Enter ou Escape",
             "voltam ao menu principal",
             [](MenuAberto&, const TeclaApertada&) {
                 tocar_do_banco("confirmar");
                 return Resposta::sair;
             }},
            // Atendida pela espera do download (core/acolhedor.h).
            linha_so_na_ajuda<MenuAberto>("Escape, durante uma espera pela rede", "desiste da espera"),
            linha_f1<MenuAberto>(),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_ranking() { return ajuda_da_tabela(teclas()); }

void mostrar_ranking_interno(Tela& tela, Relogio& relogio) {
    falar("Acessando registros da resistência. Aguarde.");
    Visor visor;
    // Os endereços (com os sorteios) saem aqui, na thread principal; no modo
    // acolhedor o download roda à parte, e Escape segue com o que há no disco.
    const std::vector<std::string> enderecos = _listar_urls_rank_json();
    // The lambda holds its own copy of the addresses and touches no local of this function. A wait
    // that ends without a value becomes an empty array, which leads to the local files.
    visor.lista = aguardar_rede<ordered_json>(
                      &tela, &relogio, [enderecos] { return _baixar_ranking_servidor(enderecos); }, true)
                      .value_or(ordered_json::array());
    if (visor.lista.empty()) {
        ListaLocal local = _carregar_fontes_locais();
        visor.lista = std::move(local.lista);
        if (!local.mensagem.empty()) falar(local.mensagem);
    }
    if (visor.lista.empty()) {
        falar("Radar offline ou sem registros sincronizados no momento.");
        esperar_ms(1000);
        return;
    }
    MenuFalado menu;
    // As entradas só contam as linhas: a fala e o desenho vêm da lista.
    menu.entradas.assign(visor.lista.size(), "");
    // The empty case has already returned, so index 0 exists here.
    menu.saudacao = fala_posicao(visor.lista, 0, nome_jogador_config());
    menu.fala_inicial = "";
    // visor is captured by reference here and in the drawing callback, so it must outlive the menu
    // and its list must not change size meanwhile.
    menu.fala_da_entrada = [&visor](int i) { return fala_posicao(visor.lista, i, nome_jogador_config()); };
    menu.circular = false;
    menu.na_ponta = [](int delta) { falar(delta < 0 ? "Início da lista." : "Fim da lista."); };
    menu.desenhar = [&visor](const Tela& t, int selecionado) {
        // The selection is stored before drawing because desenhar reads it from visor to pick the
        // highlighted row.
        visor.selecionado = selecionado;
        desenhar(t, visor);
    };
    menu.teclas = &teclas();
    rodar_menu_falado(tela, relogio, menu);
}
