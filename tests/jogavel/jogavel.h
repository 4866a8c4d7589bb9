#pragma once
// O jogo de verdade, jogado como uma pessoa joga: o executável numa janela X
// (um Xvfb por rodada), teclas pelo XTEST (xdotool), a janela fechada pelo
// pedido que um gerenciador de janelas manda (WM_DELETE_WINDOW) e a fala lida
// do console ("[TTS Offline]: ..."), com a raiz do jogo e a pasta do usuário
// novas em cada teste.

#include "apoio/apoio.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace jogavel {

namespace fs = std::filesystem;

// Prazo de cada espera: generoso, a máquina pode estar carregada.
inline constexpr std::chrono::seconds PRAZO{30};

// Um Xvfb num display livre, parado no fim.
class ServidorX {
public:
    ServidorX();
    ~ServidorX();
    ServidorX(const ServidorX&) = delete;
    ServidorX& operator=(const ServidorX&) = delete;

    // ":N"; vazio quando o servidor não subiu (ver erro()).
    const std::string& display() const { return display_; }
    const std::string& erro() const { return erro_; }
    // Para o servidor como no fim de uma sessão gráfica (SIGTERM) e espera ele sair.
    void parar();

private:
    pid_t pid_ = -1;
    std::string display_;
    fs::path log_;
    std::string erro_;
};

// O X da rodada: um Xvfb num display livre, com DISPLAY posto no ambiente
// (os filhos, jogo e xdotool, herdam). Sobe no primeiro uso.
const std::string& display_x();

// Pede à janela que feche como um gerenciador de janelas pede: uma
// ClientMessage WM_PROTOCOLS com WM_DELETE_WINDOW. false se não deu para mandar.
bool pedir_fechamento(unsigned long janela);

// Uma raiz do jogo nova: o executável copiado (PASTA_BASE é a pasta dele) e os
// sons como links, arquivo por arquivo, para que o jogo possa trocar ou criar
// arquivos ali sem tocar nos sons da compilação. Sem a biblioteca de fala: a
// fala sai no console.
void montar_raiz(const fs::path& raiz);

// O jogo rodando num processo filho, com o console num arquivo.
class Jogo {
public:
    // Inicia o executável `raiz`/brejaval com APPDATA=`appdata`, na pasta de trabalho `trabalho`.
    // `ambiente` ("NOME=valor") acrescenta variáveis ou troca as de sempre (o áudio "dummy", por exemplo).
    Jogo(const fs::path& raiz, const fs::path& appdata, const fs::path& trabalho,
         const std::vector<std::string>& ambiente = {});
    ~Jogo();
    Jogo(const Jogo&) = delete;
    Jogo& operator=(const Jogo&) = delete;

    // Espera, depois da última linha achada, a linha falada "[TTS Offline]: texto".
    // Registra a falha do teste e devolve false no prazo.
    bool ouvir(const std::string& texto);
    // Como ouvir, para a fala que começa com `inicio`; devolve a fala inteira, ou "".
    std::string ouvir_comecando(const std::string& inicio);
    // Como ouvir, para uma linha qualquer do console, inteira.
    bool ler_linha(const std::string& linha);
    // As linhas do console desde a última achada (sem avançar).
    std::vector<std::string> linhas_pendentes();
    // Todo o console até agora.
    std::string console() const;

    // Acha a janela do processo e lhe dá o foco do teclado.
    bool achar_janela();
    unsigned long janela() const { return janela_; }

    // Uma tecla apertada e solta como uma pessoa faz: segurada por uns quadros.
    // `nome` é um nome de tecla do X (Return, Down, slash, t...).
    void tecla(const std::string& nome);
    // A tecla com o modificador segurado desde antes até depois dela.
    void tecla_com(const std::string& modificador, const std::string& nome);
    // A tecla segurada por `quanto` tempo (o X repete a tecla enquanto isso).
    void segurar(const std::string& nome, std::chrono::milliseconds quanto);
    // As teclas uma logo depois da outra, cada uma segurada por dois quadros,
    // num só comando: sem a demora de abrir um processo entre elas.
    void teclas_seguidas(const std::vector<std::string>& nomes);
    // A mesma tecla `vezes` vezes.
    void teclas(const std::string& nome, int vezes);
    // Texto digitado tecla a tecla (xdotool type), sem Enter.
    void digitar(const std::string& texto);
    // Pedido de fechar a janela.
    bool fechar_janela();

    // Espera o processo terminar e devolve o status de saída (-1 no prazo ou por sinal).
    int esperar_fim();

private:
    bool esperar_linha_(const std::string& linha, bool so_o_inicio);
    pid_t pid_ = -1;
    fs::path saida_;
    std::size_t lidas_ = 0;  // linhas já consumidas por ouvir/ler_linha
    std::string ultima_;     // a última linha achada
    unsigned long janela_ = 0;
};

// Roda um comando sem shell e devolve (status, saída).
std::pair<int, std::string> rodar(const std::vector<std::string>& argumentos);

}  // namespace jogavel
