// O manual do jogador (manual/manual.html): vai para a pasta do jogo, a ajuda
// do menu principal o nomeia, a página segue as regras que o leitor de tela
// precisa (sem scripts, imagens nem nada de fora; tabelas com legenda e
// cabeçalhos; âncoras que levam a algum lugar), e as tabelas de teclas não se
// afastam das teclas que as telas tratam.

#include "screens/teclas_telas.h"
#include "core/laco_tela.h"
#include "screens/galeria_sons.h"
#include "screens/menu.h"

#include "apoio/apoio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path MANUAL_FONTE = fs::path(BREJAVAL_FONTE_DIR) / "manual" / "manual.html";

// Texto visível de um trecho de HTML: sem marcas, entidades trocadas e
// espaços juntados, como o leitor de tela o lê.
std::string texto_visivel(const std::string& html) {
    std::string semmarcas;
    bool dentro = false;
    for (char c : html) {
        if (c == '<') dentro = true;
        if (!dentro) semmarcas += c;
        if (c == '>') dentro = false;
    }
    static const std::pair<const char*, const char*> ENTIDADES[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [entidade, caractere] : ENTIDADES) {
        for (std::size_t p = semmarcas.find(entidade); p != std::string::npos;
             p = semmarcas.find(entidade, p + 1))
            semmarcas.replace(p, std::string(entidade).size(), caractere);
    }
    std::string texto;
    for (char c : semmarcas) {
        const bool branco = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (branco) {
            if (!texto.empty() && texto.back() != ' ') texto += ' ';
        } else {
            texto += c;
        }
    }
    if (!texto.empty() && texto.back() == ' ') texto.pop_back();
    return texto;
}

// O trecho entre `abre` (a partir de `de`) e o `fecha` seguinte; `de` fica
// depois do `fecha`. Vazio e `de` = npos quando não há mais.
std::string proximo_trecho(const std::string& html, const std::string& abre, const std::string& fecha,
                           std::size_t& de) {
    const std::size_t inicio = html.find(abre, de);
    const std::size_t fim = inicio == std::string::npos ? inicio : html.find(fecha, inicio + abre.size());
    if (fim == std::string::npos) {
        de = std::string::npos;
        return "";
    }
    de = fim + fecha.size();
    return html.substr(inicio + abre.size(), fim - inicio - abre.size());
}

// O valor do atributo `nome` na marca de abertura (o texto até o primeiro '>').
std::string atributo(const std::string& marca, const std::string& nome) {
    const std::string chave = nome + "=\"";
    const std::size_t p = marca.substr(0, marca.find('>')).find(chave);
    if (p == std::string::npos) return "";
    const std::size_t fim = marca.find('"', p + chave.size());
    return marca.substr(p + chave.size(), fim - p - chave.size());
}

// Uma linha de uma tabela do manual: o cabeçalho da linha e a primeira célula.
struct LinhaManual {
    std::string tecla;
    std::string acao;
};

struct TabelaManual {
    std::string tela;  // data-tela; vazio nas tabelas que não são de teclas
    std::string legenda;
    std::vector<LinhaManual> linhas;
    std::size_t cabecalhos = 0;
    std::size_t cabecalhos_com_escopo = 0;
};

std::vector<TabelaManual> tabelas_do_manual(const std::string& html) {
    std::vector<TabelaManual> tabelas;
    for (std::size_t de = 0;;) {
        const std::string corpo = proximo_trecho(html, "<table", "</table>", de);
        if (de == std::string::npos) break;
        TabelaManual t;
        t.tela = atributo(corpo, "data-tela");
        std::size_t p = 0;
        t.legenda = texto_visivel(proximo_trecho(corpo, "<caption>", "</caption>", p));
        for (std::size_t c = corpo.find("<th"); c != std::string::npos; c = corpo.find("<th", c + 1)) {
            if (corpo.compare(c, 4, "<th>") != 0 && corpo.compare(c, 4, "<th ") != 0) continue;  // <thead>
            ++t.cabecalhos;
            if (!atributo(corpo.substr(c), "scope").empty()) ++t.cabecalhos_com_escopo;
        }
        for (std::size_t r = 0;;) {
            const std::string linha = proximo_trecho(corpo, "<tr>", "</tr>", r);
            if (r == std::string::npos) break;
            std::size_t q = 0;
            const std::string tecla = proximo_trecho(linha, "<th scope=\"row\">", "</th>", q);
            if (q == std::string::npos) continue;  // a linha de cabeçalho das colunas
            t.linhas.push_back({texto_visivel(tecla), texto_visivel(proximo_trecho(linha, "<td>", "</td>", q))});
        }
        tabelas.push_back(std::move(t));
    }
    return tabelas;
}

