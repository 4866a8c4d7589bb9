#pragma once
// Costuras de teste do som (ver core/costura.h).

#include "core/costura.h"
#include "core/som.h"

#include <functional>
#include <string>

// O que foi tocado, em que canal e com que ganhos.
struct EventoSom {
    std::string arquivo;    // arquivo do som tocado
    int canal = -1;         // -1 quando não houve canal livre
    bool com_pan = false;   // tocado por tocar_com_pan com canal escolhido
    double posicao = 512;   // posição pedida (só com pan)
    double esquerda = 1.0;  // ganho do canal à esquerda (só com pan)
    double direita = 1.0;   // ganho do canal à direita (só com pan)
    double volume = 1.0;    // volume próprio do som no momento
};

namespace costura {

using FuncaoOuvinteSom = std::function<void(const EventoSom&)>;
using FuncaoOuvinteMusica = std::function<void(const std::string& musica)>;

// Recebe cada toque de efeito.
struct OuvinteSom {
    explicit OuvinteSom(FuncaoOuvinteSom ouvinte);
    Troca<FuncaoOuvinteSom> troca;
};

// Recebe a música pedida (arquivo ou caminho); vazio em parar_musica.
struct OuvinteMusica {
    explicit OuvinteMusica(FuncaoOuvinteMusica ouvinte);
    Troca<FuncaoOuvinteMusica> troca;
};

}  // namespace costura
