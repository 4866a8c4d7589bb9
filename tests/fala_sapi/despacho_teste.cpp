// O despacho das falas da biblioteca do Windows, com saídas falsas: a ordem
// das saídas, a fala que muda de saída quando uma falha, o cancelamento que
// se junta à fala seguinte, o leitor pendurado largado no prazo e tentado de
// novo depois, e a espera da saída com limite.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fala_sapi/despacho.h"

namespace {

using despacho::Entrega;

// Uma saída falsa: anota o que recebe ("falar 1: texto", "calar",
// "braille: texto", "testar") e responde conforme `responde`. Com `prende`,
// cada chamada fica presa até `soltar`.
struct Falsa {
    std::mutex trava;
    std::condition_variable aviso;
    std::vector<std::string> chamadas;
    std::atomic<bool> responde{true};
    bool prende = false;  // sob trava
    bool solta = false;   // sob trava
    int presas_agora = 0;  // sob trava

    Entrega atender(const std::string& chamada) {
        std::unique_lock<std::mutex> l(trava);
        chamadas.push_back(chamada);
        if (prende) {
            ++presas_agora;
            aviso.notify_all();
            aviso.wait(l, [&] { return solta; });
            --presas_agora;
        }
        return responde ? Entrega::entregue : Entrega::falhou;
    }
    std::vector<std::string> vistas() {
        std::lock_guard<std::mutex> l(trava);
        return chamadas;
    }
    void esperar_presas(int n) {
        std::unique_lock<std::mutex> l(trava);
        aviso.wait(l, [&] { return presas_agora >= n; });
    }
    void soltar() {
        std::lock_guard<std::mutex> l(trava);
        solta = true;
        aviso.notify_all();
    }
};

std::string em_utf8(const std::u16string& t) { return std::string(t.begin(), t.end()); }  // só ASCII nos testes

despacho::Saida saida_de(const std::string& nome, std::shared_ptr<Falsa> f, bool com_braille = false) {
    despacho::Saida s;
    s.nome = nome;
    s.falar = [f](const std::u16string& t, bool interromper) {
        return f->atender(std::string("falar ") + (interromper ? "1" : "0") + ": " + em_utf8(t));
    };
    s.calar = [f] { f->atender("calar"); };
    if (com_braille) {
        s.braille = [f](const std::u16string& t) { return f->atender("braille: " + em_utf8(t)); };
        s.testar = [f] { return f->atender("testar"); };
    }
    return s;
}

// Três saídas como as do Windows, um relógio falso e um prazo curto.
struct Cenario {
    std::shared_ptr<Falsa> leitor = std::make_shared<Falsa>();
    std::shared_ptr<Falsa> outro = std::make_shared<Falsa>();
    std::shared_ptr<Falsa> voz = std::make_shared<Falsa>();
    std::shared_ptr<std::atomic<uint64_t>> relogio = std::make_shared<std::atomic<uint64_t>>(1000);
    std::shared_ptr<std::vector<std::string>> trocas = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<despacho::Despacho> d;

