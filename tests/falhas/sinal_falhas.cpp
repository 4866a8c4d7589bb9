// falhas_sinal: o gancho de erros do jogo diante de falhas que pegam o heap
// no meio do caminho. Cada modo instala o gancho como o jogo faz e falha de
// um jeito; o teste confere o relatório e que o processo termina.
//
// Uso: falhas_sinal MODO PASTA
//   heap_travado        outra thread fica presa dentro do malloc_stats, com
//                       a trava do heap principal, e esta acessa memória inválida;
//   liberar_duas_vezes  a mesma memória liberada duas vezes: a glibc aborta
//                       de dentro do free, com a trava do heap presa;
//   exit_com_midia      a fundação do jogo de pé (SDL, mixer e banco de sons)
//                       e um exit(3) de fora, como o do Xlib sem tela.
// Trabalha em PASTA (o brejaval.log sai ali); a saída padrão vai para
// PASTA/console.txt. Avisa "pronto para falhar" logo antes da falha.

#include "lancador/lancador.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

void avisar(std::string_view texto) {
    // Uma escrita só, direto no descritor: a linha chega antes da falha.
    ssize_t n = ::write(STDOUT_FILENO, texto.data(), texto.size());
    (void)n;
}

[[noreturn]] void desistir(std::string_view motivo) {
    avisar(motivo);
    std::_Exit(2);
}

// Troca a saída de erro por um cano cheio que ninguém lê: a próxima escrita
// nela bloqueia para sempre.
void entupir_saida_de_erro() {
    int cano[2];
    if (::pipe(cano) != 0) desistir("pipe falhou\n");
    ::fcntl(cano[1], F_SETFL, O_NONBLOCK);
    char bloco[4096] = {};
    while (::write(cano[1], bloco, sizeof bloco) > 0) {
    }
    while (::write(cano[1], bloco, 1) > 0) {
    }
    ::fcntl(cano[1], F_SETFL, 0);
    ::dup2(cano[1], STDERR_FILENO);
}

// Espera a thread `tid` ficar parada numa escrita na saída de erro: em
// /proc/.../syscall, o número da chamada e o primeiro argumento, 2. Sem
// alocar memória: a trava do heap principal já está com ela.
void esperar_escrita_presa(pid_t tid) {
    char arquivo[64];
    std::snprintf(arquivo, sizeof arquivo, "/proc/self/task/%d/syscall", static_cast<int>(tid));
    char esperado[32];
    const int tam = std::snprintf(esperado, sizeof esperado, "%ld 0x2 ", static_cast<long>(SYS_write));
    for (int i = 0; i < 2000; ++i) {
        char lido[64] = {};
        const int fd = ::open(arquivo, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ssize_t n = ::read(fd, lido, sizeof lido - 1);
            ::close(fd);
            if (n >= tam && std::strncmp(lido, esperado, static_cast<size_t>(tam)) == 0) return;
        }
        ::usleep(5000);
    }
    desistir("a thread não ficou presa no malloc_stats\n");
}

}  // namespace

// Nomes com ligação externa: o executável exporta os símbolos, e a pilha do
// relatório os mostra.
void falhar_com_o_heap_travado() {
    entupir_saida_de_erro();
    std::atomic<pid_t> tid{0};
    // O malloc_stats escreve na saída de erro com a trava da arena principal
    // presa; com o cano cheio, fica ali para sempre.
    std::thread([&tid] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        malloc_stats();
    }).detach();
    while (tid == 0) std::this_thread::yield();
    esperar_escrita_presa(tid);
    avisar("pronto para falhar\n");
    volatile int* volatile nulo = nullptr;
    *nulo = 1;
}

void liberar_duas_vezes() {
    // A glibc só passa a usar as travas do heap depois que o processo teve uma
    // segunda thread (o jogo tem várias).
    std::thread([] {}).join();
    // Grandes demais para o cache por thread: o free toma a trava da arena,
    // e a segunda vez é pega lá dentro. O segundo bloco impede a fusão com o topo.
    void* volatile bloco = std::malloc(4000);
    void* volatile vizinho = std::malloc(4000);
    avisar("pronto para falhar\n");
    std::free(bloco);
    std::free(bloco);
    std::free(vizinho);
}

void sair_com_a_midia_aberta() {
    iniciar_fundacao();
    avisar("pronto para falhar\n");
    std::exit(3);
}

int main(int argc, char** argv) {
    if (argc != 3) desistir("Uso: falhas_sinal MODO PASTA\n");
    const std::string modo = argv[1];
    if (::chdir(argv[2]) != 0) desistir("chdir falhou\n");
    int console = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (console < 0 || ::dup2(console, STDOUT_FILENO) < 0) desistir("console.txt\n");
    instalar_gancho_erros();
    if (modo == "heap_travado") falhar_com_o_heap_travado();
    if (modo == "liberar_duas_vezes") liberar_duas_vezes();
    if (modo == "exit_com_midia") sair_com_a_midia_aberta();
    desistir("modo desconhecido ou a falha não aconteceu\n");
}
