// Tabelas de limites do site com um relógio de mentira: as tentativas de
// login (quem ataca não tranca o dono; a tabela não se esvazia nem cresce sem
// fim) e o balde de fichas das pontuações.

#include "site/limites.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Duracao = RelogioMonotono::duration;

const Instante T0 = Instante{} + 1000h;

TEST(ChaveEndereco, Ipv4ComoEstaIpv6PeloPrefixo64EMapeadoComoIpv4) {
    struct Caso {
        const char* texto;
        const char* chave;
    };
    const Caso casos[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::ffff:c000:207", "192.0.2.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:FFFF:FFFF:FFFF:FFFF", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"?", "?"},
        {"", ""},
        {"999.1.1.1", "999.1.1.1"},
    };
    for (const auto& caso : casos) EXPECT_EQ(chave_endereco(std::string(caso.texto)), caso.chave) << caso.texto;

    // Do socket, como o servidor lê.
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8:1:2:3:4:5:6", &v6.sin6_addr);
    EXPECT_EQ(chave_endereco(reinterpret_cast<const sockaddr*>(&v6)), "2001:db8:1:2::/64");
    inet_pton(AF_INET6, "::ffff:127.0.0.9", &v6.sin6_addr);
    EXPECT_EQ(chave_endereco(reinterpret_cast<const sockaddr*>(&v6)), "127.0.0.9");
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.8", &v4.sin_addr);
    EXPECT_EQ(chave_endereco(reinterpret_cast<const sockaddr*>(&v4)), "127.0.0.8");
    EXPECT_EQ(chave_endereco(static_cast<const sockaddr*>(nullptr)), "?");
}

TEST(TabelaComPrazo, VenceNaOrdemDoIndiceECheiaRecusaONovoSemLargarOsVivos) {
    TabelaComPrazo<int> t(3);
    *t.criar("a", T0 + 30s) = 1;
    *t.criar("b", T0 + 10s) = 2;
    *t.criar("c", T0 + 20s) = 3;
    EXPECT_TRUE(t.cheia());
    EXPECT_EQ(t.criar("d", T0 + 5s), nullptr);
    EXPECT_EQ(t.proximo_vencimento(), T0 + 10s);
    // "b" ganha prazo: agora "c" é o próximo.
    t.mudar_vencimento("b", T0 + 40s);
    EXPECT_EQ(t.proximo_vencimento(), T0 + 20s);

    t.expirar(T0 + 19s);
    EXPECT_EQ(t.tamanho(), 3u);
    t.expirar(T0 + 20s);  // vence no próprio instante
    EXPECT_EQ(t.achar("c"), nullptr);
    ASSERT_NE(t.achar("a"), nullptr);
    EXPECT_EQ(*t.achar("a"), 1);
    ASSERT_NE(t.criar("d", T0 + 50s), nullptr);
    t.apagar("a");
    EXPECT_EQ(t.vencimento("a"), std::nullopt);
    EXPECT_EQ(t.vencimento("b"), T0 + 40s);
    t.expirar(T0 + 1h);
    EXPECT_EQ(t.tamanho(), 0u);
    EXPECT_EQ(t.proximo_vencimento(), std::nullopt);
}

// Um relógio que só anda quando o teste manda.
struct Tentativas {
    LimiteTentativas limite;
    Instante agora = T0;
    explicit Tentativas(RegrasTentativas r = {}) : limite(r) {}
    // Uma tentativa que termina em senha errada: zero quando passou.
    Duracao errar(const std::string& conta, const std::string& endereco) {
        return comecar_tentativa(limite, conta, endereco, agora);
    }
    Duracao acertar(const std::string& conta, const std::string& endereco) {
        Duracao espera = comecar_tentativa(limite, conta, endereco, agora);
        if (espera == Duracao::zero()) tentativa_certa(limite, conta, endereco, agora);
        return espera;
    }
};

TEST(LimiteTentativas, QuemErraDeUmEnderecoNaoTrancaODonoQueVemDeOutro) {
    Tentativas t;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(t.errar("ana@x.com", "10.0.0.66"), Duracao::zero()) << i;
    t.agora += 1s;
    // O atacante espera a janela de 15 minutos; o dono entra na hora.
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.66"), 15min - 1s);
    EXPECT_EQ(t.acertar("ana@x.com", "10.0.0.1"), Duracao::zero());
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.66"), 15min - 1s);
    // Outra conta, do mesmo endereço do atacante, ainda pode tentar.
    EXPECT_EQ(t.errar("bia@x.com", "10.0.0.66"), Duracao::zero());

    // Um segundo endereço do atacante: a primeira tentativa passa (ele ainda
    // não errou nesta conta); depois, a espera da conta, que dobra a cada falha.
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.67"), Duracao::zero());
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.67"), 4s);  // 6 falhas: 2 s dobrados uma vez
    t.agora += 4s;
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.67"), Duracao::zero());
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.67"), 8s);
    // Nada disso alcança o dono num endereço sem falhas nesta conta, nem um
    // endereço que só errou noutra conta.
    EXPECT_EQ(t.acertar("ana@x.com", "10.0.0.2"), Duracao::zero());
    EXPECT_EQ(t.acertar("ana@x.com", "10.0.0.1"), Duracao::zero());
    EXPECT_EQ(t.acertar("ana@x.com", "2001:db8:9::1"), Duracao::zero());

    // A janela passa: o primeiro endereço tenta de novo.
    t.agora = T0 + 15min;
    EXPECT_EQ(t.errar("ana@x.com", "10.0.0.66"), Duracao::zero());
}

