#include "screens/galeria_sons.h"

#include "core/ajuda_teclas.h"
#include "core/cores.h"
#include "core/fala.h"
#include "core/menu_falado.h"
#include "screens/ui_utils.h"
#include "world/mapa.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Como o jogo toca o som: simples, pela panorâmica no centro, ou pela
// panorâmica de um lado ou do outro conforme onde está quem o faz.
enum class Toque { simples, centro, lados };

struct NomeDeSom {
    const char* chave;
    const char* nome;
    Toque toque;
};

// Os nomes falados, na ordem da galeria: primeiro o que diz onde estão os
// patos e os itens, depois o mapa, a arma, a cabana, o chefe e os menus.
const NomeDeSom NOMES[] = {
    {"asa_batendo", "Asas de pato comum", Toque::lados},
    {"pato_voando", "Pato voando, líder ou veloz", Toque::lados},
    {"alerta", "Pato kamikaze chegando", Toque::lados},
    {"pato_quack", "Grasnado de pato atingido ou chamado pelo apito", Toque::lados},
    {"boa", "Pato abatido", Toque::lados},
    {"ovo", "Ovo de ouro do pato líder", Toque::lados},
    {"bip", "Bip de item no chão por perto", Toque::lados},
    {"item", "Brilho do item", Toque::simples},
    {"parede.wav", "Parede ou fim do mapa", Toque::simples},
    {"obstaculo/madeira", "Batida em obstáculo de madeira", Toque::simples},
    {"obstaculo/pedra", "Batida em obstáculo de pedra", Toque::simples},
    {"passos/grama", "Passos na grama", Toque::simples},
    {"passos/lama", "Passos na lama", Toque::simples},
    {"passos/pedra", "Passos na pedra", Toque::simples},
    {"passos/agua", "Passos na água", Toque::simples},
    {"passos/loja", "Passos no chão da cabana", Toque::simples},
    {"tiro", "Tiro", Toque::simples},
    {"recarregar", "Arma recarregando", Toque::simples},
    {"vazio", "Clique vazio: capítulo das missões bloqueado", Toque::simples},
    {"dano", "Você foi atingido", Toque::simples},
    {"apito.wav", "Apito", Toque::simples},
    {"porta.ogg", "Porta da cabana", Toque::simples},
    {"moeda.wav", "Compra na cabana", Toque::simples},
    {"erro_dinheiro.wav", "Pontos insuficientes na cabana", Toque::simples},
    {"uni_chamada", "Chamado do Unicórnio", Toque::lados},
    {"uni_passo", "Passos do Unicórnio", Toque::lados},
    {"uni_grito", "Grito do Unicórnio", Toque::centro},
    {"mover", "Mover nos menus", Toque::simples},
    {"confirmar", "Confirmar nos menus", Toque::simples},
    {"logo", "Abertura do jogo", Toque::simples},
};
constexpr std::size_t SEM_NOME = std::size(NOMES);

constexpr double ESQUERDA = 0.0;
constexpr double CENTRO = 512.0;
constexpr double DIREITA = 1024.0;

using namespace cores::galeria_sons;
// Linhas visíveis acima e abaixo da selecionada: a lista não cabe na janela.
constexpr int VIZINHAS = 4;

std::size_t indice_do_nome(const std::string& chave) {
    for (std::size_t i = 0; i < SEM_NOME; ++i) {
        if (chave == NOMES[i].chave) return i;
    }
    return SEM_NOME;
}

// Um som achado num dos lugares onde o jogo guarda sons.
struct Achado {
    std::string chave;
    std::string nome_reserva;
    std::vector<Som> sons;
    bool do_banco = false;
};

std::vector<Achado> achar_sons() {
    std::vector<Achado> achados;
    std::set<std::string> arquivos;
    auto acrescentar = [&](Achado a) {
        std::erase_if(a.sons, [&](const Som& s) { return !s || arquivos.count(s->arquivo) > 0; });
        if (a.sons.empty()) return;
        for (const Som& s : a.sons) arquivos.insert(s->arquivo);
        achados.push_back(std::move(a));
    };
    for (const auto& [chave, som] : sons) acrescentar({chave, nome_legivel_de_som(chave), {som}, true});
    // Com a intro desligada, o banco não carrega a abertura: a galeria a
    // carrega para si, porque lista todo som do banco.
    if (auto it = sons.find("logo"); it == sons.end() || !it->second)
        acrescentar({"logo", nome_legivel_de_som("logo"), {carregar_som("logo.mp3")}, true});
    const SonsMapa& mapa = sons_mapa();
    for (const auto& [terreno, passos] : mapa.passos)
        acrescentar({"passos/" + terreno, "Passos em " + terreno, passos});
    for (const auto& [tipo, som] : mapa.obstaculos) acrescentar({"obstaculo/" + tipo, "Batida em " + tipo, {som}});
    // O resto: cada som que um módulo carregou e guarda (apito, cabana, porta...).
    for (const Som& som : sons_carregados()) acrescentar({som->arquivo, nome_legivel_de_som(som->arquivo), {som}});
    return achados;
}

