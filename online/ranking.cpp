/*
 * Keeps scores in a local ranking and delivers them to a web server, with undelivered ones held in
 * a cache on disk. enviar writes the entry locally and starts a thread running _processar_envio; a
 * confirmed delivery leads to sincronizar_cache, a failed one to _salvar_no_cache. Ranking and
 * cache have two copies each, and the lists are read and written under one lock that is released
 * before a request goes out. The sending path checks parada_pedida between steps, so a shutdown
 * cuts it short.
 */
#include "online/ranking.h"

#include "core/arquivos.h"
#include "core/config.h"
#include "core/fala.h"
#include "core/json.h"
#include "core/plataforma.h"
#include "core/segundo_plano.h"
#include "core/tentativas.h"
#include "core/texto.h"
#include "online/enderecos.h"
#include "online/ranking_costura.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <stdexcept>

// _carregar_lista_json and _salvar_lista_json do not take this lock themselves; alterar_lista and
// sincronizar_cache hold it around them. std::mutex is not recursive, so code already holding it
// must not call alterar_lista.
std::mutex TRAVA_ARQUIVOS_RANKING;

namespace ranking {
namespace {

constexpr std::size_t MAX_RANKING_LOCAL = 50;
constexpr int TENTATIVAS_ENVIO = 3;
constexpr long PRAZO_ENVIO_S = 15;
constexpr long PRAZO_REENVIO_S = 10;
constexpr uint32_t PAUSA_ENTRE_TENTATIVAS_MS = 2000;

// As threads de envio: a saída do jogo as para e espera (encerrar_envios).
GrupoSegundoPlano g_envios;

std::mutex g_urls_teste_mutex;
std::vector<std::string> g_urls_teste;

// Só na thread principal, como enviar.
costura::FuncaoEnvioRanking g_envio_teste;

// Chave de ordenação de uma entrada; lança quando não dá para comparar.
long double numero_membro(const ordered_json& entrada, const char* nome) {
    // An absent field counts as 0, so the entry can still be sorted; a present field of another
    // type, such as the text "120", throws.
    auto it = entrada.find(nome);
    if (it == entrada.end()) return 0;
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and one above the int64_t maximum would change if read as signed.
    if (it->is_number_integer() && it->is_number_unsigned()) return static_cast<long double>(it->get<uint64_t>());
    if (it->is_number_integer()) return static_cast<long double>(it->get<int64_t>());
    if (it->is_number_float()) return static_cast<long double>(it->get<double>());
    throw std::runtime_error(std::string("'") + nome + "' não é um número: " + texto_json(*it));
}

// Valor de um campo do segundo formato: texto como está, o resto como JSON.
std::string valor_campo(const ordered_json& entrada, const char* nome, const char* ausente) {
    // The name "Ana" goes out without quotes, the number 1200 becomes "1200", and an absent field
    // gives `ausente`.
    auto it = entrada.find(nome);
    if (it == entrada.end()) return ausente;
    if (it->is_string()) return it->get<std::string>();
    return texto_json(*it);
}

// Recurses through objects and arrays and leaves scalars to dump. With `ordenar`,
// {"pontos":5,"nome":"Ana"} becomes {"nome": "Ana", "pontos": 5}, because ordered_json otherwise
// keeps insertion order. Array items keep their position, which is part of the value.
std::string escrever_json(const ordered_json& v, bool ordenar) {
    if (v.is_object()) {
        std::vector<std::pair<std::string, const ordered_json*>> membros;
        for (auto it = v.begin(); it != v.end(); ++it) membros.emplace_back(it.key(), &it.value());
        if (ordenar) {
            std::stable_sort(membros.begin(), membros.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        std::string s = "{";
        for (std::size_t i = 0; i < membros.size(); ++i) {
            if (i) s += ", ";
            s += ordered_json(membros[i].first).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
            s += ": " + escrever_json(*membros[i].second, ordenar);
        }
        return s + "}";
    }
    if (v.is_array()) {
        std::string s = "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) s += ", ";
            s += escrever_json(v[i], ordenar);
        }
        return s + "]";
    }
    return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Junta as listas lidas com sucesso (cópia principal primeiro); as ilegíveis ficam de fora.
ordered_json juntar(const std::vector<std::pair<fs::path, Resultado<ordered_json>>>& leituras) {
    ordered_json juntos = ordered_json::array();
    for (const auto& [caminho, leitura] : leituras) {
        if (!leitura) continue;
        for (const auto& e : *leitura) juntos.push_back(e);
    }
    return juntos;
}

std::vector<fs::path> copias_cache() { return {ARQUIVO_CACHE(), ARQUIVO_CACHE_RESERVA()}; }

}  // namespace

Resultado<ordered_json> _carregar_lista_json(const fs::path& caminho) {
    std::error_code ec;
    // exists returns false both for an absent file and for a failed query; `ec` tells them apart.
    // Taking a failure for an empty list would let the next write replace stored entries.
    if (!fs::exists(caminho, ec)) {
        if (ec) return Erro{caminho.string() + ": " + ec.message()};
        return ordered_json::array();
    }
    auto texto = ler_arquivo(caminho);
    if (!texto) return Erro{texto.erro};
    try {
        ordered_json valor = ler_json(*texto);
        if (valor.is_array()) return valor;
        return ordered_json::array();
    } catch (const std::exception& e) {
        return Erro{e.what()};
    }
}

std::string _salvar_lista_json(const fs::path& caminho, const ordered_json& dados) {
    try {
        std::error_code ec;
        if (caminho.has_parent_path()) fs::create_directories(caminho.parent_path(), ec);
        if (ec) return caminho.parent_path().string() + ": " + ec.message();
        return gravar_atomico(caminho, dados.dump(4, ' ', false, ordered_json::error_handler_t::replace));
    } catch (const std::exception& e) {
        return e.what();
    }
}

// All keys are computed before anything moves, so a bad entry throws before alterar_lista writes
// and the file stays as it was. The list in memory already holds the new entry by then and has to
// be discarded.
void inserir_no_ranking(ordered_json& lista, const ordered_json& dados) {
    lista.push_back(dados);
    std::vector<std::pair<long double, long double>> chaves;
    chaves.reserve(lista.size());
    for (const auto& e : lista) {
        if (!e.is_object()) throw std::runtime_error("entrada que não é objeto: " + texto_json(e));
        chaves.emplace_back(numero_membro(e, "pontos"), numero_membro(e, "onda"));
    }
    // Sorts indices instead of JSON values. Pairs compare points first, then wave: (500, 3)
    // precedes (500, 2), which precedes (400, 9). The new entry was appended last and the sort is
    // stable, so on a full tie it lands below the older ones.
    std::vector<std::size_t> ordem(lista.size());
    std::iota(ordem.begin(), ordem.end(), 0);
    std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) { return chaves[a] > chaves[b]; });
    ordered_json ordenada = ordered_json::array();
    for (std::size_t i = 0; i < ordem.size() && i < MAX_RANKING_LOCAL; ++i) ordenada.push_back(std::move(lista[ordem[i]]));
    lista = std::move(ordenada);
}

namespace {
// Lê a lista de `destino`, aplica `mudar` e grava de volta, tudo sob a trava
// dos arquivos. Devolve o erro, ou vazio.
std::string alterar_lista(const fs::path& destino, const std::function<void(ordered_json&)>& mudar) {
    // One lock spans reading, changing and writing; if it were released in between, an entry
    // written by another thread could be overwritten by this older copy.
    std::lock_guard<std::mutex> trava(TRAVA_ARQUIVOS_RANKING);
    Resultado<ordered_json> leitura = _carregar_lista_json(destino);
    // An unreadable file is reported and left as it is, not replaced by a list holding just the
    // new entry.
    if (!leitura) return leitura.erro;
    try {
        mudar(*leitura);
        return _salvar_lista_json(destino, *leitura);
    } catch (const std::exception& e) {
        return e.what();
    }
}
}  // namespace

void _salvar_em_ranking_local(const ordered_json& dados) {
    for (const fs::path& destino : {ARQUIVO_RANKING_LOCAL(), ARQUIVO_RANKING_LOCAL_RESERVA()}) {
        std::string erro = alterar_lista(destino, [&](ordered_json& lista) { inserir_no_ranking(lista, dados); });
        if (!erro.empty()) registrar_log("Erro ao salvar ranking local em " + destino.string() + ": " + erro);
    }
}

void _salvar_no_cache(const ordered_json& dados) {
    for (const fs::path& destino : copias_cache()) {
        if (parada_pedida()) return;
        // Plain append, with no sort, limit or duplicate check; sincronizar_cache drops repeats
        // when it next rewrites the copies.
        std::string erro = alterar_lista(destino, [&](ordered_json& lista) { lista.push_back(dados); });
        if (!erro.empty()) registrar_log("Erro ao salvar cache em " + destino.string() + ": " + erro);
    }
    if (parada_pedida()) return;
    // Vem da thread do envio: no modo acolhedor, espera a fala em curso (uma
    // opção de menu) em vez de cortá-la.
    falar("Servidor offline. Pontuação guardada.", !modo_acolhedor());
}

std::vector<std::string> _listar_urls_unicas() {
    {
        std::lock_guard<std::mutex> trava(g_urls_teste_mutex);
        if (!g_urls_teste.empty()) return urls_unicas(g_urls_teste);
    }
    return urls_envio_ranking();
}

// The tests run in order: a transport failure or a status outside 200 to 299 fails, an empty body
// passes, a body containing "sucesso" in any case passes, and only then is JSON examined.
// {"status": " OK "} passes after trimming and lowercasing; {"ok": 1} does not, since that value
// must be boolean. Other non-JSON bodies make parse throw and end as false.
bool _resposta_indica_sucesso(const RespostaHttp& resposta) {
    if (!resposta.ok || resposta.status < 200 || resposta.status >= 300) return false;
    std::string texto = minusculas_ascii(aparar(resposta.corpo));
    if (texto.empty()) return true;
    if (texto.find("sucesso") != std::string::npos) return true;
    try {
        ordered_json j = ordered_json::parse(resposta.corpo);
        if (!j.is_object()) return false;
        auto status = j.find("status");
        if (status != j.end() && status->is_string()) {
            std::string s = minusculas_ascii(aparar(status->get<std::string>()));
            if (s == "ok" || s == "success" || s == "sucesso") return true;
        }
        for (const char* chave : {"ok", "success"}) {
            auto it = j.find(chave);
            if (it != j.end() && it->is_boolean() && it->get<bool>()) return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool _entregar_pontuacao(const ordered_json& dados, long prazo_s) {
    if (!dados.is_object()) throw std::invalid_argument("entrada de ranking não é um objeto JSON: " + texto_json(dados));
    // The same entry in two shapes: one field with the whole JSON, or three separate fields. Two
    // addresses make up to four requests, both shapes going to the first address before the
    // second.
    const CamposHttp formatos[] = {
        {{"ranking", texto_json(dados)}},
        {{"nome", valor_campo(dados, "nome", "")},
         {"pontos", valor_campo(dados, "pontos", "0")},
         {"onda", valor_campo(dados, "onda", "0")}},
    };
    OpcoesHttp opcoes;
    opcoes.cabecalhos = {{"User-Agent", USER_AGENT_RANKING}};
    opcoes.prazo_conexao_s = prazo_s;
    opcoes.prazo_leitura_s = prazo_s;
    for (const std::string& url : _listar_urls_unicas()) {
        for (const CamposHttp& campos : formatos) {
            if (parada_pedida()) return false;
            RespostaHttp r = http_post_formulario(url, campos, opcoes);
            // Cortada pela saída do jogo: nada vai ao log.
            if (parada_pedida()) return false;
            if (!r.ok) {
                registrar_log("Erro ao enviar para " + url + ": " + r.erro);
                // A failed transfer does not rule out the address; the other format is still tried
                // there.
                continue;
            }
            registrar_log("POST " + url + " | status=" + std::to_string(r.status) +
                          " | resposta=" + utf8_prefixo(r.corpo, 80));
            if (_resposta_indica_sucesso(r)) return true;
        }
    }
    return false;
}

void _processar_envio(const ordered_json& dados) {
    // The lambda returns true only for a confirmed delivery. Exceptions are caught inside it, so
    // each counts as a failed attempt and the remaining ones still run.
    const bool entregue = repetir_tentativas(TENTATIVAS_ENVIO, PAUSA_ENTRE_TENTATIVAS_MS, [&](int n) {
        try {
            registrar_log("Tentativa " + std::to_string(n) + " de envio de ranking");
            if (_entregar_pontuacao(dados, PRAZO_ENVIO_S)) return true;
            if (!parada_pedida()) registrar_log("RESULTADO: Servidor respondeu sem confirmação de sucesso.");
        } catch (const std::exception& e) {
            if (!parada_pedida()) registrar_log("FALHA NA TENTATIVA " + std::to_string(n) + ": " + e.what());
        }
        return false;
    });
    // A saída do jogo larga o envio: a entrada não é dada por enviada nem guardada.
    if (parada_pedida()) return;
    if (entregue) {
        // No modo acolhedor, espera na fila o que o jogador está ouvindo.
        falar_resultado("Ranking sincronizado com sucesso!");
        registrar_log("RESULTADO: Sucesso na sincronização.");
        // The server has just confirmed a delivery, so the pending entries are tried now; this
        // call has not put its own score in the cache.
        sincronizar_cache();
        return;
    }
    registrar_log("RESULTADO FINAL: Todas as tentativas falharam. Salvando em cache.");
    _salvar_no_cache(dados);
}

std::string texto_json(const ordered_json& valor) { return escrever_json(valor, false); }

std::string chave_canonica(const ordered_json& valor) { return escrever_json(valor, true); }

ordered_json deduplicar(const ordered_json& lista) {
    ordered_json saida = ordered_json::array();
    // Canonical keys ignore member order, so the same entry read from both cache files collapses
    // into one; insert reports false for a key already seen.
    std::set<std::string> vistas;
    for (const auto& e : lista) {
        if (vistas.insert(chave_canonica(e)).second) saida.push_back(e);
    }
    return saida;
}

std::string formatar_linha_log(std::time_t quando, const std::string& mensagem) {
    return "[" + data_hora_local(quando) + "] " + mensagem + "\n";
}

}  // namespace ranking

using namespace ranking;

void registrar_log(const std::string& mensagem) {
    // Uma thread que a saída do jogo mandou parar não escreve mais nada.
    if (parada_pedida()) return;
    registrar_linha(ARQUIVO_LOG_RANKING(), formatar_linha_log(std::time(nullptr), mensagem));
}

int envios_em_andamento() { return g_envios.rodando(); }

int encerrar_envios(Prazo prazo) { return g_envios.encerrar(prazo); }

bool aguardar_envios(uint32_t limite_ms) { return g_envios.aguardar(limite_ms); }

// Reads both copies under the lock, sends without it, then reads again and writes under it. If the
// cache holds A and B, A is delivered and another thread stores C meanwhile, the second read finds
// all three, drops A by its key and writes B and C to both copies.
void sincronizar_cache() {
    try {
        std::vector<std::pair<fs::path, Resultado<ordered_json>>> leituras;
        {
            std::lock_guard<std::mutex> trava(TRAVA_ARQUIVOS_RANKING);
            for (const fs::path& caminho : copias_cache()) leituras.emplace_back(caminho, _carregar_lista_json(caminho));
        }
        for (const auto& [caminho, leitura] : leituras) {
            if (!leitura) registrar_log("Erro ao ler cache em " + caminho.string() + ": " + leitura.erro);
        }
        ordered_json pendentes = juntar(leituras);
        if (pendentes.empty()) return;
        pendentes = deduplicar(pendentes);

        std::set<std::string> entregues;
        for (const auto& entrada : pendentes) {
            // Parado pela saída: o que ficou pendente continua na cache.
            if (parada_pedida()) return;
            bool ok = false;
            try {
                // An entry that throws, such as one that is not an object, counts as undelivered
                // and stays in the cache without stopping the others.
                ok = _entregar_pontuacao(entrada, PRAZO_REENVIO_S);
            } catch (const std::exception&) {
                ok = false;
            }
            // Remembers the key, not the position, because the list read again later may differ
            // from this one.
            if (ok) entregues.insert(chave_canonica(entrada));
        }
        if (parada_pedida()) return;

        // Relê as cópias: o que outra thread guardou durante o reenvio fica.
        std::vector<std::pair<fs::path, std::string>> erros;
        {
            std::lock_guard<std::mutex> trava(TRAVA_ARQUIVOS_RANKING);
            leituras.clear();
            for (const fs::path& caminho : copias_cache()) leituras.emplace_back(caminho, _carregar_lista_json(caminho));
            ordered_json restantes = ordered_json::array();
            for (const auto& e : deduplicar(juntar(leituras))) {
                if (!entregues.count(chave_canonica(e))) restantes.push_back(e);
            }
            for (const auto& [caminho, leitura] : leituras) {
                if (!leitura) {
                    // Cópia ilegível fica como está.
                    erros.emplace_back(caminho, leitura.erro);
                    continue;
                }
                if (!restantes.empty()) {
                    std::string erro = _salvar_lista_json(caminho, restantes);
                    if (!erro.empty()) erros.emplace_back(caminho, erro);
                } else {
                    std::error_code ec;
                    // With nothing left, the file is removed instead of holding an empty list;
                    // fs::remove does not treat a missing copy as an error.
                    fs::remove(caminho, ec);
                    if (ec) erros.emplace_back(caminho, ec.message());
                }
            }
        }
        for (const auto& [caminho, erro] : erros) {
            registrar_log("Erro ao atualizar cache em " + caminho.string() + ": " + erro);
        }
    } catch (const std::exception& e) {
        registrar_log("Erro ao sincronizar cache: " + std::string(e.what()));
    }
}

costura::EnvioRanking::EnvioRanking(FuncaoEnvioRanking substituto) : troca(g_envio_teste, std::move(substituto)) {}

costura::UrlsEnvioRanking::UrlsEnvioRanking(std::vector<std::string> urls)
    : troca(g_urls_teste, std::move(urls), &g_urls_teste_mutex) {}

// A test substitute takes the call before the setting or the files are touched. With
// enviar_ranking off, the local ranking is not written either. Otherwise it is written before the
// network is tried, so it does not depend on the delivery.
void enviar(long long pontos, long long onda) {
    if (g_envio_teste) {
        g_envio_teste(pontos, onda);
        return;
    }
    if (!config.ler_bool("enviar_ranking", true)) return;
    ordered_json entrada = ordered_json::object();
    entrada["nome"] = config.tem("player_name") ? config.ler("player_name") : ordered_json("Caçador");
    entrada["pontos"] = pontos;
    entrada["onda"] = onda;
    _salvar_em_ranking_local(entrada);

    try {
        // The entry is captured by copy because the thread can go on after enviar has returned.
        g_envios.iniciar([entrada] { _processar_envio(entrada); });
    } catch (const std::exception& e) {
        registrar_log("Erro ao iniciar o envio: " + std::string(e.what()));
        // Without a thread no attempt will be made, so the entry goes straight to the cache for a
        // later sincronizar_cache.
        _salvar_no_cache(entrada);
    }
}
