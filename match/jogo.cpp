#include "match/jogo.h"

#include "core/aleatorio.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/laco_tela.h"
#include "core/geometria.h"
#include "core/som.h"
#include "core/teclas_tela.h"
#include "ducks/gerenciador_patos.h"
#include "match/eventos_jogo.h"
#include "match/partida.h"
#include "player/player.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr double TEMPO_INICIAL = 120.0;
constexpr double BONUS_ONDA_LIMPA = 25.0;
constexpr double INTERVALO_RADAR = 2.0;
// Modo acolhedor: o aviso de pato perto sai a pelo menos estas casas, e antes
// quando o pato é rápido (casas_do_aviso); ele só volta a valer para o mesmo
// pato depois que ele se afastou RECUO_REARME casas além do ponto do aviso.
constexpr int CASAS_AVISO_MINIMO = 2;
constexpr int RECUO_REARME = 2;
// O aviso mais longo que pode sair, e uma folga entre o fim dele e o golpe.
const char* const AVISO_MAIS_LONGO = "Pato perto, à esquerda, abaixo";
constexpr uint32_t FOLGA_AVISO_MS = 300;
constexpr int FPS_PARTIDA = 60;
constexpr int CHEFE_X = 50;  // a célula da cabana
constexpr int CHEFE_Y = 2;
const char* const MUSICA_PARTIDA = "trilhalagoa.ogg";

Som g_parede;

std::string terreno_do_jogador(const Partida& partida) {
    const Celula* c = celula(partida.mapa, partida.jogador.x, partida.jogador.y);
    return c ? c->tipo : "grama";
}

// N: o chefe enquanto vive (numa missão do chefe), senão o pato mais próximo.
void relatar_alvo(const Partida& partida, const EstadoPartida& p) {
    const Jogador& jogador = partida.jogador;
    const auto& lista = partida.patos.lista;
    const Pato* alvo = nullptr;
    double menor = 0;
    auto considerar = [&](bool so_chefe) {
        for (const Pato& pato : lista) {
            if (so_chefe && !pato.e_chefe) continue;
            double d = distancia(pato.x, pato.y, jogador.x, jogador.y);
            if (!alvo || d < menor) {
                alvo = &pato;
                menor = d;
            }
        }
    };
    if (p.e_chefe) considerar(true);
    if (!alvo) considerar(false);
    if (!alvo) return;

    const int dx = alvo->x - jogador.x;
    const int dy = alvo->y - jogador.y;
    const std::string nome = alvo->e_chefe ? "Unicórnio" : "Alvo";
    if (modo_acolhedor()) {
        falar(nome + ": " + direcao_por_eixo(dx, dy, true) +
              (ao_alcance_do_tiro(*alvo, jogador.x, jogador.y) ? ", ao alcance." : "."));
        return;
    }
    falar(nome + " a " + std::to_string(static_cast<int>(menor)) + " metros, " + direcao_falada(dx, dy));
}

// Modo acolhedor: o status de uma missão diz também a coleta ("2 de 5 amostras químicas.").
void falar_status_partida(const Jogador& jogador, const EstadoPartida& p) {
    if (!p.e_missao || !modo_acolhedor()) {
        jogador.falar_status();
        return;
    }
    falar(jogador.texto_status() + " " + std::to_string(p.coletados) + " de " + std::to_string(p.objetivo_coleta) +
          " " + p.itens_falados + ".");
}

// Passos que o pato ainda dá até a casa do jogador: ele anda na diagonal.
int passos_ate(const Pato& pato, int x, int y) { return std::max(std::abs(pato.x - x), std::abs(pato.y - y)); }

// Modo acolhedor: avisa um pato em caça que chega a casas_do_aviso ou menos,
// um aviso por aproximação. Enquanto um aviso (ou um resultado) é dito, o
// seguinte espera o próximo quadro em vez de se empilhar na fila.
void avisar_patos_perto(Partida& partida) {
    const Jogador& jogador = partida.jogador;
    for (Pato& pato : partida.patos.lista) {
        const int limite = jogo::_casas_do_aviso(pato.velocidade);
        const int passos = passos_ate(pato, jogador.x, jogador.y);
        if (!pato.vivo || !em_caca(pato) || passos > limite + RECUO_REARME) {
            pato.perto_anunciado = false;
            continue;
        }
        if (pato.perto_anunciado || passos > limite || fala_protegida_no_ar()) continue;
        falar_aviso("Pato perto, " + direcao_por_eixo(pato.x - jogador.x, pato.y - jogador.y, false));
        pato.perto_anunciado = true;
    }
}