// Para quando outra entrada tocar, ou a galeria fechar: um som longo (a
// abertura) não fica por cima do seguinte.
void parar(const EntradaGaleria& e) {
    for (const Som& s : e.sons) parar_som(s);
}

void tocar_entrada(const EntradaGaleria& e, std::size_t vez) {
    if (e.posicao) {
        tocar_com_pan(e.chave, *e.posicao);
    } else {
        tocar(e.sons[vez % e.sons.size()]);
    }
}

void desenhar(const Tela& tela, const std::vector<EntradaGaleria>& entradas, int selecionado) {
    limpar_tela(tela, FUNDO);
    TTF_Font* fonte_titulo = fonte("Arial", 35, true);
    TTF_Font* fonte_entrada = fonte("Arial", 28, true);
    desenhar_texto_centrado(tela, "SONS DO JOGO", fonte_titulo, COR_TITULO, 80);
    const int total = static_cast<int>(entradas.size());
    for (int d = -VIZINHAS; d <= VIZINHAS; ++d) {
        int i = selecionado + d;
        if (i < 0 || i >= total) continue;
        desenhar_texto_centrado(tela, entradas[static_cast<std::size_t>(i)].nome, fonte_entrada,
                                d == 0 ? BRANCO : COR_APAGADA, 330 + 45 * d);
    }
}

const TeclasMenu& teclas() {
    static const TeclasMenu tabela{ajuda::GALERIA,
                                   {
                                       menu_falado::setas("escolhem o som e dizem o nome dele"),
                                       menu_falado::enter("toca o som escolhido"),
                                       menu_falado::escape("volta às configurações"),
                                       linha_f1<MenuAberto>(),
                                   }};
    return tabela;
}

}  // namespace

AjudaTela ajuda_galeria() { return ajuda_da_tabela(teclas()); }

std::vector<std::string> nomes_da_galeria() {
    std::vector<std::string> nomes;
    for (const NomeDeSom& n : NOMES) nomes.emplace_back(n.nome);
    return nomes;
}

std::string nome_legivel_de_som(const std::string& chave) {
    std::string nome = chave.substr(0, chave.rfind('.'));
    std::replace(nome.begin(), nome.end(), '_', ' ');
    if (!nome.empty()) nome[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(nome[0])));
    return nome;
}

std::vector<EntradaGaleria> entradas_galeria() {
    std::vector<Achado> achados = achar_sons();
    std::stable_sort(achados.begin(), achados.end(), [](const Achado& a, const Achado& b) {
        return indice_do_nome(a.chave) < indice_do_nome(b.chave);
    });
    std::vector<EntradaGaleria> entradas;
    for (Achado& a : achados) {
        const std::size_t i = indice_do_nome(a.chave);
        EntradaGaleria e;
        e.chave = a.chave;
        e.sons = std::move(a.sons);
        e.com_nome = i < SEM_NOME;
        e.nome = e.com_nome ? NOMES[i].nome : a.nome_reserva;
        // Só o banco toca pela panorâmica; os outros sons o jogo toca simples.
        const Toque toque = e.com_nome && a.do_banco ? NOMES[i].toque : Toque::simples;
        if (toque == Toque::lados) {
            const std::string nome = e.nome;
            e.nome = nome + " à esquerda";
            e.posicao = ESQUERDA;
            entradas.push_back(e);
            e.nome = nome + " à direita";
            e.posicao = DIREITA;
        } else if (toque == Toque::centro) {
            e.posicao = CENTRO;
        }
        entradas.push_back(std::move(e));
    }
    return entradas;
}

void abrir_galeria_sons(Tela& tela, Relogio& relogio) {
    const std::vector<EntradaGaleria> entradas = entradas_galeria();
    // Enter em cada entrada até aqui: escolhe a variação dos passos.
    std::vector<std::size_t> vezes(entradas.size(), 0);
    const EntradaGaleria* tocando = nullptr;

    MenuFalado menu;
    for (const EntradaGaleria& e : entradas) menu.entradas.push_back(e.nome);
    menu.saudacao = "Sons do jogo. Use as setas para escolher um som e Enter para ouvi-lo. Esc volta.";
    if (entradas.empty()) menu.fala_inicial = "Nenhum som carregado.";
    menu.som_ao_confirmar = false;
    menu.ao_confirmar = [&](Tela&, Relogio&, int i) {
        if (tocando) parar(*tocando);
        const auto indice = static_cast<std::size_t>(i);
        tocando = &entradas[indice];
        tocar_entrada(*tocando, vezes[indice]++);
        return Resposta::continuar;
    };
    // Escape e a janela fechada só deixam a galeria: as configurações seguem.
    auto voltar = [] { falar("Voltando às configurações."); };
    menu.ao_escape = [voltar] {
        voltar();
        return Resposta::sair;
    };
    menu.ao_fechar = voltar;
    menu.teclas = &teclas();
    menu.desenhar = [&](const Tela& t, int selecionado) { desenhar(t, entradas, selecionado); };
    rodar_menu_falado(tela, relogio, menu);
    if (tocando) parar(*tocando);
}
