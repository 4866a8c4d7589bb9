/*
 * Runs the five-chapter story mode. iniciar_cronicas shows the chapter menu and passes an unlocked
 * choice to iniciar_missao_completa, which reads the briefing, starts the mission track, plays the
 * match and handles its result. Progress is one number, the config key "missao_atual":
 * verificar_bloqueio compares chapters with it, and winning the newest open chapter raises it.
 * Music is shared by all stages, so each stage stops what was playing and the chapter menu
 * restarts its own tune on return.
 */
#include "screens/missoes.h"

#include "core/acolhedor.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/menu_falado.h"
#include "core/som.h"
#include "dados/briefings.h"  // gerado de dados/briefings.txt
#include "ducks/gerenciador_patos.h"
#include "core/texto.h"
#include "match/jogo.h"
#include "core/ajuda_teclas.h"
#include "core/cores.h"
#include "screens/missoes_costura.h"
#include "screens/ui_utils.h"

#include <SDL.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace {
// Texto e gravação do briefing: dados/briefings.txt, a mesma fonte que o
// gerador de sons fala.
static_assert(TEXTOS_BRIEFING.size() == 5, "dados/briefings.txt tem um briefing por missão");
// Mission ids start at 1 and the table at 0, so id 1 reads element 0 and id 5 reads element 4.
std::string texto_do_briefing(int id) { return std::string(TEXTOS_BRIEFING.at(id - 1).texto); }
std::string gravacao_do_briefing(int id) { return std::string(TEXTOS_BRIEFING.at(id - 1).audio); }
}  // namespace

// Each key must equal the id inside its entry, and the ids must run from 1 without gaps: the menu
// is filled in key order and turns entry i back into mission i + 1.
const std::map<int, Missao> MISSOES = {
    {1, {1, "Tambri: Amostras de 2020", "Tambri", 5, "Amostra Química", "pantano", texto_do_briefing(1),
         gravacao_do_briefing(1), "amostras químicas"}},
    {2, {2, "Oduvar: Peças de Rádio", "Oduvar", 8, "Transmissor", "cidade", texto_do_briefing(2),
         gravacao_do_briefing(2), "transmissores"}},
    {3, {3, "Velmo: Vacinas Experimentais", "Velmo", 10, "Vacina", "hospital", texto_do_briefing(3),
         gravacao_do_briefing(3), "vacinas"}},
    {4, {4, "Sarvo: Defesa de Radar", "Sarvo", 12, "Módulo de Bip", "floresta", texto_do_briefing(4),
         gravacao_do_briefing(4), "módulos de bip"}},
    {5, {5, "Kaspel: O Confronto Final", "Kaspel", 1, "Coração do Unicórnio", "arena", texto_do_briefing(5),
         gravacao_do_briefing(5), "corações do Unicórnio"}},
};

namespace {
// Added to a menu entry to get the mission id: entry 0 is mission 1.
constexpr int PRIMEIRO = 1;
// The boss chapter, and the point where unlocking stops. It has to match the last key of MISSOES.
constexpr int ULTIMO = 5;
using cores::VERDE;
using cores::VERMELHO;
using namespace cores::missoes;
constexpr double VOLUME_BRIEFING = 0.2;  // fixo, sem volume_musica
// Used both when the mission track starts and when it fades out.
constexpr int FADE_TRILHA_MS = 2000;
const char* const MUSICA_CAPITULOS = "menu_missoes.mp3";

// Empty in normal play; when set, rodar_partida calls it instead of the real match.
costura::FuncaoPartidaMissao g_partida_teste;

// The highest open chapter, 1 for a new player. It is read from the configuration on every call,
// so a chapter unlocked by a win shows as open as soon as the menu is drawn again.
int missao_atual() { return static_cast<int>(config.ler_int("missao_atual", 1)); }

// A música do menu de capítulos; falhas são ignoradas.
void tocar_musica_capitulos() {
    try {
        tocar_musica(MUSICA_CAPITULOS);
    } catch (const std::exception&) {
    }
}

void desenhar_capitulos(const Tela& tela, int selecao) {
    limpar_tela(tela, FUNDO_MENU);
    desenhar_texto_centrado(tela, "CAPÍTULOS: CRÔNICAS DE 2026", fonte("Arial", 32, true), VERMELHO, 50);
    TTF_Font* f24 = fonte("Arial", 24);
    for (const auto& [i, m] : MISSOES) {
        bool liberado = verificar_bloqueio(i);
        std::string linha = "Missão " + std::to_string(i) + ": " + m.nome + (liberado ? "" : " [BLOQUEADO]");
        // Selection wins over the locked state: a selected locked chapter is green too, and only
        // its "[BLOQUEADO]" suffix tells it apart.
        Cor cor = i == selecao ? VERDE : (liberado ? BRANCO : CINZA_BLOQUEADO);
        // Rows are 60 pixels apart: mission 1 at 150, mission 5 at 390.
        desenhar_texto_centrado(tela, linha, f24, cor, 150 + (i - 1) * 60);
    }
}

void desenhar_briefing(const Tela& tela, const std::vector<std::string>& linhas, int atual) {
    limpar_tela(tela, FUNDO_BRIEFING);
    TTF_Font* f26 = fonte("Arial", 26);
    for (int i = 0; i < static_cast<int>(linhas.size()); ++i) {
        desenhar_texto(tela, linhas[static_cast<std::size_t>(i)], f26, i == atual ? VERDE : CINZA_LINHA, 50,
                       100 + i * 45);
    }
    desenhar_texto_centrado(tela, "ENTER: Iniciar | ESC: Voltar | SETAS: Ler", f26, BRANCO, ALTURA_TELA - 70);
}

ResultadoPartida rodar_partida(Tela& tela, Relogio& relogio, Partida& partida, const ParamsMissao& params) {
    // The substitute gets the mission parameters but not the Partida, which stays untouched.
    if (g_partida_teste) return g_partida_teste(tela, relogio, params);
    return jogar(tela, relogio, partida, params);
}
}  // namespace