TEST(Manual, VaiParaAPastaDoJogoEAAjudaDoMenuPrincipalONomeia) {
    // Nos dois modos: a ajuda curta e a lista de teclas do modo acolhedor.
    for (const std::string& ajuda : {AJUDA_MENU_PRINCIPAL, texto_ajuda(ajuda::MENU_PRINCIPAL)}) {
        EXPECT_NE(ajuda.find("O manual completo está no arquivo manual.html, na pasta do jogo."), std::string::npos)
            << ajuda;
        EXPECT_NE(ajuda.find("F3 repete a última fala"), std::string::npos) << ajuda;
    }
    const fs::path instalado = fs::path(BREJAVAL_JOGO_DIR) / "manual.html";
    ASSERT_TRUE(fs::exists(instalado)) << instalado;
    EXPECT_EQ(apoio::ler(instalado), apoio::ler(MANUAL_FONTE)) << "a cópia da pasta do jogo está velha";
}

TEST(Manual, PaginaSimplesParaOLeitorDeTela) {
    const std::string html = apoio::ler(MANUAL_FONTE);
    ASSERT_FALSE(html.empty());

    struct Caso {
        const char* trecho;
        bool deve_ter;
        const char* por_que;
    };
    const Caso CASOS[] = {
        {"<html lang=\"pt-BR\">", true, "o leitor de tela escolhe a voz pela língua"},
        {"<meta charset=\"utf-8\">", true, "os acentos"},
        {"<title>", true, "o título da janela e da aba"},
        {"<main>", true, "o conteúdo principal"},
        {"<h1>", true, "o título da página"},
        {"<script", false, "nada de scripts"},
        {"<img", false, "nada de imagens"},
        {"<iframe", false, "nada de outras páginas dentro"},
        {"<object", false, "nada de objetos embutidos"},
        {"<embed", false, "nada de objetos embutidos"},
        {"<link", false, "nada de folhas de estilo de fora"},
        {"src=", false, "nada carregado de outro arquivo"},
        {"url(", false, "nada carregado pelo estilo"},
        {"@import", false, "nada carregado pelo estilo"},
        {"http://", false, "nada da rede"},
        {"https://", false, "nada da rede"},
    };
    for (const Caso& c : CASOS) {
        EXPECT_EQ(html.find(c.trecho) != std::string::npos, c.deve_ter) << c.trecho << ": " << c.por_que;
    }

    // Tabelas com legenda e todo cabeçalho dizendo se é de linha ou de coluna.
    const std::vector<TabelaManual> tabelas = tabelas_do_manual(html);
    EXPECT_GE(tabelas.size(), 10u);
    for (const TabelaManual& t : tabelas) {
        EXPECT_FALSE(t.legenda.empty()) << "tabela sem legenda: " << t.tela;
        EXPECT_EQ(t.cabecalhos_com_escopo, t.cabecalhos) << t.legenda;
        EXPECT_FALSE(t.linhas.empty()) << t.legenda;
        for (const LinhaManual& l : t.linhas) EXPECT_FALSE(l.acao.empty()) << t.legenda << ": " << l.tecla;
    }

    // Os ids não se repetem e todo link interno leva a um deles.
    std::set<std::string> ids;
    for (std::size_t p = html.find(" id=\""); p != std::string::npos; p = html.find(" id=\"", p + 1)) {
        const std::string id = atributo(html.substr(p + 1), "id");
        EXPECT_TRUE(ids.insert(id).second) << "id repetido: " << id;
    }
    for (const std::string atributo_ref : {"href=\"#", "aria-labelledby=\""}) {
        for (std::size_t p = html.find(atributo_ref); p != std::string::npos; p = html.find(atributo_ref, p + 1)) {
            const std::size_t inicio = p + atributo_ref.size();
            const std::string alvo = html.substr(inicio, html.find('"', inicio) - inicio);
            EXPECT_EQ(ids.count(alvo), 1u) << atributo_ref << alvo << "\" não leva a nenhum id";
        }
    }
}

