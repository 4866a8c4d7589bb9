// A leitura dos pedidos no site: o corpo de formulário, a pontuação nos dois
// formatos do jogo, o e-mail do login, o caminho decodificado, o Range, os
// cabeçalhos do corpo e a linha que o pedido deixa no registro.

#include "apoio_fuzz.h"

#include "core/texto.h"
#include "site/entrada.h"
#include "site/leitura_pedido.h"
#include "site/limites.h"
#include "site/login.h"
#include "site/registro.h"
#include "site/respostas.h"
#include "online/http.h"
#include "online/ranking.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using fuzz::exigir;

namespace {

bool mesma_entrada(const EntradaRanking& a, const EntradaRanking& b) {
    return a.nome == b.nome && a.pontos == b.pontos && a.onda == b.onda;
}

// Um corpo qualquer, como chega ao servidor.
void corpo_qualquer(const std::string& corpo) {
    const CamposFormulario campos = ler_formulario(corpo);
    exigir(campos.size() <= static_cast<std::size_t>(std::count(corpo.begin(), corpo.end(), '&')) + 1,
           "no máximo um campo por pedaço entre &");
    const Resultado<EntradaRanking> r = entrada_do_formulario(campos);
    exigir(r.valor.has_value() != !r.erro.empty(), "uma entrada aceita ou uma mensagem de recusa");
    if (r.valor) {
        exigir(validar_nome_exibido(r.valor->nome).empty(), "o nome aceito passa na validação");
        for (const char* invisivel : {"\u200B", "\u200C", "\u200D", "\u200E", "\u200F", "\u202A", "\u202B",
                                      "\u202C", "\u202D", "\u202E", "\u2060", "\u2066", "\u2067", "\u2068",
                                      "\u2069", "\uFEFF", "\u2028", "\u2029"}) {
            exigir(r.valor->nome.find(invisivel) == std::string::npos,
                   "o nome aceito não tem caracteres invisíveis de direção, largura zero ou separador de linha");
        }
        exigir(r.valor->pontos >= 0 && r.valor->pontos <= PONTOS_MAXIMOS, "pontos aceitos no intervalo");
        exigir(r.valor->onda >= 0 && r.valor->onda <= ONDA_MAXIMA, "onda aceita no intervalo");
    } else {
        exigir(utf8_valido(r.erro), "a mensagem de recusa é UTF-8 válido");
        json_erro(r.erro);
    }
    // O que o jogo codifica o site lê de volta igual.
    exigir(ler_formulario(codificar_formulario(campos)) == campos, "campos codificados pelo jogo voltam iguais");

    const std::string email = campos.empty() ? corpo : campos.front().second;
    exigir(utf8_valido(validar_email(email)), "a recusa do e-mail é UTF-8 válido");
    const std::string escapado = escapar_html(email);
    exigir(escapado.find_first_of("<>\"'") == std::string::npos, "o e-mail devolvido na página não abre marcação");
}

// O formulário de login até antes do banco: com as tabelas de tentativas
// sem vaga nenhuma, todo pedido bem formado é limitado antes do banco e do
// hash da senha (lentos demais aqui).
void formulario_login(const CamposFormulario& campos) {
    static Banco banco;
    static Login estado(banco, [] {
        RegrasLogin regras;
        regras.tentativas.registros_maximos = 0;
        return regras;
    }());
    const ResultadoLogin r = entrar(estado, campos, "127.0.0.1");
    exigir(r.desfecho == DesfechoLogin::invalido || r.desfecho == DesfechoLogin::limitado,
           "sem banco, o login só recusa o formulário ou limita");
    exigir(utf8_valido(r.mensagem), "a mensagem do login é UTF-8 válido");
    const nlohmann::ordered_json resposta = nlohmann::ordered_json::parse(json_login(r), nullptr, false);
    exigir(resposta.is_object() && resposta.value("status", "") == "erro", "a API do login responde um erro em JSON");
    // A página devolve o e-mail digitado (cortado como o servidor corta) escapado no campo.
    std::string digitado;
    for (const auto& [chave, valor] : campos) {
        if (chave == "email") digitado = valor.substr(0, EMAIL_MAXIMO);
    }
    exigir(pagina_login(&r, digitado).find("value=\"" + escapar_html(digitado) + "\"") != std::string::npos,
           "a página devolve o e-mail digitado escapado");
}

// Endereços quaisquer nas tabelas de limites, com o relógio andando aos
// saltos: elas nunca passam do teto, e a chave de um endereço não muda ao
// ser normalizada de novo.
void limites(FuzzedDataProvider& entrada) {
    RegrasTentativas regras;
    regras.registros_maximos = 3;
    LimiteTentativas tentativas(regras);
    RegrasBalde regras_balde;
    regras_balde.rajada = 2;
    regras_balde.registros_maximos = 3;
    BaldeDeFichas balde(regras_balde);
    Instante agora{};
    for (int passo = 0; passo < 16 && entrada.remaining_bytes() > 0; ++passo) {
        const std::string endereco = chave_endereco(entrada.ConsumeRandomLengthString(48));
        exigir(chave_endereco(endereco) == endereco, "a chave de um endereço normalizado é ela mesma");
        const std::string conta = entrada.ConsumeRandomLengthString(8);
        agora += std::chrono::seconds(entrada.ConsumeIntegralInRange<int>(0, 1200));
        // A recusa cedo da thread da rede é a mesma decisão, sem contar nada.
        const auto previsto = espera_da_tentativa(tentativas, conta, endereco, agora);
        const auto espera = comecar_tentativa(tentativas, conta, endereco, agora);
        exigir(previsto == espera, "a recusa cedo concorda com a tentativa");
        exigir(espera >= RelogioMonotono::duration::zero() && espera <= regras.janela, "espera dentro da janela");
        if (espera == RelogioMonotono::duration::zero() && entrada.ConsumeBool()) {
            if (entrada.ConsumeBool()) {
                tentativa_certa(tentativas, conta, endereco, agora);
            } else {
                desfazer_tentativa(tentativas, conta, endereco);
            }
        }
        exigir(registros_de_tentativas(tentativas) <= 9, "as tabelas de tentativas ficam no teto");
        const auto ficha = tirar_ficha(balde, endereco, agora);
        exigir(ficha <= regras_balde.intervalo * regras_balde.rajada, "a espera do balde é de no máximo um balde");
        exigir(balde.cheio_em.tamanho() <= 3, "o balde fica no teto");
    }
}

// Uma pontuação do jogo nos dois formatos que ele envia: o site decide igual.
void pontuacao_do_jogo(FuzzedDataProvider& entrada) {
    const std::string nome = entrada.ConsumeRandomLengthString(64);
    if (!utf8_valido(nome)) return;
    const auto pontos = entrada.ConsumeIntegralInRange<int64_t>(-2, PONTOS_MAXIMOS + 2);
    const auto onda = entrada.ConsumeIntegralInRange<int64_t>(-2, ONDA_MAXIMA + 2);
    const nlohmann::ordered_json dados = {{"nome", nome}, {"pontos", pontos}, {"onda", onda}};
    const Resultado<EntradaRanking> json = entrada_do_formulario(
        ler_formulario(codificar_formulario({{"ranking", ranking::texto_json(dados)}})));
    const Resultado<EntradaRanking> campos = entrada_do_formulario(ler_formulario(codificar_formulario(
        {{"nome", nome}, {"pontos", std::to_string(pontos)}, {"onda", std::to_string(onda)}})));
    exigir(json.valor.has_value() == campos.valor.has_value(), "os dois formatos são aceitos ou recusados juntos");
    if (json.valor) {
        const EntradaRanking esperada{nome, pontos, onda, {}};
        exigir(mesma_entrada(*json.valor, esperada), "o campo ranking chega como o jogo mandou");
        exigir(mesma_entrada(*campos.valor, esperada), "os três campos chegam como o jogo mandou");
    }
}

// O caminho pedido, decodificado como a microhttpd o entrega às rotas.
void caminho_pedido(const std::string& url) {
    std::vector<char> texto(url.begin(), url.end());
    texto.push_back('\0');
    const std::size_t antes = std::strlen(texto.data());
    const std::size_t depois = desescapar(nullptr, nullptr, texto.data());
    exigir(depois <= antes, "decodificar nunca aumenta o caminho");
    exigir(std::strlen(texto.data()) == depois, "o caminho decodificado não tem NUL no meio");
    rota_de("GET", texto.data());
    const std::string linha = linha_de_requisicao("127.0.0.1", "GET", texto.data(), 200, "recusado");
    exigir(linha.find_first_of("\r\n") == std::string::npos, "o pedido deixa uma linha só no registro");
}

// Os %XX decodificados nos dois modos: do mesmo tamanho, nunca maior que a
// entrada, e diferentes só no "+" (espaço no formulário) e no %00 ("?" no caminho).
void dois_modos(const std::string& bruto) {
    std::string caminho = bruto;
    std::string formulario = bruto;
    caminho.resize(decodificar_percentual(caminho.data(), caminho.size(), Percentual::caminho));
    formulario.resize(decodificar_percentual(formulario.data(), formulario.size(), Percentual::formulario));
    exigir(caminho.size() == formulario.size() && caminho.size() <= bruto.size(),
           "os dois modos dão o mesmo tamanho, nunca maior");
    for (std::size_t i = 0; i < caminho.size(); ++i) {
        const char c = caminho[i];
        const char f = formulario[i];
        exigir(c == f || (c == '+' && f == ' ') || (c == '?' && f == '\0'), "os dois modos só diferem no + e no %00");
    }
}

// Os cabeçalhos que decidem se o corpo é lido, com um valor qualquer (até o
// primeiro NUL, como a microhttpd os entrega).
void cabecalhos_do_corpo(const char* cabecalho) {
    const std::string valor = cabecalho;
    const bool recusado = tamanho_recusado(cabecalho, 1000);
    if (!recusado) {
        exigir(!valor.empty() && valor.find_first_not_of("0123456789") == std::string::npos && std::stoull(valor) <= 1000,
               "só um tamanho em dígitos até o máximo passa");
    }
    exigir(!tamanho_recusado(nullptr, 0), "sem Content-Length, o corpo é contado enquanto chega");
    corpo_codificado(cabecalho);
    corpo_de_formulario(cabecalho);
    // O Origin que repete o esquema e o Host do pedido é sempre daqui.
    for (bool https : {true, false}) {
        const std::string propria = (https ? "https://" : "http://") + valor;
        exigir(valor.empty() || !pedido_de_outro_site(propria.c_str(), nullptr, cabecalho, https),
               "o Origin do próprio Host é deste site");
        pedido_de_outro_site(cabecalho, cabecalho, "www.exemplo.com.br", https);
    }
}

// O cabeçalho Range sobre um arquivo de tamanho qualquer.
void intervalo(FuzzedDataProvider& entrada) {
    const auto tamanho = entrada.ConsumeIntegralInRange<std::uint64_t>(0, 1u << 20);
    const std::string valor = entrada.ConsumeRemainingBytesAsString();
    Intervalo parte{};
    if (ler_intervalo(valor.c_str(), tamanho, parte) == PedidoIntervalo::um) {
        exigir(parte.inicio <= parte.fim && parte.fim < tamanho, "o intervalo servido cabe no arquivo");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string bruto(reinterpret_cast<const char*>(dados), tamanho);
    corpo_qualquer(bruto);
    formulario_login(ler_formulario(bruto));
    caminho_pedido(bruto);
    dois_modos(bruto);
    cabecalhos_do_corpo(bruto.c_str());
    FuzzedDataProvider para_limites(dados, tamanho);
    limites(para_limites);
    FuzzedDataProvider entrada(dados, tamanho);
    pontuacao_do_jogo(entrada);
    intervalo(entrada);
    return 0;
}
