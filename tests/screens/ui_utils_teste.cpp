/*
 * Checks the text helpers and the two entry prompts, entrar_texto and entrar_senha. The helpers
 * are called directly; the prompts run their own loop over SDL events queued by frame in roteiro,
 * and each run is judged by the string it returns and by the lines captured in fala. Frames have
 * to be queued before roteiro.comecar and the call to the prompt. Several tests loop over tables
 * with one fixture, so captured speech is cleared between cases.
 */
#include "core/fala.h"
#include "core/fala_costura.h"
#include "core/texto.h"
#include "screens/apoio_telas.h"
#include "screens/ui_utils.h"

#include <gtest/gtest.h>

namespace {

using apoio::fechar;
using apoio::tecla;
using apoio::texto;

TEST(TextoImprimivel, CategoriasUnicode) {
    // The whole string has to be printable and not empty: "ab" passes, "a\tb" fails because of the
    // tab. The plain space is accepted, while the no-break space, the em space and the line
    // separator are not. The zero-width, private-use and unassigned code points fail too, as does
    // "\xff", which is not valid UTF-8.
    struct Caso {
        const char* texto;
        bool imprimivel;
    } casos[] = {
        {"a", true},         {"ç", true},          {" ", true},           {"€", true},
        {"😀", true},        {"ab", true},         {"", false},           {"\t", false},
        {"\x7f", false},     {"\u00a0", false},    {"\u2003", false},     {"\u2028", false},
        {"\u200b", false},   {"\ue000", false},    {"\u0378", false},     {"a\tb", false},
        {"\xff", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(texto_imprimivel(c.texto), c.imprimivel);
    }
    // Characters, not bytes: this string takes 10 bytes in UTF-8 but counts as 5.
    EXPECT_EQ(contar_caracteres("ação😀"), 5u);
    // The last character takes two bytes and both must go, or a broken sequence would remain.
    EXPECT_EQ(sem_ultimo_caractere("açã"), "aç");
    EXPECT_EQ(sem_ultimo_caractere(""), "");
}

class EntradaTeste : public apoio::TelaTeste {};

struct CasoEntrada {
    const char* nome;
    bool mascarado;
    int maximo;
    std::vector<std::vector<SDL_Event>> quadros;
    std::string resultado;
    // The prompt itself is left out here and put in front by the loop, since it depends on
    // mascarado.
    std::vector<std::string> falas;  // depois do pedido
};

TEST_F(EntradaTeste, TabelaDeEntradas) {
    const SDL_Event ret = tecla(SDLK_RETURN);
    const SDL_Event bs = tecla(SDLK_BACKSPACE);
    const SDL_Event f2 = tecla(SDLK_F2);
    // With a maximum of 2, "a" fits, "bc" would make 3 and is dropped whole, and "d" still fits,
    // giving "ad". Enter lets the rest of its frame be read, so a "z" behind it counts; Escape and
    // closing the window return empty at once, and what follows them is neither added nor spoken.
    const std::vector<CasoEntrada> casos = {
        {"máximo ignora sem falar", false, 3, {{texto("a"), texto("b"), texto("c"), texto("d")}, {ret}}, "abc",
         {"a", "b", "c"}},
        {"backspace libera um lugar", false, 3, {{texto("a"), texto("b"), texto("c"), bs, texto("d")}, {ret}}, "abd",
         {"a", "b", "c", "d"}},
        {"backspace no vazio", false, 40, {{bs, texto("x")}, {ret}}, "x", {"x"}},
        {"máximo em caracteres, não bytes", false, 2, {{texto("é"), texto("ç"), texto("ã")}, {ret}}, "éç",
         {"é", "ç"}},
        {"tecla cujo texto passaria do máximo é ignorada inteira", false, 2,
         {{texto("a"), texto("bc"), texto("d")}, {ret}}, "ad", {"a", "d"}},
        {"mascarada fala caractere e F2 só a conta", true, 80, {{texto("s"), texto("é"), f2}, {ret}}, "sé",
         {"caractere", "caractere", "Senha com 2 caracteres."}},
        {"F2 na entrada comum", false, 40, {{f2, texto("ã"), texto(" "), f2}, {ret}}, "ã ",
         {"Texto atual: Vazio", "ã", " ", "Texto atual: ã "}},
        {"tab, setas e teclas sem texto ignoradas", false, 40,
         {{tecla(SDLK_TAB), texto("\t"), tecla(SDLK_LEFT), tecla(SDLK_UP), tecla(SDLK_F6), texto("\u200b")},
          {texto("a"), ret}},
         "a", {"a"}},
        {"letra depois do Enter no mesmo quadro conta", false, 40, {{texto("a")}, {ret, texto("z")}}, "az",
         {"a", "z"}},
        {"enter no vazio", false, 40, {{ret}}, "", {}},
        {"escape cancela na hora", false, 40, {{texto("a")}, {tecla(SDLK_ESCAPE), texto("b"), ret}}, "", {"a"}},
        {"janela fechada cancela", true, 40, {{texto("a")}, {fechar(), ret}}, "", {"caractere"}},
        {"texto é dado, não comando", false, 40, {{texto("{"), texto("%"), texto("s"), texto("}")}, {ret}}, "{%s}",
         {"{", "%", "s", "}"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        fala.falas.clear();
        for (const auto& q : c.quadros) roteiro.quadro(q);
        roteiro.comecar();
        Relogio relogio;
        std::string r = c.mascarado ? entrar_senha(tela, relogio, "Senha:", c.maximo)
                                    : entrar_texto(tela, relogio, "Nome:", c.maximo);
        EXPECT_EQ(r, c.resultado);
        std::vector<std::string> esperadas = {c.mascarado ? "Senha:" : "Nome:"};
        esperadas.insert(esperadas.end(), c.falas.begin(), c.falas.end());
        EXPECT_EQ(fala.textos(), esperadas);
        // Each captured line is a pair of text and flag; the flag has to be true for the prompt
        // and for the echoes alike.
        for (const auto& f : fala.falas) EXPECT_TRUE(f.second) << f.first;
        // An empty script means the prompt read up to the last frame and did not return early.
        EXPECT_TRUE(roteiro.quadros.empty());
        // Expectations do not stop the loop, so leftovers of a failed case are dropped before they
        // can feed the next one.
        roteiro.limpar();
    }
}

TEST_F(EntradaTeste, EnterTocaConfirmarEDesligaAEntradaDeTexto) {
    // Text input starts switched off, so the state checked at the end does not depend on what ran
    // before.
    SDL_StopTextInput();
    roteiro.quadro({texto("a")}).quadro({tecla(SDLK_RETURN)});
    roteiro.comecar();
    Relogio relogio;
    EXPECT_EQ(entrar_texto(tela, relogio, "Nome:"), "a");
    // The list is compared whole: typing the letter plays no sound.
    EXPECT_EQ(sons_tocados(), std::vector<std::string>{"confirmar.mp3"});
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(EntradaTeste, MaximoPadraoEQuarenta) {
    std::vector<SDL_Event> muitos;
    for (int i = 0; i < 45; ++i) muitos.push_back(texto("x"));
    roteiro.quadro(muitos).quadro({tecla(SDLK_RETURN)});
    roteiro.comecar();
    Relogio relogio;
    EXPECT_EQ(entrar_texto(tela, relogio, "Nome:"), std::string(40, 'x'));
    // The prompt plus 40 echoed letters. The 5 letters over the default maximum are dropped
    // without speech.
    EXPECT_EQ(fala.falas.size(), 41u);
}

}  // namespace

namespace {

// As teclas do histórico na entrada: falam sem mexer no texto digitado, e na
// senha o histórico só guarda "caractere", nunca o que foi digitado.
TEST_F(EntradaTeste, TeclasDoHistoricoFalamSemMexerNoTexto) {
    // After "a" and "b" the history holds the prompt and two echoes. F3 repeats the latest line,
    // the first F4 reads entry 3 of 3 and the next two go back to 2 and 1, then F5 moves forward
    // to 2.
    const std::vector<SDL_Event> historico = {tecla(SDLK_F3), tecla(SDLK_F4), tecla(SDLK_F4),
                                              tecla(SDLK_F4), tecla(SDLK_F5)};
    struct Caso {
        const char* nome;
        bool mascarado;
        std::string resultado;
        std::vector<std::string> falas;
    } casos[] = {
        {"comum", false, "abc", {"Nome:", "a", "b", "b", "b. 3 de 3.", "a. 2 de 3.", "Nome: 1 de 3.", "a. 2 de 3.", "c"}},
        {"senha", true, "abc",
         {"Senha:", "caractere", "caractere", "caractere", "caractere. 3 de 3.", "caractere. 2 de 3.", "Senha: 1 de 3.",
          "caractere. 2 de 3.", "caractere"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Built anew for each case: the "de 3" positions and the final count of 4 hold only if the
        // history starts empty.
        costura::HistoricoFalasVazio vazio;
        fala.falas.clear();
        std::vector<SDL_Event> quadro = {texto("a"), texto("b")};
        quadro.insert(quadro.end(), historico.begin(), historico.end());
        // The "c" typed after browsing must land behind "ab", which shows that the history keys
        // left the text alone.
        roteiro.quadro(quadro).quadro({texto("c"), tecla(SDLK_RETURN)});
        roteiro.comecar();
        Relogio relogio;
        std::string r = c.mascarado ? entrar_senha(tela, relogio, "Senha:") : entrar_texto(tela, relogio, "Nome:");
        EXPECT_EQ(r, c.resultado);
        EXPECT_EQ(fala.textos(), c.falas);
        for (const std::string& m : falas_do_historico()) {
            if (c.mascarado) {
                EXPECT_TRUE(m == "Senha:" || m == "caractere") << m;
            }
        }
        // The prompt and three echoes. The five replayed lines were spoken but not stored,
        // otherwise browsing would make the history grow.
        EXPECT_EQ(falas_do_historico().size(), 4u);
    }
}

}  // namespace