// With "missao_atual" at 3, missions 1 to 3 are open and 4 and 5 are locked. Finished chapters
// stay open for replay. The id is not checked against MISSOES here.
bool verificar_bloqueio(int id_missao) { return missao_atual() >= id_missao; }

std::string fala_da_selecao(int id_sel) {
    auto it = MISSOES.find(id_sel);
    // The lookup comes first because the name is read through the iterator. An unknown id gets the
    // same "Bloqueada" sentence as a locked one, and a locked chapter's name is not spoken.
    if (it != MISSOES.end() && verificar_bloqueio(id_sel))
        return "Missão " + std::to_string(id_sel) + ": " + it->second.nome + ". Disponível.";
    return "Missão " + std::to_string(id_sel) + ". Bloqueada.";
}

namespace {
// Os capítulos são as entradas 0 a 4 do menu; o id é a entrada + 1.
const TeclasMenu& teclas_capitulos() {
    // Static because the menu keeps a pointer to the table while it runs.
    static const TeclasMenu tabela{ajuda::CAPITULOS,
                                   {
                                       menu_falado::setas("escolhem o capítulo"),
                                       menu_falado::enter("abre o briefing do capítulo"),
                                       menu_falado::escape("volta ao menu principal"),
                                       linha_f1<MenuAberto>(),
                                   }};
    return tabela;
}

// As linhas do briefing são as entradas do menu.
const TeclasMenu& teclas_briefing() {
    static const TeclasMenu tabela{
        ajuda::BRIEFING,
        {
            menu_falado::setas("leem a linha anterior e a seguinte"),
            {{{SDLK_SPACE}},
             "Espaço",
             "repete a linha",
             [](MenuAberto& m, const TeclaApertada&) {
                 const auto atual = static_cast<std::size_t>(m.selecionado);
                 // A briefing without lines leaves the menu with no entries, so the index is
                 // checked before the line is read.
                 if (atual < m.menu.entradas.size()) falar(m.menu.entradas[atual]);
                 return Resposta::continuar;
             }},
            // Enter começa mesmo sem linhas, e sem o som de confirmar.
            {{{SDLK_RETURN}},
             "Enter",
             "começa a missão",
             [](MenuAberto& m, const TeclaApertada&) { return m.menu.ao_confirmar(m.tela, m.relogio, m.selecionado); }},
            menu_falado::escape("volta aos capítulos"),
            linha_f1<MenuAberto>(),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_capitulos() { return ajuda_da_tabela(teclas_capitulos()); }
AjudaTela ajuda_briefing() { return ajuda_da_tabela(teclas_briefing()); }

void iniciar_cronicas(Tela& tela, Relogio& relogio, Partida& partida) {
    tocar_musica_capitulos();
    MenuFalado menu;
    for (const auto& [id, m] : MISSOES) menu.entradas.push_back(m.nome);
    menu.saudacao = "Crônicas do Apocalipse. Use as setas para navegar pelos capítulos.";
    menu.fala_inicial = "";
    menu.fala_da_entrada = [](int i) { return fala_da_selecao(i + PRIMEIRO); };
    // Nas pontas a seleção fica, e a seta diz o capítulo de novo.
    menu.circular = false;
    menu.desenhar = [](const Tela& t, int i) { desenhar_capitulos(t, i + PRIMEIRO); };
    // The callback picks the sound itself: "confirmar" for an open chapter, "vazio" for a locked
    // one.
    menu.som_ao_confirmar = false;
    menu.ao_confirmar = [&partida](Tela& t, Relogio& r, int i) {
        const int selecao = i + PRIMEIRO;
        if (verificar_bloqueio(selecao)) {
            tocar_do_banco("confirmar");
            // The result is not used: cancelling, losing and winning all come back to this menu.
            iniciar_missao_completa(t, r, partida, selecao);
            // Modo acolhedor: o fim da missão é ouvido antes da volta.
            aguardar_resultado(t, r);
            // Needed even after a cancelled briefing, because executar_briefing stops the menu
            // music as its first step.
            tocar_musica_capitulos();
            falar("De volta ao menu de capítulos.");
        } else {
            tocar_do_banco("vazio");
            falar("O capítulo " + std::to_string(selecao) + " ainda está bloqueado. Conclua a missão anterior.");
        }
        return Resposta::continuar;
    };
    menu.ao_escape = [] {
        // O resto dos eventos deste lote ainda é tratado.
        parar_musica();
        return Resposta::sair_no_fim_do_lote;
    };
    menu.teclas = &teclas_capitulos();
    rodar_menu_falado(tela, relogio, menu);
}

// Cuts the text at every full stop, drops the stops and skips blank pieces. "A. B." gives "A" and
// "B"; the empty piece after the last stop is discarded. Empty text gives an empty list.
std::vector<std::string> linhas_briefing(const std::string& texto) {
    std::vector<std::string> linhas;
    std::size_t ini = 0;
    while (ini <= texto.size()) {
        std::size_t fim = texto.find('.', ini);
        // Text after the last full stop still counts as a line. Setting the end to the text size
        // also ends the loop, since the next start is then past it.
        if (fim == std::string::npos) fim = texto.size();
        std::string linha = aparar(texto.substr(ini, fim - ini));
        if (!linha.empty()) linhas.push_back(std::move(linha));
        ini = fim + 1;
    }
    return linhas;
}

EscolhaBriefing executar_briefing(Tela& tela, Relogio& relogio, const Missao& missao) {
    parar_musica();
    std::vector<std::string> linhas = linhas_briefing(missao.texto);
    falar("Briefing da Missão " + std::to_string(missao.id) + ": " + missao.nome +
          ". Use as setas para ler a história.");
    tocar_do_banco("confirmar");

    fs::path gravacao = PASTA_SONS_JOGO() / missao.audio_briefing;
    std::error_code ec;
    if (MIXER_DISPONIVEL && fs::exists(gravacao, ec)) {
        // Uma vez só, no volume fixo.
        std::string erro = tocar_musica_caminho(gravacao, VOLUME_BRIEFING, 1, 0);
        // A recording that fails to play is only logged; the briefing goes on with the spoken
        // lines.
        if (!erro.empty()) console("Erro ao carregar briefing: " + erro);
    }

    if (!linhas.empty()) {
        // Leaves half a second between the opening sentence and the first line.
        esperar_ms(500);
        falar(linhas.front());
    }

    // Stays false unless Enter is pressed, so any other way out counts as cancelling. Escape or
    // closing the window after Enter sets it back to false.
    bool iniciar = false;
    MenuFalado menu;
    menu.entradas = linhas;
    // A abertura já foi dita acima.
    menu.fala_inicial = "";
    menu.circular = false;
    menu.na_ponta = [](int delta) {
        // Only the bottom end speaks; pushing past the first line says nothing here.
        if (delta > 0) falar("Fim do relatório. Pressione Enter para começar.");
    };
    menu.desenhar = [&linhas](const Tela& t, int atual) { desenhar_briefing(t, linhas, atual); };
    menu.som_ao_confirmar = false;
    menu.ao_confirmar = [&](Tela&, Relogio&, int) {
        // Termina depois do resto do lote; um Escape nele ainda cancela.
        parar_musica();
        // Modo acolhedor: a meta da missão espera atrás da confirmação.
        falar_resultado("Operação confirmada. Iniciando " + missao.nome + ".");
        iniciar = true;
        return Resposta::sair_no_fim_do_lote;
    };
    menu.ao_escape = [&] {
        parar_musica();
        iniciar = false;
        return Resposta::sair;
    };
    menu.ao_fechar = [&] { iniciar = false; };
    menu.teclas = &teclas_briefing();
    rodar_menu_falado(tela, relogio, menu);
    return iniciar ? EscolhaBriefing::iniciar : EscolhaBriefing::cancelar;
}

std::string meta_falada(const Missao& missao) {
    if (missao.id == ULTIMO)
        return "Objetivo: derrote o Unicórnio Corrompido e pegue o " + missao.item + " com a tecla G.";
    // Mission 1 gives "Objetivo: colete 5 amostras químicas com a tecla G."
    return "Objetivo: colete " + std::to_string(missao.objetivo) + " " + missao.itens + " com a tecla G.";
}

// Only a goal of exactly one takes the singular, which in MISSOES is mission 5.
std::string itens_falados(const Missao& missao) { return missao.objetivo == 1 ? missao.item : missao.itens; }

ParamsMissao params_missao(const Missao& missao) {
    // Boss, boss health and healing are switched on together, for the last mission only; the
    // others get a boss health of 0.
    const bool chefe = missao.id == ULTIMO;
    ParamsMissao p;
    p.objetivo_coleta = missao.objetivo;
    p.nome_item = missao.item;
    p.tipo_mapa = missao.mapa;
    p.chefe = chefe;
    p.vida_chefe = chefe ? VIDA_CHEFE_PADRAO : 0;
    p.cura_ativa = chefe;
    p.meta_falada = meta_falada(missao);
    p.itens_falados = itens_falados(missao);
    return p;
}

// Returns nullopt when no match was played, for an unknown id or a cancelled briefing, and
// otherwise victory or defeat.
std::optional<ResultadoMissao> iniciar_missao_completa(Tela& tela, Relogio& relogio, Partida& partida, int id_missao) {
    auto it = MISSOES.find(id_missao);
    if (it == MISSOES.end()) return std::nullopt;
    const Missao& missao = it->second;
    if (executar_briefing(tela, relogio, missao) == EscolhaBriefing::cancelar) return std::nullopt;

    // Must come after the briefing, which stops the music when the player confirms and would
    // silence a track started earlier.
    iniciar_trilha_missao(id_missao);
    const ResultadoPartida resultado = rodar_partida(tela, relogio, partida, params_missao(missao));
    parar_trilha_missao();

    // Every result other than victory counts as defeat and leaves the progress unchanged.
    if (resultado != ResultadoPartida::vitoria) return ResultadoMissao::derrota;
    // No modo acolhedor, as duas falas são ouvidas uma depois da outra.
    falar_resultado("Missão concluída! " + missao.item + " recuperado.");
    // Só o capítulo mais alto liberado abre o próximo.
    if (id_missao == missao_atual() && id_missao < ULTIMO) {
        // Winning mission 3 with "missao_atual" at 3 stores 4. Replaying mission 2 then changes
        // nothing, and winning mission 5 never stores 6. It is saved at once, so the unlock does
        // not depend on how the game is closed later.
        config.definir("missao_atual", id_missao + 1);
        salvar();
        falar_resultado("Excelente caçador! Missão " + std::to_string(id_missao + 1) + " desbloqueada.");
    }
    esperar_ms(2000);
    return ResultadoMissao::vitoria;
}

void iniciar_trilha_missao(int id_missao) {
    // Music is optional: with no mixer, a missing file or a playback error, this returns and the
    // mission starts without a track.
    if (!MIXER_DISPONIVEL) return;
    const std::string nome_arquivo = "missao" + std::to_string(id_missao) + ".mp3";
    const fs::path caminho_trilha = PASTA_SONS_JOGO() / nome_arquivo;
    std::error_code ec;
    if (!fs::exists(caminho_trilha, ec)) {
        console("Aviso: Trilha " + nome_arquivo + " não encontrada em " + caminho_trilha.string());
        return;
    }
    // The track plays at 30% of the player's music volume, so a setting of 0.5 gives 0.15.
    std::string erro =
        tocar_musica_caminho(caminho_trilha, config.ler_numero("volume_musica", 0.5) * 0.3, -1, FADE_TRILHA_MS);
    if (!erro.empty()) {
        console("Erro ao carregar trilha da missão: " + erro);
        return;
    }
    console("Trilha da Missão " + std::to_string(id_missao) + " iniciada: " + nome_arquivo);
}

void parar_trilha_missao() { fade_out_musica(FADE_TRILHA_MS); }

// While the substitute is in place, a mission still goes through its real briefing, track and
// unlocking steps; only the match is replaced.
costura::PartidaMissao::PartidaMissao(FuncaoPartidaMissao substituta) : troca(g_partida_teste, std::move(substituta)) {}
