/*
 * Runs the rounds. Starting one empties the shared lists and fills them with ducks of weighted
 * random types placed far from the player. Shots and the whistle then change those ducks between
 * updates, and a killed duck is only marked as dead. The next update moves the ducks, reports and
 * counts the dead, removes them, and handles the eggs last. A refill therefore sees a kill only
 * after that update.
 */
#include "ducks/gerenciador_patos.h"

#include "core/aleatorio.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/som.h"

#include <algorithm>

namespace {
// The two lists are paired by index, so a type and its weight must be added or removed together.
// The weights add up to 100.
const std::vector<std::string> TIPOS_SORTEIO = {"normal", "kamikaze", "sentinela", "lider", "veloz"};
const std::vector<int> PESOS_SORTEIO = {50, 25, 10, 10, 5};

const char* som_de_movimento(const Pato& pato) {
    // The boss is recognised by its flag because its type name matches none of the cases below.
    if (pato.e_chefe) return "uni_passo";
    if (pato.tipo == "kamikaze") return "alerta";
    if (pato.tipo == "lider" || pato.tipo == "veloz") return "pato_voando";
    return "asa_batendo";
}
}  // namespace

int pontos_do_tipo(const std::string& tipo) {
    if (tipo == "lider") return 30;
    if (tipo == "sentinela") return 15;
    if (tipo == "kamikaze") return 20;
    if (tipo == "veloz") return 15;
    return 10;
}

bool ao_alcance_do_tiro(const Pato& pato, int px, int py) {
    return pato.vivo && distancia(pato.x, pato.y, px, py) <= 2.0;
}

Pato patos::_criar_pato_distante(const std::string& tipo, int num_onda, int px, int py) {
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        int x = uniforme(0, ULTIMA_CASA);
        int y = uniforme(0, ULTIMA_CASA);
        if (distancia(x, y, px, py) > 15) {
            // The constructor draws a position of its own, which the accepted cell replaces.
            // Building the duck only after a cell passes spares the constructor's draws on
            // rejected tries.
            Pato pato(tipo, num_onda);
            pato.x = x;
            pato.y = y;
            return pato;
        }
    }
    Pato pato(tipo, num_onda);
    pato.x = 90;
    pato.y = 90;
    return pato;
}

std::string patos::_sortear_tipo() {
    int i = sorteio_ponderado(PESOS_SORTEIO);
    // A negative index would turn into a huge one in the cast, so it falls back to 0, "normal".
    return TIPOS_SORTEIO[static_cast<std::size_t>(std::max(i, 0))];
}

void GerenciadorPatos::iniciar_onda(int num_onda, int px, int py, int meta, int limite, bool anunciar) {
    lista.clear();
    ovos.clear();
    // Reset before the refill, which subtracts this count from the goal.
    total_derrotados = 0;
    meta_ronda = meta;
    limite_simultaneo = limite;
    reforcar_onda(num_onda, px, py);
    if (anunciar) falar(anuncio_onda(num_onda));
}

std::string GerenciadorPatos::anuncio_onda(int num_onda) const {
    return "Ronda " + std::to_string(num_onda) + " iniciada. Elimine " + std::to_string(meta_ronda) +
           " patos para avançar.";
}

void GerenciadorPatos::reforcar_onda(int num_onda, int px, int py) {
    int faltam = std::max(0, meta_ronda - total_derrotados);
    // With a goal of 10, 8 defeated and a limit of 4, 2 are missing, so the target is 2. Clamping
    // at zero keeps a negative limit from becoming a huge unsigned target.
    std::size_t alvo = static_cast<std::size_t>(std::max(0, std::min(limite_simultaneo, faltam)));
    while (lista.size() < alvo) {
        std::string tipo = patos::_sortear_tipo();
        lista.push_back(patos::_criar_pato_distante(tipo, num_onda, px, py));
    }
}

void GerenciadorPatos::criar_chefe(int x, int y, int vida) {
    for (const Pato& pato : lista) {
        if (pato.e_chefe) return;
    }
    // Type and round are provisional: configurar_chefe replaces the type, life and speeds, and the
    // drawn position is overwritten after it.
    Pato chefe("normal", 1);
    configurar_chefe(chefe, vida);
    chefe.x = x;
    chefe.y = y;
    lista.push_back(std::move(chefe));
    tocar_com_pan("uni_grito", 512);
}