// ---- As teclas da partida: a tabela que o tratador despacha e a ajuda mostra ----

// A partida aberta, como as teclas a veem.
struct PartidaAberta {
    Partida& partida;
    EstadoPartida& p;
    Tela& tela;
    std::optional<ResultadoPartida> resultado;
};
using Linha = LinhaTecla<PartidaAberta>;

const std::vector<Atalho> TECLAS_ANDAR = {{SDLK_LEFT}, {SDLK_a}, {SDLK_RIGHT}, {SDLK_d},
                                   {SDLK_UP},   {SDLK_w}, {SDLK_DOWN},  {SDLK_s}};

Resposta andar(PartidaAberta& a, const TeclaApertada& t) {
    if (std::optional<Passo> passo = passo_da_tecla(t.tecla)) {
        if (!a.partida.jogador.mover(passo->dx, passo->dy, a.partida.mapa)) tocar(g_parede);
    }
    return Resposta::continuar;
}

Resposta atirar(PartidaAberta& a, const TeclaApertada&) {
    a.partida.jogador.atirar(a.partida.patos, a.partida.mapa, a.partida.relogio.agora_ms());
    return Resposta::continuar;
}

Resposta localizar(PartidaAberta& a, const TeclaApertada&) {
    relatar_alvo(a.partida, a.p);
    return Resposta::continuar;
}

// Devolve vitoria quando a coleta cumpre a meta da missão.
Resposta pegar(PartidaAberta& a, const TeclaApertada&) {
    EstadoPartida& p = a.p;
    Jogador& jogador = a.partida.jogador;
    std::optional<std::string> item = jogador.pegar_item(a.partida.patos, a.partida.mapa);
    if (item && tipo_item(*item) == TipoItem::kit_medico) {
        jogador.vida = std::min(jogador.vida + 1, jogador.vida_max);
        falar("Vida restaurada para " + std::to_string(jogador.vida));
    } else if (p.e_missao) {
        bool teve_item = item && !p.nome_item.empty() && *item == p.nome_item;
        auto [coletados, completo] =
            processar_coleta_missao(true, teve_item, p.coletados, p.objetivo_coleta, p.nome_item);
        p.coletados = coletados;
        if (completo) {
            a.resultado = ResultadoPartida::vitoria;
            return Resposta::sair;
        }
    }
    return Resposta::continuar;
}

Resposta apitar(PartidaAberta& a, const TeclaApertada&) {
    a.partida.jogador.usar_apito(a.partida.patos);
    return Resposta::continuar;
}

Resposta entrar_na_cabana(PartidaAberta& a, const TeclaApertada&) {
    if (a.p.e_chefe) {
        falar("Kaspel trancou a loja! O Unicórnio está perto!");
    } else if (a.partida.jogador.interagir(a.partida.mapa) == Interacao::loja) {
        parar_musica();
        abrir_menu(a.tela, a.partida.jogador);
        tocar_musica_sem_falha(MUSICA_PARTIDA);
    }
    return Resposta::continuar;
}

Resposta status(PartidaAberta& a, const TeclaApertada&) {
    falar_status_partida(a.partida.jogador, a.p);
    return Resposta::continuar;
}

Resposta posicao(PartidaAberta& a, const TeclaApertada&) {
    const Jogador& jogador = a.partida.jogador;
    falar("Posição " + std::to_string(jogador.x) + ", " + std::to_string(jogador.y) + ", terreno " +
          terreno_do_jogador(a.partida));
    return Resposta::continuar;
}

Resposta relogio(PartidaAberta& a, const TeclaApertada&) {
    a.p.tempo_ativo = !a.p.tempo_ativo;
    falar(a.p.tempo_ativo ? "Tempo correndo" : "Tempo parado");
    return Resposta::continuar;
}

Resposta enviar(PartidaAberta& a, const TeclaApertada&) {
    gerenciar_fim_jogo(a.partida.jogador.pontos, a.p.onda, MotivoFim::manual);
    return Resposta::continuar;
}

// Escape deixa o quadro terminar: a partida acaba no teste seguinte.
Resposta encerrar(PartidaAberta& a, const TeclaApertada&) {
    a.p.executando = false;
    return Resposta::continuar;
}

