#pragma once
// O ajuste de volume: muda a configuração, fala a porcentagem, reaplica no som e salva.
// Fica fora de `config` para que o armazenamento não dependa da fala nem do som.

#include <string>

// Arredonda para o centésimo mais próximo (empate exato vai para o par).
double arredondar_centesimo(double valor);
// Porcentagem falada de um volume: valor × 100 truncado, saturado nos limites do int.
int porcentagem_volume(double valor);
// Muda volume_musica ou volume_efeitos por delta (limitado a 0..1 e
// arredondado ao centésimo), fala a porcentagem, reaplica os volumes e salva.
void ajustar_volume(const std::string& tipo, double delta);
