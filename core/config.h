#pragma once
// O armazenamento de configurações `config`, salvo inteiro em config.json.

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

using ordered_json = nlohmann::ordered_json;

// Mapa chave -> valor JSON, na ordem de inserção. Só a thread principal
// escreve; qualquer thread pode ler (a fala lê `nvda` nas threads de envio).
// Cada operação toma a trava interna, então uma inserção nunca move o
// armazenamento debaixo de quem lê.
class Config {
public:
    // Leitura com padrão: um valor ausente ou de outro tipo devolve o padrão.
    bool tem(const std::string& chave) const;
    ordered_json ler(const std::string& chave, const ordered_json& padrao = nullptr) const;
    bool ler_bool(const std::string& chave, bool padrao) const;
    double ler_numero(const std::string& chave, double padrao) const;
    // Parte inteira de um número (truncada); o padrão se ausente ou não numérico.
    long long ler_int(const std::string& chave, long long padrao) const;
    std::string ler_texto(const std::string& chave, const std::string& padrao) const;

    // Define (ou acrescenta no fim) uma chave.
    void definir(const std::string& chave, ordered_json valor);
    // Acrescenta a chave só quando ela está ausente.
    void inserir_se_ausente(const std::string& chave, ordered_json valor);
    // Remove a chave; remover uma ausente não é erro.
    void remover(const std::string& chave);

    // Cópia de todo o conteúdo, na ordem de inserção (para gravar e inspecionar).
    ordered_json copia() const;
    // Troca todo o conteúdo (padrões).
    void substituir(ordered_json novo);
    // Cada membro do objeto substitui ou acrescenta, na ordem do objeto.
    void mesclar(const ordered_json& objeto);

private:
    mutable std::mutex trava_;
    ordered_json dados_ = ordered_json::object();
};

extern Config config;

// Os sete padrões, na ordem em que são gravados.
const ordered_json& config_padrao();

// Volta o armazenamento aos padrões (início do jogo e testes).
void restaurar_padroes();
// Modo acolhedor (`modo_acolhedor`, ausente = desligado): as ajudas opcionais
// para quem aprende o jogo de ouvido. Qualquer thread pode perguntar.
bool modo_acolhedor();

// Lê config.json e mescla no armazenamento.
void carregar();
// Grava o armazenamento inteiro em config.json (troca atômica); nunca falha para quem chama.
void salvar();
// Texto exato de config.json para o armazenamento dado.
std::string serializar_config(const ordered_json& dados);

// Texto de um valor JSON para falar ou mostrar: texto como está, nulo ou
// ausente vira o padrão, o resto como JSON numa linha.
std::string texto_de_valor(const ordered_json& valor, const std::string& padrao);