const TabelaTeclas<PartidaAberta>& teclas_partida() {
    static const TabelaTeclas<PartidaAberta> tabela{
        ajuda::PARTIDA,
        {
            Linha{TECLAS_ANDAR, "Setas ou W, A, S, D", "andam", andar},
            Linha{{{SDLK_SPACE}, {SDLK_LCTRL}}, "Espaço ou Control esquerdo", "atira", atirar},
            Linha{{{SDLK_n}}, "N", "localiza o alvo mais próximo, com as casas de cada eixo", localizar},
            Linha{{{SDLK_g}}, "G", "pega um item ou um ovo por perto", pegar},
            Linha{{{SDLK_h}}, "H", "usa um apito", apitar},
            Linha{{{SDLK_RETURN, KMOD_SHIFT}},
                  "Shift mais Enter",
                  "fala com um personagem ou entra na cabana",
                  entrar_na_cabana},
            Linha{{{SDLK_TAB}, {SDLK_F2}}, "Tab ou F2", "fala o status", status},
            Linha{{{SDLK_c}}, "C", "fala a posição e o terreno", posicao},
            Linha{{{SDLK_t, KMOD_CTRL}}, "Control mais T", "para ou solta o relógio", relogio},
            Linha{{{SDLK_SLASH}, {SDLK_KP_DIVIDE}}, "Barra", "envia a pontuação ao ranking", enviar},
            Linha{{{SDLK_ESCAPE}}, "Escape", "encerra a partida", encerrar},
            linha_f1<PartidaAberta>(),
        }};
    return tabela;
}

// Devolve vitoria quando a coleta cumpre a meta da missão. Os modificadores são
// os do momento do tratamento (SDL_GetModState).
std::optional<ResultadoPartida> tratar_tecla(Partida& partida, EstadoPartida& p, SDL_Keycode tecla, Tela& tela) {
    PartidaAberta aberta{partida, p, tela, std::nullopt};
    despachar_tecla(teclas_partida(), aberta, tecla, static_cast<Uint16>(SDL_GetModState()));
    return aberta.resultado;
}

void falar_pensamento(const GerenciadorPatos& gerenciador, EstadoPartida& p) {
    // O limite é sorteado de novo a cada quadro, com ou sem patos.
    double limite = real_uniforme(6.0, 10.0);
    if (p.timer_pensamento <= limite || gerenciador.lista.empty()) return;
    const Pato& pato = escolha_uniforme(gerenciador.lista);
    std::string frase = "Quack!";
    if (pato.pensamentos) {
        auto it = pato.pensamentos->find(pato.tipo);
        if (it != pato.pensamentos->end()) {
            const auto& frases = it->second;
            frase = frases[static_cast<std::size_t>(uniforme(0, static_cast<int>(frases.size()) - 1))];
        }
    }
    falar_secundaria("Pato " + pato.tipo + ": " + frase);
    p.timer_pensamento = 0.0;
}

// Sobrevivência: progresso falado, reforços e a troca de ronda.
void avancar_rondas(Partida& partida, EstadoPartida& p, const std::vector<EventoPato>& eventos) {
    const Jogador& jogador = partida.jogador;
    GerenciadorPatos& gerenciador = partida.patos;
    bool houve_abate = std::find(eventos.begin(), eventos.end(), EventoPato::pato_morto) != eventos.end();
    if (houve_abate) {
        int progresso = gerenciador.total_derrotados;
        if (progresso != p.ultimo_progresso_falado) {
            falar("Ronda " + std::to_string(p.onda) + ". " + std::to_string(progresso) + " de " +
                  std::to_string(p.meta_atual) + " patos eliminados.");
            p.ultimo_progresso_falado = progresso;
        }
    }

    if (gerenciador.total_derrotados < p.meta_atual) gerenciador.reforcar_onda(p.onda, jogador.x, jogador.y);

    if (gerenciador.total_derrotados >= p.meta_atual && gerenciador.lista.empty()) {
        gerenciar_fim_jogo(jogador.pontos, p.onda, MotivoFim::onda_limpa);
        p.onda += 1;
        p.meta_atual = jogo::_meta_ronda(p.onda);
        p.tempo_restante += BONUS_ONDA_LIMPA;
        gerar_mapa_expandido(partida.mapa, "normal");
        // Modo acolhedor: as duas falas entram na fila atrás do resultado da ronda.
        const bool enfileirar = modo_acolhedor();
        gerenciador.iniciar_onda(p.onda, jogador.x, jogador.y, p.meta_atual, jogo::_limite_simultaneo(p.onda),
                                 !enfileirar);
        if (enfileirar) falar(gerenciador.anuncio_onda(p.onda), false);
        p.ultimo_progresso_falado = -1;
        falar("Prepare-se para a ronda " + std::to_string(p.onda) + ".", !enfileirar);
    }
}
}  // namespace