int GerenciadorPatos::atirar(int px, int py) {
    long long bonus = config.ler_int("bonus_dano_boss_ativo", 0);
    for (Pato& pato : lista) {
        if (!ao_alcance_do_tiro(pato, px, py)) continue;
        long long dano = 1 + (pato.e_chefe ? bonus : 0);
        pato.vida = static_cast<int>(pato.vida - dano);
        double p = posicao_pan(pato.x, px);
        if (pato.vida <= 0) {
            // The duck stays in the list, since atualizar_todos still has to count it and emit its
            // events.
            pato.vivo = false;
            tocar_com_pan("boa", p);
            // The boss's type has no case in pontos_do_tipo and earns the default 10, so killing
            // it gives 1010.
            return pontos_do_tipo(pato.tipo) + (pato.e_chefe ? 1000 : 0);
        }
        tocar_com_pan("pato_quack", p);
        return 0;
    }
    return 0;
}

void GerenciadorPatos::atrair_patos(int px, int py) {
    long long bonus = config.ler_int("bonus_atordoamento_apito_ativo", 0);
    for (Pato& pato : lista) {
        if (!pato.vivo) continue;
        pato.raiva = true;
        // Assigned rather than added, so a second whistle restarts the stun. The anger outlasts
        // it, and the duck hunts on waking.
        pato.timer_atordoado = static_cast<int>(45 + bonus);
        if (!pato.e_chefe) {
            pato.x += passo_para(pato.x, px);
            pato.y += passo_para(pato.y, py);
        }
    }
    tocar_com_pan("pato_quack", 512);
}

std::vector<EventoPato> GerenciadorPatos::atualizar_todos(int px, int py) {
    std::vector<EventoPato> eventos;
    // Só os patos que existiam no início passam nesta atualização; os
    // kamikazes chamados agora entram no fim e andam na próxima. Os mortos
    // saem no fim da passada, o que dá no mesmo que tirá-los na hora.
    const std::size_t quantidade = lista.size();
    bool houve_morte = false;
    for (std::size_t i = 0; i < quantidade; ++i) {
        Pato& pato = lista[i];
        // Kept to tell whether the duck really moved, as most updates only advance its timer.
        const int antes_x = pato.x;
        const int antes_y = pato.y;
        std::optional<EventoPato> evento = processar_movimento(pato, px, py);

        double p = std::clamp(posicao_pan(pato.x, px), 0.0, 1024.0);
        if ((pato.x != antes_x || pato.y != antes_y) && pato.vivo) {
            tocar_com_pan(som_de_movimento(pato), p);
        }

        if (evento) {
            if (*evento == EventoPato::alerta_sentinela) {
                // The sentinel itself stays calm and can keep raising the alert. Ducks later in
                // the list already hunt in this pass, earlier ones from the next.
                for (std::size_t j = 0; j < lista.size(); ++j) {
                    if (j != i) lista[j].raiva = true;
                }
            }
            eventos.push_back(*evento);
        }

        // The call is handled right here and is not passed on as an event. The kamikaze starts on
        // the boss's cell with 1 + 10 / 5 = 3 life.
        if (pato.vivo && pato.e_chefe && acoes_chefe(pato, px)) {
            Pato kamikaze("kamikaze", 10);
            kamikaze.x = pato.x;
            kamikaze.y = pato.y;
            // push_back pode realocar: `pato` não é usado depois daqui.
            lista.push_back(std::move(kamikaze));
            // Nothing is lost by skipping the rest, which concerns leaders and dead ducks only.
            continue;
        }

        if (pato.vivo && pato.tipo == "lider" && com_probabilidade(0.005)) {
            ovos.push_back(Ovo{pato.x, pato.y, "ouro", 600});
            tocar_com_pan("ovo", p);
        }

        if (!pato.vivo) {
            if (pato.e_chefe) eventos.push_back(EventoPato::chefe_derrotado);
            eventos.push_back(EventoPato::pato_morto);
            total_derrotados += 1;
            houve_morte = true;
        }
    }
    if (houve_morte) {
        std::erase_if(lista, [](const Pato& pato) { return !pato.vivo; });
    }

    // Eggs come after the ducks, so one laid in this pass already drops from 600 to 599.
    std::vector<EventoPato> eventos_ovos = atualizar_ovos(ovos, px, py);
    eventos.insert(eventos.end(), eventos_ovos.begin(), eventos_ovos.end());
    return eventos;
}
