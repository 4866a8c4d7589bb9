#include "site/limites.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

std::string texto_ipv4(const in_addr& a) {
    std::array<char, INET_ADDRSTRLEN> texto{};
    if (!inet_ntop(AF_INET, &a, texto.data(), texto.size())) return "?";
    return texto.data();
}

std::string chave_ipv6(const in6_addr& a) {
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
        in_addr v4{};
        std::memcpy(&v4, a.s6_addr + 12, sizeof(v4));
        return texto_ipv4(v4);
    }
    in6_addr prefixo = a;
    std::memset(prefixo.s6_addr + 8, 0, 8);
    std::array<char, INET6_ADDRSTRLEN> texto{};
    if (!inet_ntop(AF_INET6, &prefixo, texto.data(), texto.size())) return "?";
    return std::string(texto.data()) + "/64";
}

RelogioMonotono::duration espera_da_conta(const RegrasTentativas& r, int falhas) {
    RelogioMonotono::duration espera = r.espera_inicial;
    for (int i = r.falhas_livres_por_conta; i < falhas && espera < r.espera_maxima; ++i) espera *= 2;
    return std::min<RelogioMonotono::duration>(espera, r.espera_maxima);
}

// Quanto falta para a tabela cheia abrir uma vaga.
template <class Valor>
RelogioMonotono::duration ate_vaga(const TabelaComPrazo<Valor>& tabela, Instante agora) {
    auto vence = tabela.proximo_vencimento();
    return vence ? std::max<RelogioMonotono::duration>(*vence - agora, RelogioMonotono::duration(1))
                 : RelogioMonotono::duration(1);
}

std::string chave_par(const std::string& conta, const std::string& endereco) {
    // O e-mail não tem quebra de linha (a validação recusa controles).
    return conta + "\n" + endereco;
}

// Tira uma falha contada; o registro que fica sem nenhuma sai e libera a vaga.
void descontar(TabelaComPrazo<Falhas>& tabela, const std::string& chave) {
    Falhas* f = tabela.achar(chave);
    if (!f) return;
    if (--f->quantas <= 0) tabela.apagar(chave);
}

}  // namespace

std::string chave_endereco(const sockaddr* endereco) {
    if (!endereco) return "?";
    if (endereco->sa_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, endereco, sizeof(v4));
        return texto_ipv4(v4.sin_addr);
    }
    if (endereco->sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, endereco, sizeof(v6));
        return chave_ipv6(v6.sin6_addr);
    }
    return "?";
}

std::string chave_endereco(const std::string& texto) {
    in_addr v4{};
    if (inet_pton(AF_INET, texto.c_str(), &v4) == 1) return texto_ipv4(v4);
    in6_addr v6{};
    if (inet_pton(AF_INET6, texto.c_str(), &v6) == 1) return chave_ipv6(v6);
    return texto;
}

namespace {

bool conhecido(LimiteTentativas& limite, const std::string& conta, const std::string& endereco) {
    const Conhecidos* c = limite.conhecidos.achar(conta);
    return c && std::find(c->enderecos.begin(), c->enderecos.end(), endereco) != c->enderecos.end();
}

// A decisão, com a trava tomada e os vencidos já fora. Zero quando a
// tentativa segue; `do_orcamento` diz se ela gasta do orçamento da conta.
RelogioMonotono::duration decidir(LimiteTentativas& limite, const std::string& conta, const std::string& endereco,
                                  const std::string& par, Instante agora, bool& do_orcamento) {
    const RegrasTentativas& r = limite.regras;
    do_orcamento = false;
    // Barrado pelo endereço ou pelo par.
    Falhas* do_endereco = limite.por_endereco.achar(endereco);
    if (do_endereco && do_endereco->quantas >= r.falhas_por_endereco) {
        return *limite.por_endereco.vencimento(endereco) - agora;
    }
    Falhas* do_par = limite.por_par.achar(par);
    if (do_par && do_par->quantas >= r.falhas_por_conta_e_endereco) {
        return *limite.por_par.vencimento(par) - agora;
    }
    Falhas* da_conta = limite.por_conta.achar(conta);
    if (da_conta && da_conta->quantas >= r.falhas_livres_por_conta) {
        if (do_par) {
            Instante libera = da_conta->ultima + espera_da_conta(r, da_conta->quantas);
            if (agora < libera) return libera - agora;
        }
        if (!conhecido(limite, conta, endereco)) {
            // Janela fixa, contada da primeira conferência que gastou dela.
            const bool janela_nova = agora >= da_conta->orcamento_desde + r.janela_orcamento;
            if (!janela_nova && da_conta->orcamento_usado >= r.orcamento_por_conta) {
                return da_conta->orcamento_desde + r.janela_orcamento - agora;
            }
            do_orcamento = true;
        }
    }
    // Todos os registros que faltam, ou nenhum.
    if (!do_endereco && limite.por_endereco.cheia()) return ate_vaga(limite.por_endereco, agora);
    if (!do_par && limite.por_par.cheia()) return ate_vaga(limite.por_par, agora);
    if (!da_conta && limite.por_conta.cheia()) return ate_vaga(limite.por_conta, agora);
    return RelogioMonotono::duration::zero();
}

void expirar_tudo(LimiteTentativas& limite, Instante agora) {
    limite.por_endereco.expirar(agora);
    limite.por_par.expirar(agora);
    limite.por_conta.expirar(agora);
    limite.conhecidos.expirar(agora);
}

}  // namespace

