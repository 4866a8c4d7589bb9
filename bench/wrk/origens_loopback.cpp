// Carregada com LD_PRELOAD no wrk pelo bench/site_comparacao.sh: cada conexão
// TCP para o loopback sai de um endereço 127.x.y.z novo, como se cada uma
// fosse de um jogador diferente. O site limita as pontuações por endereço, e
// a vazão medida tem de ser a de muitos jogadores, não a de um só inundando.
// Só funciona no loopback (a rede 127/8 inteira é local): quem ataca de fora
// não escolhe o endereço que o servidor vê.
//
// ORIGENS_INICIO (número) separa as faixas de rodadas seguidas do wrk.

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Conectar = int (*)(int, const sockaddr*, socklen_t);

std::atomic<std::uint32_t> g_proximo{0};

std::uint32_t inicio() {
    static const std::uint32_t valor = [] {
        const char* texto = std::getenv("ORIGENS_INICIO");
        return texto ? static_cast<std::uint32_t>(std::strtoul(texto, nullptr, 10)) : 0u;
    }();
    return valor;
}

// O n-ésimo endereço a partir de 127.1.0.1, sem .0 nem .255 no último byte.
std::uint32_t origem(std::uint32_t n) {
    const std::uint32_t ultimo = n % 254 + 1;
    const std::uint32_t resto = n / 254;
    const std::uint32_t meio = resto & 0xFF;
    const std::uint32_t segundo = 1 + (resto >> 8) % 254;
    return (127u << 24) | (segundo << 16) | (meio << 8) | ultimo;
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* destino, socklen_t tamanho) {
    static const auto real = reinterpret_cast<Conectar>(dlsym(RTLD_NEXT, "connect"));
    if (destino && destino->sa_family == AF_INET && tamanho >= sizeof(sockaddr_in)) {
        sockaddr_in para{};
        std::memcpy(&para, destino, sizeof(para));
        if ((ntohl(para.sin_addr.s_addr) >> 24) == 127) {
            sockaddr_in de{};
            de.sin_family = AF_INET;
            de.sin_addr.s_addr = htonl(origem(inicio() + g_proximo.fetch_add(1)));
            // Sem o bind a conexão sai do endereço de sempre; a medida mostra
            // isso como respostas 429.
            (void)::bind(fd, reinterpret_cast<const sockaddr*>(&de), sizeof(de));
        }
    }
    return real(fd, destino, tamanho);
}