void iniciar_partida(Partida& partida, EstadoPartida& p, const std::optional<ParamsMissao>& params) {
    Jogador& jogador = partida.jogador;
    p.onda = 1;
    jogador.x = 50;
    jogador.y = 50;
    jogador.preparar_nova_partida();
    jogador.pontos = 0;

    // Só na memória; chegam ao arquivo no próximo salvar.
    config.definir("bonus_atordoamento_apito_ativo", jogador.mod_exclusivo.bonus_atordoamento_apito);
    config.definir("bonus_dano_boss_ativo", jogador.mod_exclusivo.bonus_dano_chefe);

    p.e_missao = params.has_value();
    p.e_chefe = p.e_missao && params->chefe;
    p.objetivo_coleta = p.e_missao ? params->objetivo_coleta.value_or(0) : 0;
    p.nome_item = p.e_missao ? params->nome_item.value_or("") : "";
    p.itens_falados = p.e_missao ? params->itens_falados.value_or(p.nome_item) : "";
    p.tempo_restante = TEMPO_INICIAL;
    p.coletados = 0;
    p.tempo_ativo = true;
    p.chefe_criado = false;

    if (p.e_missao) {
        std::optional<std::string> nome;
        if (!p.nome_item.empty()) nome = p.nome_item;
        gerar_mapa_expandido(partida.mapa, params->tipo_mapa.value_or("normal"), nome, p.objetivo_coleta);
    } else {
        gerar_mapa_expandido(partida.mapa, "normal");
    }

    // Modo acolhedor: a missão diz a sua meta no lugar do anúncio da ronda.
    const std::optional<std::string> meta =
        p.e_missao && modo_acolhedor() ? params->meta_falada : std::optional<std::string>();
    partida.patos.iniciar_onda(1, 50, 50, jogo::_meta_ronda(1), jogo::_limite_simultaneo(1), !meta);
    // Na fila: a confirmação da missão é ouvida antes.
    if (meta) falar(*meta, false);
    // A missão mantém a trilha que a tela de missões começou.
    if (!p.e_missao) tocar_musica_sem_falha(MUSICA_PARTIDA);

    p.timer_radar = 0.0;
    p.timer_pensamento = 0.0;
    p.ultimo_seg_falado = -1;
    p.ultimo_progresso_falado = -1;
    p.meta_atual = jogo::_meta_ronda(1);
    p.executando = true;
}

int jogo::_meta_ronda(int onda) { return PATOS_POR_RONDA_BASE + (onda - 1) * PATOS_POR_RONDA_CRESCIMENTO; }

int jogo::_casas_do_aviso(int velocidade) {
    const uint64_t ms_por_passo = std::max<uint64_t>(1, static_cast<uint64_t>(std::max(1, velocidade)) * 1000 / FPS_PARTIDA);
    const uint64_t precisa = duracao_estimada_fala_ms(AVISO_MAIS_LONGO) + FOLGA_AVISO_MS;
    // Avisado a n casas, o pato pode chegar em pouco mais de n - 1 passos.
    const auto casas = static_cast<int>((precisa + ms_por_passo - 1) / ms_por_passo) + 1;
    return std::max(CASAS_AVISO_MINIMO, casas);
}

int jogo::_limite_simultaneo(int onda) { return std::min(PATOS_SIMULTANEOS_MAX, PATOS_SIMULTANEOS_BASE + (onda - 1) / 2); }

void carregar_som_parede() { g_parede = carregar_som("parede.wav"); }

void descarregar_som_parede() { g_parede.reset(); }

bool partida_continua(const Partida& partida, const EstadoPartida& p) {
    return p.executando && partida.jogador.vida > 0 && p.tempo_restante > 0;
}

