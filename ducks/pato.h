#pragma once
// O pato mutante, o chefe e os ovos de ouro. Tempos e velocidades contam
// atualizações (um quadro da partida), não segundos.

#include "core/geometria.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// O que uma atualização dos patos e dos ovos deixa para a partida tratar.
// Nunca sai do processo.
enum class EventoPato {
    dano_jogador,      // um pato em caça chegou à casa do jogador
    alerta_sentinela,  // uma sentinela viu o jogador: os outros se enraivecem
    chamar_kamikaze,   // o chefe chamou um kamikaze para o lado dele
    pato_morto,        // um pato abatido saiu da lista
    chefe_derrotado,   // o abatido era o chefe (vem antes do pato_morto dele)
    pontos_ovo,        // um ovo de ouro foi absorvido pelo jogador
};

// Falas dos patos por tipo; a partida escolhe uma das duas.
using TabelaPensamentos = std::map<std::string, std::array<std::string, 2>>;
// A tabela de falas, a mesma para todos os patos ("veloz" não tem entrada).
extern const TabelaPensamentos PENSAMENTOS_PATOS;

// Intervalo entre passos do tipo: kamikaze 20, sentinela 40, lider 15, o resto 30.
int velocidade_do_tipo(const std::string& tipo);

// Um pato. O construtor sorteia x, y, direcao_x e direcao_y, nessa ordem.
struct Pato {
    std::string tipo;
    int x = 0;
    int y = 0;
    int vida = 1;
    bool vivo = true;
    int timer_ia = 0;
    int timer_atordoado = 0;
    bool raiva = false;
    bool e_chefe = false;
    int direcao_x = 1;
    int direcao_y = 1;
    int velocidade_base = 30;
    int velocidade = 30;
    // Modo acolhedor: já avisado como perto (a até 2 casas); volta a false ao se afastar.
    bool perto_anunciado = false;
    // Aponta para a tabela compartilhada; nunca é nulo.
    const TabelaPensamentos* pensamentos = &PENSAMENTOS_PATOS;

    // Vida = 1 + num_onda / 5 (divisão inteira).
    Pato(std::string tipo, int num_onda);
};

// Ovo deixado por um líder; timer em atualizações (600 ao nascer).
struct Ovo {
    int x = 0;
    int y = 0;
    std::string tipo = "ouro";
    int timer = 600;
};

// O pato está em modo de caça: kamikaze, enraivecido ou o chefe.
bool em_caca(const Pato& pato);

// Uma atualização do pato: dano_jogador, alerta_sentinela ou nada.
std::optional<EventoPato> processar_movimento(Pato& pato, int px, int py);
// Transforma o pato no Unicórnio Corrompido com a vida dada; grita e avisa.
void configurar_chefe(Pato& chefe, int vida);
// Ação do chefe nesta atualização: chamar_kamikaze (quem cria o kamikaze é
// o gerenciador) ou nada.
std::optional<EventoPato> acoes_chefe(const Pato& chefe, int px);
// Uma atualização dos ovos (remove os absorvidos e os vencidos); devolve
// um pontos_ovo por ovo absorvido, na ordem dos ovos.
std::vector<EventoPato> atualizar_ovos(std::vector<Ovo>& ovos, int px, int py);
