// Confere os sons e as músicas que a compilação gera na raiz do jogo: cada
// arquivo existe, está no formato da extensão, decodifica no SDL2_mixer, tem
// duração que faz sentido, não é silêncio e não estoura.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Como o jogo usa o arquivo: efeito (Mix_LoadWAV), passo (Mix_LoadWAV, curto)
// ou fluxo de música (Mix_LoadMUS: músicas e briefings).
enum class Uso { efeito, passo, musica };

struct Esperado {
    std::string pasta;  // "game" ou "passos"
    std::string nome;
    Uso uso;
    double min_s;  // duração mínima aceitável, em segundos
    double max_s;  // duração máxima aceitável
};

std::vector<Esperado> tabela() {
    std::vector<Esperado> t;
    auto efeito = [&](const char* nome, double max_s = 5.0) { t.push_back({"game", nome, Uso::efeito, 0.02, max_s}); };
    auto musica = [&](const char* nome) { t.push_back({"game", nome, Uso::musica, 15.0, 45.0}); };
    auto briefing = [&](const char* nome) { t.push_back({"game", nome, Uso::musica, 6.0, 40.0}); };

    for (const char* n : {"logo.mp3", "mover.mp3", "confirmar.mp3", "tiro.mp3", "item.ogg", "recarregar.wav",
                          "dano.wav", "click_vazio.wav", "bip.wav", "pato.wav", "boa.wav", "pato_voando.wav",
                          "asa_batendo.wav", "alerta.wav", "ovo.wav", "uni_chamada.wav", "uni_grito.wav",
                          "uni_passo.wav", "madeira.ogg", "pedra.ogg", "porta.ogg", "parede.wav", "apito.wav",
                          "moeda.wav", "erro_dinheiro.wav"}) {
        efeito(n);
    }
    // Tocado como passo dentro da loja: curto como os outros passos.
    efeito("unstableplankstep1.ogg", 1.0);
    for (const char* terreno : {"shortgrassstep", "claystep", "deepsandstep", "marshstep", "unstableplankstep"}) {
        for (int i = 1; i <= 4; ++i) {
            t.push_back({"passos", terreno + std::to_string(i) + ".ogg", Uso::passo, 0.05, 1.0});
        }
    }
    for (const char* n : {"musica_fundo.mp3", "trilhalagoa.ogg", "menu_missoes.mp3", "radio_loja.ogg", "missao1.mp3",
                          "missao2.mp3", "missao3.mp3", "missao4.mp3", "missao5.mp3"}) {
        musica(n);
    }
    for (const char* n : {"m1_tambri.mp3", "m2_oduvar.mp3", "m3_velmo.mp3", "m4_sarvo.mp3", "m5_kaspel.mp3"}) {
        briefing(n);
    }
    return t;
}

// Nome legível do caso nas mensagens do GoogleTest.
void PrintTo(const Esperado& e, std::ostream* os) { *os << e.pasta << "/" << e.nome; }

fs::path caminho(const Esperado& e) { return fs::path(BREJAVAL_JOGO_DIR) / "sons" / e.pasta / e.nome; }

std::string extensao(const std::string& nome) { return nome.substr(nome.rfind('.') + 1); }

// Os primeiros bytes dizem o formato real do arquivo.
std::string formato_pelo_conteudo(const fs::path& arq) {
    std::ifstream in(arq, std::ios::binary);
    unsigned char c[12] = {};
    in.read(reinterpret_cast<char*>(c), sizeof c);
    if (in.gcount() < 12) return "curto";
    if (std::equal(c, c + 4, "RIFF") && std::equal(c + 8, c + 12, "WAVE")) return "wav";
    if (std::equal(c, c + 4, "OggS")) return "ogg";
    if (std::equal(c, c + 3, "ID3") || (c[0] == 0xFF && (c[1] & 0xE0) == 0xE0)) return "mp3";
    return "desconhecido";
}

using Chunk = std::unique_ptr<Mix_Chunk, void (*)(Mix_Chunk*)>;
using Musica = std::unique_ptr<Mix_Music, void (*)(Mix_Music*)>;

Chunk carregar_chunk(const fs::path& arq) { return {Mix_LoadWAV(arq.c_str()), Mix_FreeChunk}; }

// Formato em que o mixer foi aberto.
struct Formato {
    int freq = 0;
    int canais = 0;
};

