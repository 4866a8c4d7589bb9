#include "online/atualizador.h"

#include "core/arquivos.h"
#include "core/config.h"
#include "core/console.h"
#include "core/fala.h"
#include "core/pacote_atualizacao.h"
#include "core/texto.h"
#include "core/versao.h"
#include "online/atualizador_costura.h"
#include "online/http.h"

#include <sodium.h>

#include <cstdio>
#include <new>
#include <optional>
#include <vector>

namespace atualizador {
namespace {

std::optional<FonteAtualizacao> g_fonte_teste;

FonteAtualizacao fonte() {
    if (g_fonte_teste) return *g_fonte_teste;
    return {URL_VERSAO, URL_ZIP, URL_ZIP_ASSINATURA, CHAVE_PUBLICA_ATUALIZACAO_HEX};
}

// ver.txt e a assinatura são pequenos: mais que isto já é resposta errada.
constexpr long long LIMITE_RESPOSTA_PEQUENA = 256;

// `prefixo` seguido do arquivo inteiro.
Resultado<std::string> ler_atras_de(const fs::path& caminho, const std::string& prefixo) {
    Resultado<ArquivoC> f = abrir_arquivo(caminho, "rb");
    if (!f) return Erro{f.erro};
    std::error_code ec;
    const auto tamanho = fs::file_size(caminho, ec);
    if (ec) return Erro{texto_caminho(caminho) + ": " + ec.message()};
    std::string saida = prefixo;
    try {
        saida.resize(prefixo.size() + static_cast<size_t>(tamanho));
    } catch (const std::bad_alloc&) {
        // O pacote inteiro fica na memória (até o teto do download): faltar
        // memória é uma falha da atualização, não do jogo.
        return Erro{texto_caminho(caminho) + ": memória insuficiente para ler o pacote"};
    }
    if (std::fread(saida.data() + prefixo.size(), 1, static_cast<size_t>(tamanho), f->get()) != tamanho ||
        std::fgetc(f->get()) != EOF) {
        return Erro{texto_caminho(caminho) + ": erro de leitura"};
    }
    return saida;
}

// Exatamente `n` bytes em hexadecimal, nada além; nullopt se não for isso.
std::optional<std::vector<unsigned char>> hex_para_bytes(const std::string& hex, size_t n) {
    std::vector<unsigned char> saida(n);
    size_t lidos = 0;
    const char* fim = nullptr;
    if (sodium_hex2bin(saida.data(), saida.size(), hex.data(), hex.size(), nullptr, &lidos, &fim) != 0)
        return std::nullopt;
    if (lidos != saida.size() || fim != hex.data() + hex.size()) return std::nullopt;
    return saida;
}

// Baixa o pacote e a assinatura, confere uma com o outro e instala. Um pacote
// incompleto ou não autêntico nunca fica para ser extraído. Devolve o erro, ou vazio.
[[nodiscard]] std::string baixar_conferir_e_instalar(const FonteAtualizacao& origem, const std::string& versao,
                                                     const fs::path& temp) {
    auto descartar = [&](const std::string& erro) {
        std::error_code ec;
        fs::remove(temp, ec);
        return erro;
    };
    // Um servidor lento demais (menos de 2 KiB/s por meio minuto) ou que
    // não termina em dez minutos não segura a abertura do jogo.
    OpcoesHttp opcoes;
    opcoes.prazo_conexao_s = 15;
    opcoes.prazo_leitura_s = 30;
    opcoes.bytes_por_s_minimo = 2048;
    opcoes.prazo_total_ms = 10 * 60 * 1000;
    opcoes.limite_corpo = origem.limite_pacote;
    const RespostaHttp pacote = http_get_arquivo(origem.zip_url, temp, opcoes);
    if (!pacote.ok) return descartar(pacote.erro);
    if (pacote.status >= 400) return descartar("HTTP " + std::to_string(pacote.status) + " em " + origem.zip_url);

    // A mensagem assinada é o prefixo com a versão anunciada seguido do
    // pacote: lido direto atrás do prefixo, sem segunda cópia na memória.
    const std::string prefixo = pacote_atualizacao::prefixo_assinatura(versao);
    const Resultado<std::string> mensagem = ler_atras_de(temp, prefixo);
    if (!mensagem) return descartar(mensagem.erro);

    OpcoesHttp opcoes_assinatura;
    opcoes_assinatura.prazo_conexao_s = 5;
    opcoes_assinatura.prazo_leitura_s = 5;
    opcoes_assinatura.limite_corpo = LIMITE_RESPOSTA_PEQUENA;
    const RespostaHttp assinatura = http_get(origem.assinatura_url, opcoes_assinatura);
    if (!assinatura.ok) return descartar("assinatura: " + assinatura.erro);
    if (assinatura.status >= 400)
        return descartar("HTTP " + std::to_string(assinatura.status) + " em " + origem.assinatura_url);
    std::string erro = verificar_assinatura(*mensagem, assinatura.corpo, origem.chave_publica_hex);
    if (!erro.empty()) return descartar(erro + " (versão " + versao + ")");

    // Extrai os mesmos bytes que foram conferidos.
    erro = instalacao::extrair_zip(std::string_view(*mensagem).substr(prefixo.size()), PASTA_BASE(), versao,
                                   origem.limite_extraido);
    if (!erro.empty()) return erro;

    std::error_code ec;
    fs::remove(temp, ec);
    if (ec) return texto_caminho(temp) + ": " + ec.message();
    return {};
}

// O texto de ver.txt, aparado e conferido. Nada do texto recusado vai no
// erro: pode trazer quebras de linha e o que mais um servidor hostil quiser
// pôr na boca do jogo.
Resultado<std::string> versao_do_servidor() {
    OpcoesHttp opcoes;
    opcoes.prazo_conexao_s = 5;
    opcoes.prazo_leitura_s = 5;
    opcoes.prazo_total_ms = 5000;
    opcoes.limite_corpo = LIMITE_RESPOSTA_PEQUENA;
    const RespostaHttp r = http_get(fonte().versao_url, opcoes);
    if (!r.ok) return Erro{r.erro};
    if (r.status >= 400) return Erro{"HTTP " + std::to_string(r.status)};
    if (!utf8_valido(r.corpo)) return Erro{"a versão do servidor não é texto UTF-8"};
    std::string lida = aparar(r.corpo);
    if (!versao::valida(lida))
        return Erro{"versão do servidor recusada (só números separados por pontos, até " +
                    std::to_string(versao::MAX_PARTES) + " partes)"};
    return lida;
}

}  // namespace

std::string verificar_assinatura(std::string_view dados, std::string_view assinatura, const std::string& chave_hex) {
    if (sodium_init() < 0) return "não foi possível iniciar a libsodium";
    std::optional<std::vector<unsigned char>> chave;
    if (chave_hex.size() == 2 * crypto_sign_PUBLICKEYBYTES) {
        chave = hex_para_bytes(chave_hex, crypto_sign_PUBLICKEYBYTES);
    }
    if (!chave) return "chave pública de atualização inválida";
    if (assinatura.size() != crypto_sign_BYTES)
        return "assinatura com " + std::to_string(assinatura.size()) + " bytes (esperados " +
               std::to_string(crypto_sign_BYTES) + ")";
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(assinatura.data()),
                                    reinterpret_cast<const unsigned char*>(dados.data()), dados.size(),
                                    chave->data()) != 0)
        return "assinatura do pacote não confere";
    return {};
}

}  // namespace atualizador