std::optional<ResultadoPartida> quadro_partida(Partida& partida, EstadoPartida& p, Tela& tela, uint32_t dt_ms,
                                               const std::optional<ParamsMissao>& params_missao) {
    Jogador& jogador = partida.jogador;
    GerenciadorPatos& gerenciador = partida.patos;
    // O passo é o tempo desde o tick anterior deste relógio, o que inclui as
    // pausas, a cabana e a geração de mapas; com o relógio parado, o tempo fica.
    double dt = dt_ms / 1000.0;
    if (p.tempo_ativo) p.tempo_restante -= dt;

    // Os dez últimos segundos são falados um a um, só com o relógio correndo;
    // um passo que pula vários fala só o segundo em que caiu.
    int s = static_cast<int>(p.tempo_restante);
    if (s >= 1 && s <= 10 && s != p.ultimo_seg_falado && p.tempo_ativo) {
        falar(s);
        p.ultimo_seg_falado = s;
    }

    // As teclas do quadro, antes dos patos andarem: fechar a janela e a meta
    // da missão voltam no meio do quadro; Escape deixa o quadro terminar.
    std::optional<ResultadoPartida> resultado;
    Entrada entrada;
    entrada.tecla = [&](const SDL_KeyboardEvent& t) {
        resultado = tratar_tecla(partida, p, t.keysym.sym, tela);
        return resultado ? Resposta::sair : Resposta::continuar;
    };
    entrada.fechar = [&] {
        resultado = ResultadoPartida::menu;
        return Resposta::sair;
    };
    if (tratar_eventos(entrada) == Resposta::sair) return resultado;

    // O chefe chega no primeiro quadro, na cabana.
    if (p.e_chefe && !p.chefe_criado) {
        int vida = params_missao ? params_missao->vida_chefe.value_or(VIDA_CHEFE_PADRAO) : VIDA_CHEFE_PADRAO;
        gerenciador.criar_chefe(CHEFE_X, CHEFE_Y, vida);
        p.chefe_criado = true;
    }

    // Temporizadores do jogador, um passo de cada pato e os eventos deste
    // quadro; a morte desliga a partida, que termina no fim do quadro.
    jogador.atualizar(partida.relogio.agora_ms());
    std::vector<EventoPato> eventos = gerenciador.atualizar_todos(jogador.x, jogador.y);
    if (modo_acolhedor()) avisar_patos_perto(partida);
    if (!tratar_eventos_partida(eventos, partida, p.e_missao, params_missao)) p.executando = false;

    // Só a sobrevivência tem rondas.
    if (!p.e_missao) avancar_rondas(partida, p, eventos);

    // O radar de proximidade, a cada 2 segundos.
    p.timer_radar += dt;
    if (p.timer_radar > INTERVALO_RADAR) {
        jogador.verificar_proximidade(gerenciador.lista);
        p.timer_radar = 0.0;
    }

    // Um pato fala o que pensa de tempos em tempos.
    p.timer_pensamento += dt;
    falar_pensamento(gerenciador, p);
    return std::nullopt;
}

ResultadoPartida encerrar_partida(const Partida& partida, const EstadoPartida& p) {
    const Jogador& jogador = partida.jogador;
    parar_musica();
    // Vida e tempo esgotados juntos: vale a morte.
    if (jogador.vida <= 0) {
        gerenciar_fim_jogo(jogador.pontos, p.onda, MotivoFim::morte);
    } else if (p.tempo_restante <= 0) {
        gerenciar_fim_jogo(jogador.pontos, p.onda, MotivoFim::tempo);
    }
    return ResultadoPartida::menu;
}

ResultadoPartida jogar(Tela& tela, Relogio& relogio, Partida& partida,
                       const std::optional<ParamsMissao>& params_missao) {
    EstadoPartida p;
    iniciar_partida(partida, p, params_missao);
    std::optional<ResultadoPartida> resultado;
    // O desenho só muda com o terreno debaixo do jogador.
    std::string terreno_desenhado;
    LacoTela laco;
    laco.fps = 60;
    // As teclas entram no passo de teclas de cada quadro, não quando chegam.
    laco.entrada_no_quadro = true;
    laco.quadro = [&](uint32_t dt_ms) {
        resultado = quadro_partida(partida, p, tela, dt_ms, params_missao);
        if (resultado || !partida_continua(partida, p)) return Resposta::sair;
        if (terreno_do_jogador(partida) != terreno_desenhado) pedir_redesenho();
        return Resposta::continuar;
    };
    laco.desenhar = [&](const Tela& t) {
        terreno_desenhado = terreno_do_jogador(partida);
        desenhar_terreno_e_marcador(t, terreno_desenhado);
    };
    if (partida_continua(partida, p)) rodar_tela(tela, relogio, laco);
    return resultado ? *resultado : encerrar_partida(partida, p);
}

AjudaTela ajuda_partida() { return ajuda_da_tabela(teclas_partida()); }

std::string jogo::_terreno_do_jogador(const Partida& partida) { return terreno_do_jogador(partida); }