// A tabela das teclas que valem em todas as telas (o histórico de falas).
const std::string TODAS_AS_TELAS = "Todas as telas";

std::vector<std::string> teclas(const std::vector<LinhaManual>& linhas) {
    std::vector<std::string> nomes;
    for (const LinhaManual& l : linhas) nomes.push_back(l.tecla);
    return nomes;
}

// Cada tela da tabela do jogo (a mesma que o F1 do modo acolhedor fala) tem no
// manual uma tabela só, marcada com data-tela, com as mesmas teclas na mesma
// ordem; o que cada uma faz o manual explica com as suas palavras. Uma tabela
// marcada para uma tela que o jogo não conhece é de uma tela que mudou de nome
// ou saiu.
TEST(Manual, TabelasDeTeclasIguaisAsDasTelas) {
    const std::vector<TabelaManual> tabelas = tabelas_do_manual(apoio::ler(MANUAL_FONTE));
    std::set<std::string> telas_do_jogo = {TODAS_AS_TELAS};
    for (const AjudaTela& tela : teclas_por_tela()) {
        telas_do_jogo.insert(tela.tela);
        std::vector<std::string> esperadas;
        for (const TeclaAjuda& t : tela.teclas) esperadas.push_back(t.tecla);
        int achadas = 0;
        for (const TabelaManual& t : tabelas) {
            if (t.tela != tela.tela) continue;
            ++achadas;
            EXPECT_EQ(teclas(t.linhas), esperadas) << "tabela de teclas do manual: " << tela.tela;
        }
        EXPECT_EQ(achadas, 1) << "tabelas do manual marcadas com data-tela=\"" << tela.tela << "\"";
    }
    for (const TabelaManual& t : tabelas) {
        if (!t.tela.empty()) {
            EXPECT_EQ(telas_do_jogo.count(t.tela), 1u) << "tela desconhecida no manual: " << t.tela;
        }
    }
}

// As teclas do histórico de falas, tratadas pelo laço de toda tela.
TEST(Manual, TeclasDoHistoricoDeFalas) {
    const std::vector<TabelaManual> tabelas = tabelas_do_manual(apoio::ler(MANUAL_FONTE));
    const std::vector<std::string> esperadas = {SDL_GetKeyName(TECLA_REPETIR_FALA), SDL_GetKeyName(TECLA_FALA_ANTERIOR),
                                                SDL_GetKeyName(TECLA_FALA_SEGUINTE)};
    int achadas = 0;
    for (const TabelaManual& t : tabelas) {
        if (t.tela != TODAS_AS_TELAS) continue;
        ++achadas;
        EXPECT_EQ(teclas(t.linhas), esperadas);
    }
    EXPECT_EQ(achadas, 1);
}

// A tabela dos sons usa os nomes que a galeria fala, na mesma ordem: quem
// aprendeu um som na galeria o acha no manual pelo mesmo nome.
TEST(Manual, SonsComOsNomesDaGaleria) {
    const std::vector<TabelaManual> tabelas = tabelas_do_manual(apoio::ler(MANUAL_FONTE));
    int achadas = 0;
    for (const TabelaManual& t : tabelas) {
        if (t.legenda != "Sons do jogo e o que eles dizem") continue;
        ++achadas;
        EXPECT_EQ(teclas(t.linhas), nomes_da_galeria());
    }
    EXPECT_EQ(achadas, 1);
}

}  // namespace