    explicit Cenario(unsigned prazo_ms = 5000) {
        despacho::Opcoes o;
        o.saidas = {saida_de("NVDA", leitor, true), saida_de("JAWS", outro), saida_de("SAPI", voz)};
        o.prazo_ms = prazo_ms;
        o.pausa_ms = 2000;
        o.max_presas = 2;
        o.agora_ms = [r = relogio] { return r->load(); };
        // Só a thread do despacho chama; o teste lê depois de esperar_fila.
        o.ao_trocar = [t = trocas](const std::string& s) { t->push_back(s); };
        d = despacho::criar(std::move(o));
    }
    ~Cenario() {
        for (auto* f : {leitor.get(), outro.get(), voz.get()}) f->soltar();
        despacho::encerrar(*d);
    }
    void falar(const std::u16string& t, bool interromper = true) {
        if (interromper) despacho::cancelar(*d);
        despacho::falar(*d, t);
    }
    void esperar() { ASSERT_TRUE(despacho::esperar_fila(*d, 10000)); }
};

TEST(DespachoFala, CadaFalaVaiParaAPrimeiraSaidaQueAceita) {
    struct Caso {
        const char* nome;
        bool leitor, outro, voz;
        std::vector<std::string> no_leitor, no_outro, na_voz;
        int atual;
    };
    const std::vector<Caso> casos = {
        {"leitor aberto", true, true, true, {"falar 1: Ola", "braille: Ola"}, {}, {}, 0},
        {"só o outro leitor", false, true, true, {"falar 1: Ola"}, {"falar 1: Ola"}, {}, 1},
        {"só a voz", false, false, true, {"falar 1: Ola"}, {"falar 1: Ola"}, {"falar 1: Ola"}, 2},
        {"nenhuma", false, false, false, {"falar 1: Ola"}, {"falar 1: Ola"}, {"falar 1: Ola"}, -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Cenario s;
        s.leitor->responde = c.leitor;
        s.outro->responde = c.outro;
        s.voz->responde = c.voz;
        // A braille falsa anota à parte; o leitor de verdade manda as duas numa chamada.
        despacho::cancelar(*s.d);
        despacho::falar(*s.d, u"Ola");
        if (c.leitor) despacho::braille(*s.d, u"Ola");
        s.esperar();
        EXPECT_EQ(s.leitor->vistas(), c.no_leitor);
        EXPECT_EQ(s.outro->vistas(), c.no_outro);
        EXPECT_EQ(s.voz->vistas(), c.na_voz);
        EXPECT_EQ(despacho::saida_atual(*s.d), c.atual);
    }
}

TEST(DespachoFala, LeitorQueAbreOuFechaEhNotadoNaLinhaSeguinteEAVozDeAntesSeCala) {
    Cenario s;
    s.leitor->responde = false;
    s.outro->responde = false;
    s.falar(u"Um");
    s.esperar();
    EXPECT_EQ(despacho::saida_atual(*s.d), 2);

    // O leitor abriu: a próxima linha já vai para ele, e a voz se cala.
    s.leitor->responde = true;
    s.falar(u"Dois", false);
    s.esperar();
    EXPECT_EQ(despacho::saida_atual(*s.d), 0);
    EXPECT_EQ(s.voz->vistas(), (std::vector<std::string>{"falar 1: Um", "calar"}));

    // Fechou: a mesma linha que falhou nele vai para a seguinte.
    s.leitor->responde = false;
    s.outro->responde = true;
    s.falar(u"Tres");
    s.esperar();
    EXPECT_EQ(s.outro->vistas(), (std::vector<std::string>{"falar 1: Um", "falar 1: Tres"}));
    EXPECT_EQ(*s.trocas, (std::vector<std::string>{"fala pelo SAPI.", "fala pelo NVDA.", "fala pelo JAWS."}));
}

TEST(DespachoFala, CancelarNaFilaViraFalaQueInterrompeEDescartaAsPendentes) {
    Cenario s;
    // A primeira fala prende o leitor: as seguintes esperam na fila.
    {
        std::lock_guard<std::mutex> l(s.leitor->trava);
        s.leitor->prende = true;
    }
    s.falar(u"Primeira", false);
    s.leitor->esperar_presas(1);
    s.falar(u"Segunda", false);
    s.falar(u"Terceira");  // cancela a segunda
    despacho::cancelar(*s.d);
    s.falar(u"Quarta", false);  // junta-se ao cancelamento: interrompe
    s.leitor->soltar();
    s.esperar();
    EXPECT_EQ(s.leitor->vistas(), (std::vector<std::string>{"falar 0: Primeira", "falar 1: Quarta"}));
    EXPECT_TRUE(s.voz->vistas().empty());
}

TEST(DespachoFala, LeitorPenduradoEhLargadoNoPrazoETentadoDeNovoDepois) {
    Cenario s(50);
    {
        std::lock_guard<std::mutex> l(s.leitor->trava);
        s.leitor->prende = true;
    }
    // Largado no prazo: a mesma linha sai pela seguinte.
    s.falar(u"Um");
    s.esperar();
    EXPECT_EQ(s.outro->vistas(), (std::vector<std::string>{"falar 1: Um"}));
    EXPECT_EQ(despacho::presas(*s.d, 0), 1u);

    // Na pausa ele nem é tentado.
    s.falar(u"Dois");
    s.esperar();
    EXPECT_EQ(s.leitor->vistas().size(), 1u);

    // Depois da pausa, de novo; outra chamada presa.
    *s.relogio += 2000;
    s.falar(u"Tres");
    s.esperar();
    EXPECT_EQ(s.leitor->vistas().size(), 2u);
    EXPECT_EQ(despacho::presas(*s.d, 0), 2u);

    // Com duas presas ele fica de fora mesmo depois da pausa: as threads presas têm limite.
    *s.relogio += 2000;
    s.falar(u"Quatro");
    s.esperar();
    EXPECT_EQ(s.leitor->vistas().size(), 2u);
    EXPECT_EQ(s.outro->vistas().back(), "falar 1: Quatro");
    s.outro->responde = false;
    s.voz->responde = false;
    s.falar(u"Perdida");
    s.esperar();
    EXPECT_EQ(s.trocas->back(), "sem fala: NVDA em pausa; JAWS falhou; SAPI falhou.");
    s.outro->responde = true;

    // Quando as chamadas voltam, ele é usado de novo.
    {
        std::lock_guard<std::mutex> l(s.leitor->trava);
        s.leitor->prende = false;
    }
    s.leitor->soltar();
    while (despacho::presas(*s.d, 0) > 0) std::this_thread::yield();
    s.falar(u"Cinco");
    s.esperar();
    EXPECT_EQ(s.leitor->vistas().back(), "falar 1: Cinco");
    EXPECT_EQ(despacho::saida_atual(*s.d), 0);
}

TEST(DespachoFala, EsperarAFilaTemLimiteComUmLeitorPendurado) {
    Cenario s(5000);
    {
        std::lock_guard<std::mutex> l(s.leitor->trava);
        s.leitor->prende = true;
    }
    s.falar(u"Um");
    s.leitor->esperar_presas(1);
    // A chamada presa ainda está no prazo dela: a espera desiste antes.
    EXPECT_FALSE(despacho::esperar_fila(*s.d, 20));
    // testar fica atrás da mesma chamada e volta sem resposta.
    s.leitor->soltar();
    s.esperar();
    EXPECT_EQ(despacho::testar(*s.d, 1722), 0u);
    s.leitor->responde = false;
    EXPECT_EQ(despacho::testar(*s.d, 1722), 1722u);
}

TEST(DespachoFala, EsperarAFilaEsperaAVozDeDentroDoProcesso) {
    auto voz = std::make_shared<Falsa>();
    auto esperou = std::make_shared<std::atomic<unsigned>>(0);
    despacho::Opcoes o;
    despacho::Saida s = saida_de("SAPI", voz);
    s.esperar_terminar = [esperou](unsigned ms) { *esperou = ms; };
    o.saidas = {s};
    auto d = despacho::criar(std::move(o));
    // Sem nada dito, não há o que esperar da voz.
    EXPECT_TRUE(despacho::esperar_fila(*d, 500));
    EXPECT_EQ(esperou->load(), 0u);
    despacho::falar(*d, u"Tchau");
    EXPECT_TRUE(despacho::esperar_fila(*d, 500));
    EXPECT_GT(esperou->load(), 0u);
    EXPECT_LE(esperou->load(), 500u);
    despacho::encerrar(*d);
}

}  // namespace
