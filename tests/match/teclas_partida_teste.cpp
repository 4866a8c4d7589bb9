// As tabelas de teclas da partida e da cabana: cada tecla listada faz o que a
// linha dela diz (a fala, o som, a saída, o estado mudado). As outras telas
// estão em tests/screens/teclas_telas_teste.cpp.

#include "match/ambiente_partida.h"

#include "core/config.h"
#include "core/geometria.h"
#include "ducks/gerenciador_patos.h"
#include "match/jogo.h"
#include "player/player.h"
#include "screens/teclas_telas.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <algorithm>
#include <set>

using namespace teste_partida;

namespace {

using Quadro = std::vector<SDL_Event>;

// O que a tecla tem de fazer; cada parte preenchida é conferida contra uma
// rodada igual sem a tecla, para que o efeito seja dela e não da abertura.
struct Efeito {
    // A function and not a text, because some lines depend on the state after the run, such as the
    // status or the position; it is called once both runs are over.
    std::function<std::string()> fala = {};  // dita uma vez a mais que sem a tecla
    std::string som = {};                    // tocado uma vez a mais que sem a tecla
    bool sai = false;                   // a tela sai com a tecla
    std::function<std::string()> estado = {};  // muda com a tecla para `esperado`
    // When left empty, a change of state is enough.
    std::string esperado = {};
};

struct Caso {
    const char* tela;
    const char* linha;  // o nome da tecla na tabela da tela
    // Ignored for the cabin, which opens without a match to set up.
    std::function<void()> preparar;  // antes da tecla, nas duas rodadas
    Quadro preparo;                  // teclas antes da tecla, nas duas rodadas
    Quadro teclas;
    // Applies to the tested keys alone; the keys of preparo go in without modifiers.
    SDL_Keymod mod;
    Efeito efeito;
    bool acolhedor = false;
};

std::function<std::string()> diz(std::string t) {
    return [t] { return t; };
}

// What one run leaves behind, copied out because the next run clears the fixture's records.
struct Rodada {
    std::vector<std::string> falas;
    int sons = 0;
    // Batches still queued when the screen returned. A screen that leaves early uses fewer, so
    // this number tells whether the key closed it.
    std::size_t lotes_sobrando = 0;
    std::string estado;
};

class TeclasDaPartida : public AmbientePartida {
protected:
    // Plays one case from a clean state, with or without its key. Both runs queue the same number
    // of batches, so any difference between the results comes from the key.
    Rodada rodar(const Caso& c, bool com_tecla) {
        // The order matters: the defaults and the case's mode go into the settings before
        // criar_jogador builds the player from them.
        restaurar_padroes();
        config.definir("modo_acolhedor", c.acolhedor);
        jogador = criar_jogador();
        gerenciador = GerenciadorPatos{};
        registro.clear();
        envios.clear();
        som.eventos.clear();
        lotes.clear();
        // Compared as std::string because tela is a plain pointer, and == between pointers would
        // compare addresses instead of text.
        const bool cabana = std::string(c.tela) == ajuda::CABANA;
        auto preparar = [this, &c] {
            if (std::string(c.tela) == ajuda::CABANA) return;
            limpar_arredores(partida);
            // Só os patos do caso, sem reforços nesta ronda.
            gerenciador.lista.clear();
            gerenciador.meta_ronda = 0;
            if (c.preparar) c.preparar();
        };
        lote(c.preparo, KMOD_NONE, preparar);
        // The run without the key still gets an empty batch here, which keeps the two runs in
        // step.
        lote(com_tecla ? c.teclas : Quadro{}, com_tecla ? c.mod : KMOD_NONE);
        // Duas vezes: a cabana aberta de dentro da partida fecha antes dela.
        lote({fechar()});
        // When the key leaves the match, both closing batches remain, 2. Without the key the first
        // one is used to close it and 1 remains, so the count is higher with the key.
        lote({fechar()});
        if (cabana) {
            SDL_PumpEvents();
            // The cabin is opened directly, so events still waiting from an earlier run are thrown
            // away before it can read them.
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            abrir_menu(tela, jogador);
        } else {
            rodar_partida();
        }
        Rodada r{falas(), c.efeito.som.empty() ? 0 : vezes_tocado(c.efeito.som), lotes.size(), ""};
        // Read at once, while the player and the settings still hold the result of this run.
        if (c.efeito.estado) r.estado = c.efeito.estado();
        return r;
    }
};

int contar(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The expected text comes from the same table of keys as the screen's help. The final true turns
// on modo_acolhedor for the run.
Caso caso_f1(const char* tela) {
    return {tela, "F1", {}, {}, {tecla(SDLK_F1)}, KMOD_NONE, {.fala = [tela] { return texto_ajuda(tela); }}, true};
}

TEST_F(TeclasDaPartida, CadaTeclaListadaFazOQueALinhaDiz) {
    // The cabin starts at X 10, Y 18 and the display is at 10 10, so eight steps up get there: 18
    // - 8 = 10.
    const Quadro ate_a_vitrine(8, tecla(SDLK_UP));
    Quadro vitrine_aberta = ate_a_vitrine;
    vitrine_aberta.push_back(tecla(SDLK_e));
    const std::vector<Caso> casos = {
        {ajuda::PARTIDA, "Setas ou W, A, S, D", {}, {}, {tecla(SDLK_d)}, KMOD_NONE,
         {.estado = [this] { return std::to_string(jogador.x); }, .esperado = "51"}},
        {ajuda::PARTIDA, "Espaço ou Control esquerdo", {}, {}, {tecla(SDLK_SPACE)}, KMOD_NONE,
         {.estado = [this] { return std::to_string(jogador.municao); }, .esperado = "5"}},
        {ajuda::PARTIDA, "N", [this] { gerenciador.lista = {pato_em("normal", jogador.x + 3, jogador.y)}; }, {},
         {tecla(SDLK_n)}, KMOD_NONE, {.fala = diz("Alvo a 3 metros, direita")}},
        {ajuda::PARTIDA, "G",
         [this] {
             // Life starts at 1 so that the kit has something to restore; the line spoken must
             // then say 2.
             celula(partida.mapa, jogador.x, jogador.y)->item = ITEM_KIT_MEDICO;
             jogador.vida = 1;
         },
         {}, {tecla(SDLK_g)}, KMOD_NONE, {.fala = diz("Vida restaurada para 2")}},
        {ajuda::PARTIDA, "H", [this] { config.definir("apito", 1); }, {}, {tecla(SDLK_h)}, KMOD_NONE,
         {.estado = [this] { return std::to_string(config.ler_int("apito", -1)); }, .esperado = "0"}},
        {ajuda::PARTIDA, "Shift mais Enter",
         [this] {
             jogador.x = 50;
             jogador.y = 4;
         },
         {}, {tecla(SDLK_RETURN)}, KMOD_LSHIFT,
         {.fala = diz("Mercadinho do Kaspel. Use as setas para andar. NPCs nos cantos, Kaspel em 7 7 e Vitrine em 10 "
                      "10. Shift+Enter para sair.")}},
        {ajuda::PARTIDA, "Tab ou F2", {}, {}, {tecla(SDLK_TAB)}, KMOD_NONE, {.fala = [this] { return jogador.texto_status(); }}},
        {ajuda::PARTIDA, "C", {}, {}, {tecla(SDLK_c)}, KMOD_NONE,
         {.fala = [this] {
             return "Posição " + std::to_string(jogador.x) + ", " + std::to_string(jogador.y) + ", terreno " +
                    jogo::_terreno_do_jogador(partida);
         }}},
        {ajuda::PARTIDA, "Control mais T", {}, {}, {tecla(SDLK_t)}, KMOD_LCTRL, {.fala = diz("Tempo parado")}},
        {ajuda::PARTIDA, "Barra", {}, {}, {tecla(SDLK_SLASH)}, KMOD_NONE,
         {.fala = diz("envio:0,1")}},
        {ajuda::PARTIDA, "Escape", {}, {}, {tecla(SDLK_ESCAPE)}, KMOD_NONE, {.sai = true}},
        caso_f1(ajuda::PARTIDA),

        {ajuda::CABANA, "Setas ou W, A, S, D", {}, {}, {tecla(SDLK_w)}, KMOD_NONE, {.som = "unstableplankstep1.ogg"}},
        {ajuda::CABANA, "E", {}, ate_a_vitrine, {tecla(SDLK_e)}, KMOD_NONE,
         {.fala = diz("Vitrine aberta. Use cima e baixo para escolher. Munição de Elite: 200 pontos. Aperte E para "
                      "confirmar.")}},
        {ajuda::CABANA, "Setas para cima e para baixo, na vitrine", {}, vitrine_aberta, {tecla(SDLK_DOWN)},
         KMOD_NONE, {.fala = diz("Kit Médico Pandemia 2020: 400 pontos.")}},
        {ajuda::CABANA, "Escape, na vitrine", {}, vitrine_aberta, {tecla(SDLK_ESCAPE)}, KMOD_NONE,
         {.fala = diz("Fechando vitrine.")}},
        {ajuda::CABANA, "C", {}, {}, {tecla(SDLK_c)}, KMOD_NONE,
         {.fala = [this] { return "X 10, Y 18. " + std::to_string(jogador.pontos) + " pontos."; }}},
        {ajuda::CABANA, "Shift mais Enter", {}, {}, {tecla(SDLK_RETURN)}, KMOD_RSHIFT, {.sai = true}},
        caso_f1(ajuda::CABANA),
    };

    // The rows tried for each screen, filled in the loop and compared with the full tables at the
    // end.
    std::map<std::string, std::set<std::string>> cobertas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tela) + " / " + c.linha);
        const std::vector<TeclaAjuda>& linhas = teclas_da_tela(c.tela);
        // Catches a row renamed or removed from the table while its case stayed here.
        EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const TeclaAjuda& l) { return l.tecla == c.linha; }))
            << "a linha saiu da tabela da tela";
        cobertas[c.tela].insert(c.linha);

        const Rodada sem = rodar(c, false);
        // This run has to come second: the expected lines computed below read the state it leaves.
        const Rodada com = rodar(c, true);
        const Efeito& e = c.efeito;
        if (e.fala) {
            const std::string esperada = e.fala();
            // Compares counts instead of presence, since a line may also be spoken without the
            // key.
            EXPECT_GT(contar(com.falas, esperada), contar(sem.falas, esperada)) << "não falou: " << esperada;
        }
        if (!e.som.empty()) {
            EXPECT_GT(com.sons, sem.sons) << "não tocou: " << e.som;
        }
        if (e.sai) {
            EXPECT_GT(com.lotes_sobrando, sem.lotes_sobrando) << "a tela não saiu com a tecla";
        }
        if (e.estado) {
            // Needed besides the exact value: if the run without the key already ended in the
            // expected state, equality alone would prove nothing.
            EXPECT_NE(com.estado, sem.estado) << "a tecla não mudou o estado";
            if (!e.esperado.empty()) {
                EXPECT_EQ(com.estado, e.esperado);
            }
        }
    }
    // Toda linha das duas tabelas tem o seu caso.
    ASSERT_EQ(cobertas.size(), 2u);
    for (const auto& [tela, nomes] : cobertas) {
        for (const TeclaAjuda& l : teclas_da_tela(tela))
            EXPECT_EQ(nomes.count(l.tecla), 1u) << tela << ": a linha \"" << l.tecla << "\" não tem caso";
    }
}

}  // namespace