using namespace atualizador;

bool baixar_e_extrair(const std::string& versao) {
    const std::string erro = baixar_conferir_e_instalar(fonte(), versao, ZIP_TEMPORARIO_ATUALIZACAO());
    if (erro.empty()) return true;
    console("[UPDATE] Erro no download/extração: " + erro);
    falar("Erro ao baixar atualização. Verifique sua conexão.");
    return false;
}

bool verificar_atualizacao() {
    // Uma instalação interrompida é terminada (ou desfeita) antes de tudo.
    const Resultado<instalacao::Retomada> retomada = instalacao::retomar_instalacao(PASTA_BASE());
    if (!retomada) {
        console("[UPDATE] Erro ao retomar a instalação interrompida: " + retomada.erro);
    } else if (retomada->desfeita) {
        console("[UPDATE] Instalação interrompida desfeita.");
    } else if (retomada->concluida) {
        console("[UPDATE] Instalação interrompida concluída.");
        if (!retomada->versao.empty()) {
            config.definir("versao", retomada->versao);
            salvar();
        }
        // Arquivos novos acabaram de chegar: o jogo reinicia com eles.
        if (retomada->movidos > 0) {
            falar("Atualização concluída com sucesso! O jogo será reiniciado.");
            return true;
        }
    }
    ordered_json valor = config.ler("versao", VERSAO_PADRAO);
    const std::string versao_local = aparar(valor.is_string() ? valor.get<std::string>() : valor.dump());
    console("[UPDATE] Versão local: " + versao_local + ". Verificando servidor...");
    const Resultado<std::string> versao_remota = versao_do_servidor();
    if (!versao_remota) {
        console("[UPDATE] Falha na conexão ou servidor offline: " + versao_remota.erro);
        return false;
    }
    if (!versao::mais_nova(*versao_remota, versao_local)) {
        console("[UPDATE] O jogo já está na versão mais recente.");
        return false;
    }
    falar("Nova versão " + *versao_remota + " detectada. A sua é a " + versao_local + ".");
    falar("Iniciando download do pacote Brejaval ponto zip. Aguarde.");
    if (!baixar_e_extrair(*versao_remota)) return false;
    config.definir("versao", *versao_remota);
    salvar();
    falar("Atualização concluída com sucesso! O jogo será reiniciado.");
    return true;
}

costura::FonteAtualizacao::FonteAtualizacao(std::optional<atualizador::FonteAtualizacao> fonte)
    : troca(atualizador::g_fonte_teste, std::move(fonte)) {}