TEST(LimiteTentativas, EsperaDaContaDobraAteOTetoESoSomeUmaJanelaDepoisDaUltimaFalha) {
    // Só a espera: o orçamento de endereços desconhecidos tem teste próprio.
    RegrasTentativas regras;
    regras.orcamento_por_conta = 1000;
    Tentativas t(regras);
    // Muitos endereços, uma falha cada: cada um é novo na conta e passa.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(t.errar("ana@x.com", "10.1.0." + std::to_string(i)), Duracao::zero()) << i;
        t.agora += 1s;
    }
    // 20 falhas: 2 s dobrados 15 vezes passaria de 5 minutos; fica no teto,
    // contado da última falha.
    EXPECT_EQ(t.errar("ana@x.com", "10.1.0.3"), 5min - 1s);
    t.agora += 5min;
    EXPECT_EQ(t.errar("ana@x.com", "10.1.0.3"), Duracao::zero());
    // Passaram 15 minutos da primeira falha, não da última: a conta ainda
    // lembra, e um endereço que erra nela volta a esperar o teto.
    t.agora += 11min;
    EXPECT_EQ(t.errar("ana@x.com", "10.1.0.60"), Duracao::zero());
    EXPECT_EQ(t.errar("ana@x.com", "10.1.0.60"), 5min);
    // 15 minutos sem falha nenhuma: tudo esquecido.
    t.agora += 15min;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.errar("ana@x.com", "10.1.0.60"), Duracao::zero()) << i;
}

// Passadas as falhas livres da conta, os endereços que nunca entraram nela
// dividem um orçamento de conferências por janela; os conhecidos (os últimos
// de onde o dono entrou) não gastam dele. A recusa cedo da thread da rede
// decide igual, sem contar nada.
TEST(LimiteTentativas, OrcamentoDaContaParaDesconhecidosEConhecidosPassam) {
    RegrasTentativas regras;
    regras.orcamento_por_conta = 3;
    regras.enderecos_conhecidos = 2;
    Tentativas t(regras);
    ASSERT_EQ(t.acertar("ana@x.com", "10.0.0.1"), Duracao::zero());  // casa
    ASSERT_EQ(t.acertar("ana@x.com", "10.0.0.2"), Duracao::zero());  // trabalho
    for (int i = 0; i < 5; ++i) ASSERT_EQ(t.errar("ana@x.com", "10.9.0.1"), Duracao::zero()) << i;
    // Três endereços novos gastam o orçamento; o quarto espera a janela dele.
    for (int i = 2; i <= 4; ++i) ASSERT_EQ(t.errar("ana@x.com", "10.9.0." + std::to_string(i)), Duracao::zero()) << i;
    t.agora += 1min;
    EXPECT_EQ(espera_da_tentativa(t.limite, "ana@x.com", "10.9.0.5", t.agora), 14min);
    EXPECT_EQ(t.errar("ana@x.com", "10.9.0.5"), 14min);
    EXPECT_EQ(t.errar("ana@x.com", "2001:db8:7::1"), 14min);
    // Os conhecidos entram na hora, mesmo sem orçamento.
    EXPECT_EQ(espera_da_tentativa(t.limite, "ana@x.com", "10.0.0.1", t.agora), Duracao::zero());
    EXPECT_EQ(t.acertar("ana@x.com", "10.0.0.1"), Duracao::zero());
    EXPECT_EQ(t.acertar("ana@x.com", "10.0.0.2"), Duracao::zero());
    // Outra conta tem o seu próprio orçamento.
    EXPECT_EQ(t.errar("bia@x.com", "10.9.0.5"), Duracao::zero());
    // A janela do orçamento acaba: mais três.
    t.agora += 14min;
    for (int i = 6; i <= 8; ++i) EXPECT_EQ(t.errar("ana@x.com", "10.9.0." + std::to_string(i)), Duracao::zero()) << i;
    EXPECT_GT(t.errar("ana@x.com", "10.9.0.9"), Duracao::zero());

    // Só os dois últimos endereços de onde ela entrou são lembrados.
    ASSERT_EQ(t.acertar("bia@x.com", "10.0.0.1"), Duracao::zero());
    Tentativas u(regras);
    for (const char* e : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) ASSERT_EQ(u.acertar("ana@x.com", e), Duracao::zero());
    for (int i = 0; i < 5; ++i) ASSERT_EQ(u.errar("ana@x.com", "10.9.0.1"), Duracao::zero()) << i;
    for (int i = 2; i <= 4; ++i) ASSERT_EQ(u.errar("ana@x.com", "10.9.0." + std::to_string(i)), Duracao::zero()) << i;
    EXPECT_GT(u.acertar("ana@x.com", "10.0.0.1"), Duracao::zero());
    EXPECT_EQ(u.acertar("ana@x.com", "10.0.0.3"), Duracao::zero());
}