Formato formato_mixer() {
    Formato f;
    Uint16 fmt = 0;
    Mix_QuerySpec(&f.freq, &fmt, &f.canais);
    return f;
}

double duracao(const Mix_Chunk& c) {
    Formato f = formato_mixer();
    return static_cast<double>(c.alen) / (2.0 * f.canais * f.freq);
}

// Maior amostra em valor absoluto, de 0 a 1 (o mixer está em 16 bits).
double pico(const Mix_Chunk& c) {
    const auto* a = reinterpret_cast<const int16_t*>(c.abuf);
    int maior = 0;
    for (Uint32 i = 0; i < c.alen / 2; ++i) maior = std::max(maior, std::abs(static_cast<int>(a[i])));
    return maior / 32768.0;
}

// Segundos até a primeira amostra audível (acima de -60 dBFS); a duração
// inteira quando nenhuma é.
double inicio_audivel(const Mix_Chunk& c) {
    const Formato f = formato_mixer();
    const auto* a = reinterpret_cast<const int16_t*>(c.abuf);
    const Uint32 n = c.alen / 2;
    Uint32 i = 0;
    while (i < n && std::abs(static_cast<int>(a[i])) < 33) ++i;
    return static_cast<double>(i / static_cast<Uint32>(f.canais)) / f.freq;
}

class DadosJogo : public testing::TestWithParam<Esperado> {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
        // O mixer conta as aberturas: se outro teste já abriu, só soma uma.
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

TEST_P(DadosJogo, ExisteDecodificaEFazSentido) {
    const Esperado& e = GetParam();
    const fs::path arq = caminho(e);
    ASSERT_TRUE(fs::is_regular_file(arq)) << arq;
    EXPECT_EQ(formato_pelo_conteudo(arq), extensao(e.nome)) << arq;

    if (e.uso == Uso::musica) {
        Musica m(Mix_LoadMUS(arq.c_str()), Mix_FreeMusic);
        ASSERT_TRUE(m) << arq << ": " << Mix_GetError();
        const double d = Mix_MusicDuration(m.get());
        EXPECT_GE(d, e.min_s) << arq;
        EXPECT_LE(d, e.max_s) << arq;
    }
    // Efeitos e passos são decodificados inteiros, como o jogo faz; as músicas
    // também, só para medir o nível.
    Chunk c = carregar_chunk(arq);
    ASSERT_TRUE(c) << arq << ": " << Mix_GetError();
    if (e.uso != Uso::musica) {
        EXPECT_GE(duracao(*c), e.min_s) << arq;
        EXPECT_LE(duracao(*c), e.max_s) << arq;
        // A resposta a uma tecla soa na hora: nada de silêncio na frente
        // (nem o do codificador de MP3).
        EXPECT_LE(inicio_audivel(*c), 0.005) << arq << " começa em silêncio";
    }
    // Audível e sem estouro: o gerador normaliza os picos perto de -3 dBFS.
    const double p = pico(*c);
    EXPECT_GT(p, 0.1) << arq << " quase mudo";
    EXPECT_LT(p, 0.99) << arq << " estoura";
}

std::string nome_do_caso(const testing::TestParamInfo<Esperado>& info) {
    std::string n = info.param.pasta + "_" + info.param.nome;
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Todos, DadosJogo, testing::ValuesIn(tabela()), nome_do_caso);

// As quatro variações de cada terreno são passos diferentes, não cópias.
TEST_F(DadosJogo, VariacoesDosPassosDiferem) {
    for (const char* terreno : {"shortgrassstep", "claystep", "deepsandstep", "marshstep", "unstableplankstep"}) {
        std::vector<Chunk> v;
        for (int i = 1; i <= 4; ++i) {
            Esperado e{"passos", terreno + std::to_string(i) + ".ogg", Uso::passo, 0, 0};
            v.push_back(carregar_chunk(caminho(e)));
            ASSERT_TRUE(v.back()) << caminho(e);
        }
        for (size_t a = 0; a < v.size(); ++a) {
            for (size_t b = a + 1; b < v.size(); ++b) {
                const bool iguais = v[a]->alen == v[b]->alen && std::equal(v[a]->abuf, v[a]->abuf + v[a]->alen, v[b]->abuf);
                EXPECT_FALSE(iguais) << terreno << " " << a + 1 << " e " << b + 1;
            }
        }
    }
}

}  // namespace
