// O carregador das configurações com um config.json qualquer: o que fica no
// armazenamento, o que o jogo lê e fala dele, e a gravação que volta igual.

#include "apoio_fuzz.h"

#include "core/arquivos.h"
#include "core/config.h"
#include "core/console_costura.h"
#include "core/constantes_costura.h"
#include "core/json.h"
#include "core/texto.h"
#include "core/volume.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using fuzz::exigir;

namespace {

struct Ambiente {
    std::unique_ptr<costura::RaizDoJogo> raiz;
    std::unique_ptr<costura::OuvinteConsole> console;
    Ambiente() {
        const auto base = fuzz::pasta_temporaria();
        setenv("APPDATA", (base / "usuario").c_str(), 1);
        raiz = std::make_unique<costura::RaizDoJogo>(base / "jogo");
        console = std::make_unique<costura::OuvinteConsole>([](const std::string&) {});
        iniciar_caminhos();
    }
};

// Números que o JSON não escreve (infinito) deixam de ser o mesmo valor na volta.
bool so_finitos(const ordered_json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    if (v.is_structured()) {
        for (const auto& filho : v) {
            if (!so_finitos(filho)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    static Ambiente ambiente;
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    exigir(gravar_atomico(ARQUIVO_CONFIG(), texto).empty(), "o config.json de teste foi gravado");

    restaurar_padroes();
    carregar();
    const ordered_json carregado = config.copia();

    // Um objeto JSON (de profundidade aceitável) se mescla sobre os padrões;
    // qualquer outra coisa os deixa como estão.
    ordered_json esperado = config_padrao();
    const ordered_json lido = ler_json(texto, false);
    if (lido.is_object()) {
        for (auto& [chave, valor] : lido.items()) esperado[chave] = valor;
    }
    exigir(carregado == esperado, "o armazenamento é o padrão mesclado com o objeto do arquivo");

    // O que as telas leem e falam de cada chave.
    for (auto& [chave, valor] : carregado.items()) {
        (void)valor;
        config.ler_bool(chave, true);
        const double numero = config.ler_numero(chave, 0.5);
        config.ler_int(chave, 0);
        exigir(utf8_valido(config.ler_texto(chave, "")), "texto lido é UTF-8 válido");
        exigir(utf8_valido(texto_de_valor(config.ler(chave), "?")), "valor falado é UTF-8 válido");
        const int porcentagem = porcentagem_volume(numero);
        (void)porcentagem;
    }

    // O que se grava volta igual na próxima abertura, byte a byte.
    salvar();
    const auto gravado = ler_arquivo(ARQUIVO_CONFIG());
    exigir(static_cast<bool>(gravado), "config.json gravado pode ser lido");
    exigir(utf8_valido(*gravado), "config.json gravado é UTF-8 válido");
    if (so_finitos(carregado)) {
        restaurar_padroes();
        carregar();
        exigir(config.copia() == carregado, "a gravação volta igual ao carregar de novo");
        exigir(serializar_config(config.copia()) == *gravado, "gravar de novo dá os mesmos bytes");
    }
    return 0;
}
