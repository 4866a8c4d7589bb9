#include "core/console.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_console_mutex;
std::function<void(const std::string&)> g_espiao;
}  // namespace

void console(const std::string& linha) {
    std::lock_guard<std::mutex> trava(g_console_mutex);
    std::fwrite(linha.data(), 1, linha.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (g_espiao) g_espiao(linha);
}

void definir_espiao_console(std::function<void(const std::string&)> espiao) {
    std::lock_guard<std::mutex> trava(g_console_mutex);
    g_espiao = std::move(espiao);
}
