#pragma once
// Banco de sons, música e panorâmica estéreo sobre o SDL2_mixer.

#include "core/constantes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

// Um efeito decodificado na memória, com o volume próprio (0.0–1.0).
struct SomCarregado {
    std::unique_ptr<Mix_Chunk, void (*)(Mix_Chunk*)> amostras{nullptr, nullptr};
    std::string arquivo;  // nome do arquivo, para diagnóstico e testes
    double volume = 1.0;
};
// Um som, ou nenhum (ponteiro vazio) quando não carregou.
using Som = std::shared_ptr<SomCarregado>;

// true quando o mixer abriu com os 64 canais; decidido uma vez no início.
extern bool MIXER_DISPONIVEL;
// O banco: chave -> som (vazio quando falhou).
extern std::map<std::string, Som> sons;

// Abre o mixer (44100 Hz, 16 bits, estéreo, buffer de 512, 64 canais).
void iniciar_mixer();
// Carrega todas as entradas do banco (logo só quando logo_sound é true).
void carregar_banco();
// Fecha o mixer e descarta o banco (fim do jogo e testes).
void fechar_mixer();

// Decodifica pasta/arquivo com volume × volume_efeitos; vazio em falha.
Som carregar_som(const std::string& arquivo, const fs::path& pasta = PASTA_SONS_JOGO(), double volume = 1.0);
// Toca sons/game/arquivo em laço no fluxo de música.
void tocar_musica(const std::string& arquivo);
void parar_musica();
// Reaplica volume_efeitos ao banco e volume_musica à música.
void atualizar_volumes();
// A entrada do banco, ou um som vazio quando falta ou não carregou.
const Som& som_do_banco(const std::string& nome);
// Toca uma vez a entrada do banco, no volume dela; nada quando falta.
void tocar_do_banco(const std::string& nome);
// Toca a música como tocar_musica; uma falha vai para o console e deixa o jogo em silêncio.
void tocar_musica_sem_falha(const std::string& arquivo);
// Toca uma vez a entrada do banco na posição 0 (esquerda) a 1024 (direita).
void tocar_com_pan(const std::string& som_nome, double posicao_x);

// Toque simples, no primeiro canal livre e no volume do próprio som; -1 se nenhum.
int tocar(const Som& som);
// Fixa o volume próprio do som (0.0–1.0).
void definir_volume(const Som& som, double volume);
// Para todos os canais que tocam este som.
void parar_som(const Som& som);
// Algum canal está tocando?
bool algum_canal_tocando();

// Os efeitos que `carregar_som` carregou e que alguém ainda guarda (o banco, os
// passos, o apito, a cabana...), na ordem em que foram carregados. Só a
// thread principal.
std::vector<Som> sons_carregados();

// Música a partir de um caminho, com volume, voltas (-1 = sem fim) e fade-in em ms.
// Devolve a mensagem de erro, ou vazio em sucesso.
[[nodiscard]] std::string tocar_musica_caminho(const fs::path& caminho, double volume, int voltas, int fade_in_ms);
// Fade-out da música em ms.
void fade_out_musica(int ms);
// Há música tocando?
bool musica_tocando();
