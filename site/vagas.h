#pragma once
// As vagas de conexão do servidor: no total, por endereço (o /64 no IPv6,
// como nos limites: quem tem um endereço tem o /64 inteiro) e uma reserva
// no fim para os endereços com poucas conexões. Quem enche o servidor de
// conexões paradas, mesmo de dezenas de endereços, cada um abaixo do teto,
// não tira a vez de um jogador que chega com uma.

#include <map>
#include <mutex>
#include <string>

struct RegrasVagas {
    int total = 2000;
    int por_endereco = 64;
    // As últimas vagas ficam para quem tem menos que `poucas` conexões
    // abertas: um vigésimo do total (100 das 2000), ao menos uma.
    int reserva = 100;
    int poucas = 2;
};

// Reserva padrão para um total de conexões.
int reserva_para(int total);

// Qualquer thread pode usar.
class VagasConexao {
public:
    explicit VagasConexao(RegrasVagas regras) : regras_(regras) {}

    // A conexão nova deste endereço pode ficar? (A decisão da aceitação;
    // quem entra de fato é contado em entrou.)
    bool pode_entrar(const std::string& endereco) const;
    void entrou(const std::string& endereco);
    void saiu(const std::string& endereco);

    int abertas() const;

private:
    RegrasVagas regras_;
    mutable std::mutex trava_;
    std::map<std::string, int> por_endereco_;  // árvore: as chaves vêm de fora
    int abertas_ = 0;
};
