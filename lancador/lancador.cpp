#include "lancador/lancador.h"

#include "core/acolhedor.h"
#include "core/segundo_plano.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/plataforma.h"
#include "core/som.h"
#include "match/jogo.h"
#include "online/atualizador.h"
#include "online/ranking.h"
#include "match/partida.h"
#include "player/player.h"
#include "screens/menu.h"
#include "shops/loja_cabana.h"
#include "world/mapa.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <typeinfo>

#ifndef _WIN32
#include <cxxabi.h>
#endif

namespace {
std::string nome_do_tipo(const std::type_info& t) {
#ifndef _WIN32
    int status = 0;
    char* dem = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string nome = (status == 0 && dem) ? dem : t.name();
    std::free(dem);
    return nome;
#else
    return t.name();
#endif
}

// Tipo e mensagem da exceção em curso (dentro de um catch ou do terminate).
std::pair<std::string, std::string> descrever_excecao_atual() {
    std::exception_ptr ep = std::current_exception();
    if (!ep) return {"std::terminate", "término sem exceção"};
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return {nome_do_tipo(typeid(e)), e.what()};
    } catch (...) {
#ifndef _WIN32
        const std::type_info* t = abi::__cxa_current_exception_type();
        return {t ? nome_do_tipo(*t) : "desconhecido", "exceção sem mensagem"};
#else
        return {"desconhecido", "exceção sem mensagem"};
#endif
    }
}

void ao_terminar() {
    auto [tipo, valor] = descrever_excecao_atual();
    gravar_erro(tipo, valor, pilha_de_chamadas(1));
    std::fflush(stdout);
    std::_Exit(1);
}

// O fim do relatório de cada sinal fatal, "Sinal N: descrição" com a quebra
// de linha, montado no início: dentro do tratador não se aloca memória. Em
// arranjos de tamanho fixo, sem nada a desmontar no fim: um sinal que chegue
// durante os destrutores globais ainda acha a sua linha.
struct TextoDeSinal {
    int sinal = 0;
    std::array<char, 128> linha{};
    std::size_t tamanho = 0;
};
std::array<TextoDeSinal, 8> g_textos_de_sinal{};
std::size_t g_total_textos_de_sinal = 0;

// Quanto a saída espera, no total, as threads de segundo plano pararem.
constexpr auto LIMITE_SAIDA = std::chrono::seconds(5);

constexpr std::string_view CABECALHO_BREJAVAL_LOG = "--- LOG DE ERRO CRITICO ---\n";
constexpr std::string_view AVISO_DE_FALHA = "Ocorreu um erro critico. Detalhes salvos em brejaval.log:";
constexpr std::string_view INICIO_DA_PILHA = "Pilha de chamadas (a mais externa primeiro):\n";

// O gravar_erro de um sinal: o mesmo brejaval.log e o mesmo aviso no console,
// só com chamadas seguras num tratador de sinal (a falha pode ter vindo de
// dentro do malloc, com a trava do heap presa, e o stdio tem travas também).
// Os nomes da pilha ficam como o binário os guarda: desmanglar aloca memória.
extern "C" void ao_sinal(int sinal) {
    std::string_view ultima = "Sinal desconhecido\n";
    for (std::size_t i = 0; i < g_total_textos_de_sinal; ++i) {
        const TextoDeSinal& t = g_textos_de_sinal[i];
        if (t.sinal == sinal) ultima = std::string_view(t.linha.data(), t.tamanho);
    }
    const int log = abrir_para_sinal("brejaval.log");
    constexpr int saida_padrao = 1;
    // O relatório no log e depois no console, cada um com o seu começo.
    for (const int destino : {log, saida_padrao}) {
        if (destino < 0) continue;
        if (destino == log) {
            escrever_para_sinal(destino, CABECALHO_BREJAVAL_LOG);
        } else {
            escrever_para_sinal(destino, "\n");
            escrever_para_sinal(destino, AVISO_DE_FALHA);
            escrever_para_sinal(destino, "\n");
        }
        escrever_para_sinal(destino, INICIO_DA_PILHA);
        escrever_pilha_para_sinal(destino, 1);
        escrever_para_sinal(destino, ultima);
    }
    if (log >= 0) fechar_para_sinal(log);
    morrer_pelo_sinal(sinal);
}

void gravar_texto(const char* arquivo, const std::string& texto) {
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    if (f) f << texto;
}

// ---- Mídia: SDL, mixer, fontes, janela e renderizador ----

