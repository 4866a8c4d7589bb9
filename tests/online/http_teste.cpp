#include "apoio/apoio.h"
#include "online/http.h"
#include "online/servidor_falso.h"

#include <gtest/gtest.h>

using apoio::PedidoHttp;
using apoio::RespostaFalsa;
using apoio::ServidorFalso;

TEST(FormularioHttp, CodificaUtf8NaOrdemDosCampos) {
    struct Caso {
        CamposHttp campos;
        const char* corpo;
    };
    const Caso casos[] = {
        {{{"a", "b"}}, "a=b"},
        {{{"nome", "Zé Pato"}}, "nome=Z%C3%A9+Pato"},
        {{{"x", "&=+%/?#"}}, "x=%26%3D%2B%25%2F%3F%23"},
        {{{"k", "-._~AZaz09"}}, "k=-._~AZaz09"},
        {{{"z", "1"}, {"a", ""}, {"m", "{\"n\": 1}"}}, "z=1&a=&m=%7B%22n%22%3A+1%7D"},
        {{}, ""},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(codificar_formulario(c.campos), c.corpo);
        EXPECT_EQ(apoio::decodificar_formulario(c.corpo), c.campos);
    }
}

TEST(ClienteHttp, PostLevaCabecalhosECorpo) {
    ServidorFalso srv([](const PedidoHttp&) { return RespostaFalsa{201, "criado"}; });
    OpcoesHttp op;
    op.cabecalhos = {{"User-Agent", "Teste/1.0"}, {"Connection", "keep-alive"}};
    RespostaHttp r = http_post_form(srv.url("/p"), {{"nome", "Ção"}, {"pontos", "1"}}, op);
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.corpo, "criado");
    auto pedidos = srv.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    auto& p = pedidos[0];
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.corpo, "nome=%C3%87%C3%A3o&pontos=1");
    EXPECT_EQ(p.cabecalhos["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(p.cabecalhos["user-agent"], "Teste/1.0");
    // "Connection: close" vale sempre, mesmo que peçam outro valor.
    EXPECT_EQ(p.cabecalhos["connection"], "close");
}

TEST(ClienteHttp, SegueRedirecionamentoEValeAUltimaResposta) {
    ServidorFalso srv([](const PedidoHttp& p) {
        if (p.caminho == "/velho") return RespostaFalsa{302, "mudou", {{"Location", "/novo"}}};
        return RespostaFalsa{200, "chegou em " + p.caminho};
    });
    RespostaHttp r = http_post_form(srv.url("/velho"), {{"a", "1"}}, OpcoesHttp{});
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, "chegou em /novo");
    EXPECT_EQ(r.url_final, srv.url("/novo"));
}

TEST(ClienteHttp, FalhaSemRespostaViraValorComMensagem) {
    RespostaHttp r = http_get("http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/", OpcoesHttp{});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.erro.empty());
    EXPECT_EQ(r.status, 0);
    // Esquemas que não são http(s) nem chegam a ser tentados.
    RespostaHttp f = http_get("file:///etc/passwd", OpcoesHttp{});
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.corpo.empty());
}

TEST(ClienteHttp, DownloadParaArquivoConfereOTamanhoAnunciado) {
    apoio::PastaTemp pasta;
    const std::string inteiro(100000, 'z');
    ServidorFalso srv([&](const PedidoHttp& p) {
        RespostaFalsa r{200, p.caminho == "/curto" ? "pouco" : inteiro};
        r.cortar = p.caminho == "/curto";
        return r;
    });
    auto destino = pasta.caminho / "baixado.bin";
    RespostaHttp r = http_get_arquivo(srv.url("/inteiro"), destino, OpcoesHttp{});
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(r.tamanho_anunciado, 100000);
    EXPECT_EQ(apoio::ler(destino), inteiro);

    RespostaHttp curto = http_get_arquivo(srv.url("/curto"), destino, OpcoesHttp{});
    EXPECT_FALSE(curto.ok);
    EXPECT_FALSE(curto.erro.empty());
}
