#pragma once
// Limites de uso do site por endereço e por conta: as tentativas de login e
// o balde de fichas das pontuações do ranking.
//
// Cada tabela tem um teto de registros e um índice pelo vencimento: os
// vencidos saem pela frente do índice, sem varrer a tabela. Cheia, ela recusa
// o registro novo (o pedido é tratado como limitado) em vez de largar um
// vivo: uma enxurrada de chaves novas nunca apaga a trava de ninguém.
//
// Um endereço IPv6 conta pelo seu /64 (quem tem um endereço tem o /64
// inteiro), e um IPv4 mapeado em IPv6 conta como o IPv4.

#include "site/instante.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sockaddr;

// A chave de contagem do endereço do cliente: o IPv4 em texto, ou o prefixo
// /64 do IPv6 ("2001:db8:1:2::/64"). "?" quando não há endereço.
std::string chave_endereco(const sockaddr* endereco);

// O mesmo, a partir do texto (IPv4 ou IPv6); um texto que não é endereço
// volta como está.
std::string chave_endereco(const std::string& texto);

// Registros com prazo. Os ponteiros devolvidos valem até a próxima mudança
// na tabela. Sem trava própria: quem usa guarda.
template <class Valor>
class TabelaComPrazo {
public:
    explicit TabelaComPrazo(std::size_t maximo) : maximo_(maximo) {}

    // Tira os registros que vencem até agora (incluído), pela ordem do índice.
    void expirar(Instante agora) {
        while (!indice_.empty() && indice_.begin()->first <= agora) {
            auto primeiro = indice_.begin();
            auto registro = registros_.find(*primeiro->second);
            indice_.erase(primeiro);
            registros_.erase(registro);
        }
    }

    Valor* achar(const std::string& chave) {
        auto r = registros_.find(chave);
        return r == registros_.end() ? nullptr : &r->second.valor;
    }

    std::optional<Instante> vencimento(const std::string& chave) const {
        auto r = registros_.find(chave);
        if (r == registros_.end()) return std::nullopt;
        return r->second.no_indice->first;
    }

    // Cria o registro (a chave ainda não pode existir); nullptr com a tabela cheia.
    Valor* criar(const std::string& chave, Instante vence) {
        if (cheia()) return nullptr;
        auto [r, novo] = registros_.try_emplace(chave);
        if (novo) r->second.no_indice = indice_.emplace(vence, &r->first);
        return &r->second.valor;
    }

    void mudar_vencimento(const std::string& chave, Instante vence) {
        auto r = registros_.find(chave);
        if (r == registros_.end()) return;
        indice_.erase(r->second.no_indice);
        r->second.no_indice = indice_.emplace(vence, &r->first);
    }

    void apagar(const std::string& chave) {
        auto r = registros_.find(chave);
        if (r == registros_.end()) return;
        indice_.erase(r->second.no_indice);
        registros_.erase(r);
    }

    bool cheia() const { return registros_.size() >= maximo_; }
    std::size_t tamanho() const { return registros_.size(); }

    // Quando o próximo registro vence (e abre uma vaga).
    std::optional<Instante> proximo_vencimento() const {
        if (indice_.empty()) return std::nullopt;
        return indice_.begin()->first;
    }

private:
    using Indice = std::multimap<Instante, const std::string*>;
    struct Registro {
        Valor valor{};
        typename Indice::iterator no_indice;
    };
    // Árvore, não hash: as chaves (e-mails) vêm de fora, e uma tabela de
    // hash sem semente aceitaria colisões fabricadas.
    std::map<std::string, Registro> registros_;
    Indice indice_;  // aponta para a chave dentro do nó de registros_, que não se move
    std::size_t maximo_;
};

// ---------------------------------------------------------------- login

// Falhas de login contadas em três tabelas:
// - por (conta, endereço) e por endereço, limites duros numa janela fixa
//   contada da primeira falha: passou, o endereço espera a janela acabar;
// - por conta, uma espera que cresce (dobra a cada falha além das livres)
//   para os endereços que já erraram nesta conta; e, passadas as falhas
//   livres, um orçamento pequeno de conferências por janela para todo
//   endereço que nunca entrou nela. Milhares de endereços (um /48 do IPv6
//   tem 65 536 /64) somam no máximo o orçamento, e não uma conferência cada.
//   Os últimos endereços de onde o dono entrou passam como sempre: quem
//   ataca a conta não tranca o dono de casa.
struct RegrasTentativas {
    int falhas_por_conta_e_endereco = 5;
    int falhas_por_endereco = 30;
    int falhas_livres_por_conta = 5;
    std::chrono::seconds espera_inicial{2};
    std::chrono::seconds espera_maxima{5 * 60};
    std::chrono::seconds janela{15 * 60};
    // 10 conferências por 15 minutos (uma a cada 90 s, em média) para os
    // endereços desconhecidos de uma conta sob ataque: uns 1 000 palpites
    // por dia, pouco contra uma senha de 8 caracteres, e o bastante para o
    // dono que erra duas vezes num lugar novo.
    int orcamento_por_conta = 10;
    std::chrono::seconds janela_orcamento{15 * 60};
    // Endereços de onde cada conta entrou, lembrados por 30 dias.
    int enderecos_conhecidos = 4;
    std::chrono::hours lembrar_enderecos{30 * 24};
    std::size_t registros_maximos = 100000;  // por tabela
};