// A biblioteca de mídia ligada com os subsistemas pedidos; `ligar` acrescenta
// outros. No fim, Mix_Quit solta os decodificadores que iniciar_mixer ligou
// e SDL_Quit desliga todos os subsistemas.
struct BibliotecaSdl {
    explicit BibliotecaSdl(Uint32 subsistemas) {
        if (SDL_Init(subsistemas) != 0) throw std::runtime_error(std::string("SDL_Init falhou: ") + SDL_GetError());
    }
    // Liga mais subsistemas; em falha lança com a mensagem `falha` seguida do erro do SDL.
    void ligar(Uint32 subsistemas, const std::string& falha) {
        if (SDL_InitSubSystem(subsistemas) != 0) throw std::runtime_error(falha + SDL_GetError());
    }
    ~BibliotecaSdl() {
        Mix_Quit();
        SDL_Quit();
    }
    BibliotecaSdl(const BibliotecaSdl&) = delete;
    BibliotecaSdl& operator=(const BibliotecaSdl&) = delete;
};

// O mixer de iniciar_mixer, fechado no fim quando estiver aberto. Um mixer
// que não abre deixa o jogo em silêncio: não é falha.
struct Mixer {
    Mixer() { iniciar_mixer(); }
    ~Mixer() {
        if (aberto()) fechar_mixer();
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    static bool aberto() {
        return MIXER_DISPONIVEL || (SDL_WasInit(SDL_INIT_AUDIO) && Mix_QuerySpec(nullptr, nullptr, nullptr));
    }
    // Tenta abrir de novo o que não abriu no início (o banco continua como ficou).
    static void tentar_abrir() {
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0 && Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) return;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0)
            console(std::string("Aviso: audio indisponivel: ") + SDL_GetError());
    }
};

// O desenho de texto (SDL_ttf); TTF_Quit no fim.
struct Fontes {
    Fontes() {
        if (TTF_WasInit() == 0 && TTF_Init() != 0)
            throw std::runtime_error(std::string("não foi possível iniciar as fontes: ") + TTF_GetError());
    }
    ~Fontes() {
        if (TTF_WasInit()) TTF_Quit();
    }
    Fontes(const Fontes&) = delete;
    Fontes& operator=(const Fontes&) = delete;
};