RelogioMonotono::duration espera_da_tentativa(LimiteTentativas& limite, const std::string& conta,
                                              const std::string& endereco, Instante agora) {
    std::lock_guard<std::mutex> guarda(limite.trava);
    expirar_tudo(limite, agora);
    bool do_orcamento = false;
    return decidir(limite, conta, endereco, chave_par(conta, endereco), agora, do_orcamento);
}

RelogioMonotono::duration comecar_tentativa(LimiteTentativas& limite, const std::string& conta,
                                            const std::string& endereco, Instante agora) {
    const RegrasTentativas& r = limite.regras;
    const std::string par = chave_par(conta, endereco);
    std::lock_guard<std::mutex> guarda(limite.trava);
    expirar_tudo(limite, agora);
    bool do_orcamento = false;
    // Um endereço barrado não cria registro nenhum.
    if (auto espera = decidir(limite, conta, endereco, par, agora, do_orcamento);
        espera > RelogioMonotono::duration::zero()) {
        return espera;
    }
    Falhas* do_endereco = limite.por_endereco.achar(endereco);
    Falhas* do_par = limite.por_par.achar(par);
    Falhas* da_conta = limite.por_conta.achar(conta);
    if (!do_endereco) do_endereco = limite.por_endereco.criar(endereco, agora + r.janela);
    if (!do_par) do_par = limite.por_par.criar(par, agora + r.janela);
    if (!da_conta) da_conta = limite.por_conta.criar(conta, agora + r.janela);
    ++do_endereco->quantas;
    ++do_par->quantas;
    ++da_conta->quantas;
    da_conta->ultima = agora;
    if (do_orcamento) {
        if (agora >= da_conta->orcamento_desde + r.janela_orcamento) {
            da_conta->orcamento_desde = agora;
            da_conta->orcamento_usado = 0;
        }
        ++da_conta->orcamento_usado;
    }
    // A conta esquece as falhas uma janela depois da última, não da primeira:
    // sob ataque contínuo a espera não volta a zero a cada janela.
    limite.por_conta.mudar_vencimento(conta, agora + r.janela);
    return RelogioMonotono::duration::zero();
}

void desfazer_tentativa(LimiteTentativas& limite, const std::string& conta, const std::string& endereco) {
    std::lock_guard<std::mutex> guarda(limite.trava);
    descontar(limite.por_endereco, endereco);
    descontar(limite.por_par, chave_par(conta, endereco));
    descontar(limite.por_conta, conta);
}

void tentativa_certa(LimiteTentativas& limite, const std::string& conta, const std::string& endereco,
                     Instante agora) {
    std::lock_guard<std::mutex> guarda(limite.trava);
    // O endereço vai para a frente da lista; o mais antigo sai. Com a tabela
    // cheia a conta nova fica sem lista, e entra pelo orçamento como antes.
    Conhecidos* c = limite.conhecidos.achar(conta);
    if (!c) c = limite.conhecidos.criar(conta, agora + limite.regras.lembrar_enderecos);
    if (c) {
        auto& lista = c->enderecos;
        lista.erase(std::remove(lista.begin(), lista.end(), endereco), lista.end());
        lista.insert(lista.begin(), endereco);
        if (lista.size() > static_cast<std::size_t>(std::max(1, limite.regras.enderecos_conhecidos))) lista.pop_back();
        limite.conhecidos.mudar_vencimento(conta, agora + limite.regras.lembrar_enderecos);
    }
    // As falhas do endereço não são perdoadas: com uma conta própria, quem
    // sonda outras zeraria o limite do endereço a cada acerto.
    descontar(limite.por_endereco, endereco);
    limite.por_par.apagar(chave_par(conta, endereco));
    descontar(limite.por_conta, conta);
}

std::size_t registros_de_tentativas(LimiteTentativas& limite) {
    std::lock_guard<std::mutex> guarda(limite.trava);
    return limite.por_endereco.tamanho() + limite.por_par.tamanho() + limite.por_conta.tamanho();
}

RelogioMonotono::duration tirar_ficha(BaldeDeFichas& balde, const std::string& endereco, Instante agora) {
    const RelogioMonotono::duration intervalo = balde.regras.intervalo;
    // O balde cheio fica a até (rajada - 1) intervalos à frente de agora.
    // Até um milhão de fichas: mais que isso estouraria a conta em nanossegundos.
    const RelogioMonotono::duration folga = intervalo * (std::clamp(balde.regras.rajada, 1, 1000000) - 1);
    std::lock_guard<std::mutex> guarda(balde.trava);
    balde.cheio_em.expirar(agora);
    std::optional<Instante> cheio = balde.cheio_em.vencimento(endereco);
    if (!cheio) {
        if (balde.cheio_em.cheia()) return ate_vaga(balde.cheio_em, agora);
        balde.cheio_em.criar(endereco, agora + intervalo);
        return RelogioMonotono::duration::zero();
    }
    if (*cheio - agora > folga) return *cheio - agora - folga;
    balde.cheio_em.mudar_vencimento(endereco, *cheio + intervalo);
    return RelogioMonotono::duration::zero();
}

long long segundos_de_espera(RelogioMonotono::duration espera) {
    auto segundos = std::chrono::ceil<std::chrono::seconds>(espera).count();
    return std::max<long long>(1, segundos);
}