TEST(LimiteTentativas, EnderecoBarradoNaoCriaRegistrosETabelaCheiaRecusaONovo) {
    RegrasTentativas regras;
    regras.registros_maximos = 40;
    Tentativas t(regras);
    // 30 falhas do mesmo endereço, cada uma numa conta: o endereço fica barrado.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(t.errar("sonda" + std::to_string(i) + "@x.com", "10.0.0.66"), Duracao::zero()) << i;
    }
    const std::size_t antes = registros_de_tentativas(t.limite);
    EXPECT_EQ(antes, 61u);  // o endereço, 30 pares e 30 contas
    // Uma enxurrada de contas novas do endereço barrado: nenhum registro novo.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.errar("nova" + std::to_string(i) + "@x.com", "10.0.0.66"), 15min);
    EXPECT_EQ(registros_de_tentativas(t.limite), antes);

    // Dez contas de outro endereço enchem as tabelas de pares e de contas.
    t.agora += 1min;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(t.errar("outra" + std::to_string(i) + "@x.com", "10.0.0.7"), Duracao::zero()) << i;
    }
    // Cheia: o novo espera o primeiro registro vencer; nenhum vivo sai.
    EXPECT_EQ(t.errar("nova@x.com", "10.0.0.8"), 14min);
    EXPECT_EQ(t.errar("sonda0@x.com", "10.0.0.66"), 14min);
    // Quem já tem registro segue contando (e barrando) normalmente.
    EXPECT_EQ(t.errar("outra0@x.com", "10.0.0.7"), Duracao::zero());
    EXPECT_EQ(registros_de_tentativas(t.limite), antes + 21);
    // Os registros da sonda vencem: há vaga de novo.
    t.agora = T0 + 15min;
    EXPECT_EQ(t.errar("nova@x.com", "10.0.0.8"), Duracao::zero());
}

TEST(LimiteTentativas, TentativaDesfeitaNaoContaENaoOcupaVaga) {
    Tentativas t;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(t.errar("ana@x.com", "10.0.0.5"), Duracao::zero()) << i;
        desfazer_tentativa(t.limite, "ana@x.com", "10.0.0.5");
    }
    EXPECT_EQ(registros_de_tentativas(t.limite), 0u);
    // Um acerto esquece as falhas do endereço nesta conta; as do endereço e
    // da conta ficam.
    ASSERT_EQ(t.errar("ana@x.com", "10.0.0.5"), Duracao::zero());
    ASSERT_EQ(t.acertar("ana@x.com", "10.0.0.5"), Duracao::zero());
    EXPECT_EQ(registros_de_tentativas(t.limite), 2u);  // a falha: o endereço e a conta
}

TEST(BaldeDeFichas, RajadaDepoisUmaFichaPorIntervaloEBaldeCheioSaiDaTabela) {
    BaldeDeFichas balde(RegrasBalde{});
    Instante agora = T0;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(tirar_ficha(balde, "10.0.0.5", agora), Duracao::zero()) << i;
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.5", agora), 10s);
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.5", agora), 10s);  // a recusa não gasta ficha
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.6", agora), Duracao::zero());
    agora += 9s;
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.5", agora), 1s);
    agora += 1s;
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.5", agora), Duracao::zero());
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.5", agora), 10s);
    EXPECT_EQ(segundos_de_espera(10s), 10);
    EXPECT_EQ(segundos_de_espera(1ms), 1);
    EXPECT_EQ(segundos_de_espera(9001ms), 10);

    // 300 s depois do último uso o balde estaria cheio: o registro sai.
    agora += 300s;
    EXPECT_EQ(tirar_ficha(balde, "10.0.0.7", agora), Duracao::zero());
    EXPECT_EQ(balde.cheio_em.tamanho(), 1u);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(tirar_ficha(balde, "10.0.0.5", agora), Duracao::zero()) << i;
}

TEST(BaldeDeFichas, TabelaCheiaRecusaEnderecoNovoAteUmVencer) {
    RegrasBalde regras;
    regras.registros_maximos = 2;
    BaldeDeFichas balde(regras);
    ASSERT_EQ(tirar_ficha(balde, "a", T0), Duracao::zero());
    ASSERT_EQ(tirar_ficha(balde, "b", T0 + 4s), Duracao::zero());
    EXPECT_EQ(tirar_ficha(balde, "c", T0 + 5s), 5s);
    // Os que estão na tabela continuam com o seu balde.
    EXPECT_EQ(tirar_ficha(balde, "a", T0 + 5s), Duracao::zero());
    // "a" agora vence em T0 + 20 s; "b" em T0 + 14 s, e abre a vaga.
    EXPECT_EQ(tirar_ficha(balde, "c", T0 + 6s), 8s);
    EXPECT_EQ(tirar_ficha(balde, "c", T0 + 14s), Duracao::zero());
}

}  // namespace