struct DestruirJanela {
    void operator()(SDL_Window* j) const { SDL_DestroyWindow(j); }
};
struct DestruirRenderizador {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// A janela do jogo, de tamanho LARGURA_TELA × ALTURA_TELA.
struct Janela {
    std::unique_ptr<SDL_Window, DestruirJanela> janela;
    Janela()
        : janela(SDL_CreateWindow("Brejaval - Torvelim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, LARGURA_TELA,
                                  ALTURA_TELA, SDL_WINDOW_SHOWN)) {
        if (!janela) throw std::runtime_error(std::string("não foi possível abrir a janela: ") + SDL_GetError());
    }
};

// O renderizador da janela (acelerado, ou por software quando não há). Os
// textos em cache são texturas dele: saem antes dele.
struct Renderizador {
    std::unique_ptr<SDL_Renderer, DestruirRenderizador> renderizador;
    explicit Renderizador(SDL_Window* janela)
        : renderizador(SDL_CreateRenderer(janela, -1, SDL_RENDERER_ACCELERATED)) {
        if (!renderizador) renderizador.reset(SDL_CreateRenderer(janela, -1, SDL_RENDERER_SOFTWARE));
        if (!renderizador)
            throw std::runtime_error(std::string("não foi possível criar o renderizador: ") + SDL_GetError());
    }
    ~Renderizador() { liberar_textos(); }
    Renderizador(const Renderizador&) = delete;
    Renderizador& operator=(const Renderizador&) = delete;
};

// Tudo o que o jogo abre da biblioteca de mídia. Cada parte liga na ordem
// da partida (SDL e mixer na fundação; fontes, janela e renderizador em
// iniciar_jogo) e fecha na ordem inversa da declaração abaixo: o mixer
// primeiro, depois o desenho, a janela, as fontes e, por último, o SDL.
struct Midia {
    std::optional<BibliotecaSdl> sdl;
    std::optional<Fontes> fontes;
    std::optional<Janela> janela;
    std::optional<Renderizador> renderizador;
    std::optional<Mixer> mixer;
};

// Vazia de novo antes de main voltar (finalizar ou, numa volta por falha, executar_lancador).
std::optional<Midia> g_midia;
// A tela passada às telas do jogo: só aponta para a janela e o renderizador de g_midia.
Tela g_tela;

// A sessão gráfica acabou (o servidor X parou). O Xlib chama isto de dentro
// de uma chamada do SDL na thread principal, e o SDL não pode mais ser
// tocado: sem despedida e sem fechar a mídia, salva as configurações e
// encerra com falha. É o único fim sem a volta de main: daqui não há como
// desenrolar a pilha (o Xlib está no meio dela) nem desmontar a mídia, e o
// tratador do Xlib (core/plataforma) acaba o processo quando isto volta.
void encerrar_sem_tela() {
    static std::atomic_flag ja_encerrando;
    if (ja_encerrando.test_and_set()) {
        // Outra thread já está encerrando: esta só espera o fim.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ignorar_sinais_de_fechar();
    console("Erro: a conexão com a tela foi perdida. Salvando as configurações e encerrando.");
    salvar();
    // Um envio em segundo plano que esteja gravando um arquivo do ranking
    // termina antes; a trava fica presa até o processo acabar, logo depois.
    TRAVA_ARQUIVOS_RANKING.lock();
    std::fflush(nullptr);
}
}  // namespace

std::string montar_relatorio(const std::string& tipo, const std::string& valor, const std::vector<std::string>& tb) {
    std::string r(INICIO_DA_PILHA);
    for (const auto& q : tb) r += q + "\n";
    r += tipo + ": " + valor + "\n";
    return r;
}

void gravar_erro(const std::string& tipo, const std::string& valor, const std::vector<std::string>& tb) {
    std::string relatorio = montar_relatorio(tipo, valor, tb);
    gravar_texto("brejaval.log", std::string(CABECALHO_BREJAVAL_LOG) + relatorio);
    console("");
    console(std::string(AVISO_DE_FALHA));
    std::fwrite(relatorio.data(), 1, relatorio.size(), stdout);
    std::fflush(stdout);
}

void instalar_gancho_erros() {
    std::set_terminate(ao_terminar);
    g_total_textos_de_sinal = 0;
    for (int s : sinais_fatais()) {
        if (g_total_textos_de_sinal == g_textos_de_sinal.size()) break;
        TextoDeSinal& t = g_textos_de_sinal[g_total_textos_de_sinal++];
        std::string linha = "Sinal " + std::to_string(s) + ": " + descricao_sinal(s);
        // Uma descrição longa demais é cortada; a quebra de linha fica.
        linha.resize(std::min(linha.size(), t.linha.size() - 1));
        linha += "\n";
        t.sinal = s;
        t.tamanho = linha.size();
        std::copy(linha.begin(), linha.end(), t.linha.begin());
    }
    instalar_tratador_de_falhas(ao_sinal);
}

Partida iniciar_fundacao() {
    // Caminhos e pasta do usuário.
    iniciar_caminhos();
    // Configurações: padrões, biblioteca de fala, config.json.
    restaurar_padroes();
    inicializar_nvda();
    carregar();
    // Mídia e som: o banco já lê logo_sound e o volume dos efeitos.
    g_midia.emplace();
    g_midia->sdl.emplace(SDL_INIT_TIMER | SDL_INIT_EVENTS);
    // Os tratadores de SIGTERM/SIGINT do SDL já estão postos: um pedido de
    // fechar que chegou durante um reinício vira agora o evento de saída.
    liberar_sinais_de_fechar();
    g_midia->mixer.emplace();
    carregar_banco();
    // Objetos do jogo, na ordem em que dependem uns dos outros.
    carregar_sons_loja();
    carregar_sons_mapa();
    // O primeiro mapa é sorteado aqui; o gerenciador de patos começa vazio e
    // o jogador lê apito e item equipado.
    Partida partida = criar_partida();
    carregar_som_apito();
    carregar_som_parede();
    return partida;
}

void reiniciar_aplicacao() {
    std::fflush(stdout);
    const std::string erro = reexecutar_processo();
    throw std::runtime_error("não foi possível reiniciar o jogo: " + erro);
}

void rodar_laco_estados(Tela& tela, Relogio& relogio, const TelaDeEstado& menu) {
    try {
        EstadoJogo estado = EstadoJogo::menu;
        while (estado != EstadoJogo::sair) {
            // Sem próximo estado (ou sem tela), o laço encerra.
            estado = menu ? menu(tela, relogio).value_or(EstadoJogo::sair) : EstadoJogo::sair;
        }
    } catch (...) {
        auto [tipo, valor] = descrever_excecao_atual();
        std::string relatorio = montar_relatorio(tipo, valor, pilha_de_chamadas(0));
        gravar_texto("erro_critico.log", relatorio);
        console("Erro crítico:\n" + relatorio);
        falar("Ocorreu um erro no código. Verifique o arquivo de log.");
    }
}

void iniciar_jogo(Partida& partida) {
    if (!g_midia) g_midia.emplace();
    Mixer::tentar_abrir();
    if (!g_midia->sdl) g_midia->sdl.emplace(SDL_INIT_TIMER | SDL_INIT_EVENTS);
    g_midia->sdl->ligar(SDL_INIT_VIDEO, "não foi possível iniciar o vídeo: ");
    // Com o X11, o SDL já abriu a ligação com o servidor: se ela cair, o jogo sai por encerrar_sem_tela.
    ao_perder_a_tela(encerrar_sem_tela);
    g_midia->fontes.emplace();
    g_midia->janela.emplace();
    g_midia->renderizador.emplace(g_midia->janela->janela.get());
    g_tela = Tela{g_midia->janela->janela.get(), g_midia->renderizador->renderizador.get()};
    Relogio relogio;
    // Reenvia os pontos que ficaram pendentes; a janela ainda não foi desenhada.
    // No modo acolhedor, Escape desiste da espera: o reenvio segue solto e o que
    // ele não entregar continua na cache.
    aguardar_rede(&g_tela, &relogio, [] { sincronizar_cache(); }, true);
    // Modo acolhedor: ouvida inteira antes da introdução e do menu.
    falar_resultado("Jogo inicializado. Bem-vindo ao lago!");
    // O menu principal não devolve estado: quando ele volta, o jogo termina.
    rodar_laco_estados(g_tela, relogio, [&partida](Tela& tela, Relogio& r) -> std::optional<EstadoJogo> {
        menu_principal(tela, r, partida);
        return std::nullopt;
    });
    finalizar();
}

void encerrar_segundo_plano() {
    // Uma só conta para os dois grupos: a saída nunca espera mais que o limite.
    const Prazo prazo = std::chrono::steady_clock::now() + LIMITE_SAIDA;
    encerrar_envios(prazo);
    encerrar_trabalhos_soltos(prazo);
    // Uma thread que o limite largou no meio de uma gravação do ranking termina a gravação antes.
    std::lock_guard<std::mutex> trava(TRAVA_ARQUIVOS_RANKING);
    std::fflush(nullptr);
}

void finalizar() {
    // Já estamos saindo: outro pedido de fechar não corta a gravação nem a
    // despedida (depois do SDL_Quit, SIGTERM voltaria a matar o processo).
    ignorar_sinais_de_fechar();
    falar("Encerrando o sistema. Até a próxima caçada!");
    salvar();
    // Mixer, textos e renderizador, janela, fontes e o SDL, nessa ordem (ver Midia).
    g_tela = Tela{};
    g_midia.reset();
    // A despedida chega ao serviço de fala antes de o processo acabar.
    concluir_fala();
    encerrar_segundo_plano();
}

int executar_lancador() {
    instalar_gancho_erros();
    // Numa volta por falha, a mídia fecha aqui, na mesma ordem de finalizar,
    // e as threads de segundo plano param antes de main voltar.
    struct FecharMidia {
        ~FecharMidia() {
            g_tela = Tela{};
            g_midia.reset();
            encerrar_segundo_plano();
        }
    } fechar_midia;
    // A partida do processo: a sobrevivência, as missões e o tutorial jogam nela.
    std::optional<Partida> partida;
    try {
        partida.emplace(iniciar_fundacao());
    } catch (...) {
        auto [tipo, valor] = descrever_excecao_atual();
        gravar_erro(tipo, valor, pilha_de_chamadas(0));
        return 1;
    }
    try {
        // Uma versão nova instalada: a próxima execução já começa atualizada.
        // Antes da janela: no modo acolhedor só os avisos de "Aguarde…".
        if (aguardar_rede<bool>(nullptr, nullptr, [] { return verificar_atualizacao(); }, false).value_or(false))
            reiniciar_aplicacao();
        iniciar_jogo(*partida);
    } catch (...) {
        auto [tipo, valor] = descrever_excecao_atual();
        gravar_erro(tipo, valor, pilha_de_chamadas(0));
    }
    return 0;
}