struct Falhas {
    int quantas = 0;
    Instante ultima{};
    // Só na tabela das contas: conferências de endereços desconhecidos na
    // janela do orçamento que começou em orcamento_desde.
    int orcamento_usado = 0;
    Instante orcamento_desde{};
};

// Os endereços de onde uma conta entrou, do mais recente ao mais antigo.
struct Conhecidos {
    std::vector<std::string> enderecos;
};

// As tabelas de falhas. Qualquer thread pode usar as funções abaixo.
struct LimiteTentativas {
    explicit LimiteTentativas(RegrasTentativas r)
        : regras(r),
          por_endereco(r.registros_maximos),
          por_par(r.registros_maximos),
          por_conta(r.registros_maximos),
          conhecidos(r.registros_maximos) {}
    RegrasTentativas regras;
    std::mutex trava;  // guarda as quatro tabelas
    TabelaComPrazo<Falhas> por_endereco;
    TabelaComPrazo<Falhas> por_par;
    TabelaComPrazo<Falhas> por_conta;
    TabelaComPrazo<Conhecidos> conhecidos;  // por conta
};

// Quanto a tentativa teria de esperar, sem contar nada nem criar registro:
// a mesma decisão de comecar_tentativa, para a thread da rede recusar cedo
// o que nem entraria na fila. Zero quando ela seguiria.
RelogioMonotono::duration espera_da_tentativa(LimiteTentativas& limite, const std::string& conta,
                                              const std::string& endereco, Instante agora);

// Começa uma tentativa: devolve zero quando ela pode seguir, já contada como
// falha (várias ao mesmo tempo não passam todas), ou quanto falta esperar.
// Um endereço já barrado não cria registro nenhum; uma tabela cheia barra.
RelogioMonotono::duration comecar_tentativa(LimiteTentativas& limite, const std::string& conta,
                                            const std::string& endereco, Instante agora);

// A tentativa não chegou a conferir a senha (servidor ocupado, erro no
// banco): desconta o que comecar_tentativa contou.
void desfazer_tentativa(LimiteTentativas& limite, const std::string& conta, const std::string& endereco);

// Senha certa: desconta e esquece as falhas deste endereço nesta conta, e
// lembra o endereço como um dos conhecidos da conta. As do endereço e da
// conta vindas de outros lugares ficam.
void tentativa_certa(LimiteTentativas& limite, const std::string& conta, const std::string& endereco,
                     Instante agora);

// Registros nas tabelas de falhas (sem a dos endereços conhecidos).
std::size_t registros_de_tentativas(LimiteTentativas& limite);

// ---------------------------------------------------------------- balde

// Balde de fichas por endereço: cheio, deixa passar uma rajada; depois, uma
// ficha a cada intervalo. Guarda só o instante em que o balde estaria cheio
// de novo (a taxa de células genérica): chegou esse instante, o registro
// vence e sai, igual a um balde novo.
struct RegrasBalde {
    int rajada = 30;
    std::chrono::seconds intervalo{10};
    std::size_t registros_maximos = 100000;
};

struct Vazio {};

struct BaldeDeFichas {
    explicit BaldeDeFichas(RegrasBalde r) : regras(r), cheio_em(r.registros_maximos) {}
    RegrasBalde regras;
    std::mutex trava;
    TabelaComPrazo<Vazio> cheio_em;  // o vencimento é o instante do balde cheio
};

// Tira uma ficha do endereço: zero quando havia, senão quanto falta para a
// próxima (sem tirar nada). Com a tabela cheia, um endereço novo espera a
// próxima vaga. Qualquer thread pode chamar.
RelogioMonotono::duration tirar_ficha(BaldeDeFichas& balde, const std::string& endereco, Instante agora);

// Espera em segundos inteiros, arredondada para cima e de ao menos 1.
long long segundos_de_espera(RelogioMonotono::duration espera);
