/*
 * Writes each line to stdout, then hands it to an optional listener, under one mutex.
 */
#include "core/console.h"

#include "core/console_costura.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_console_mutex;
costura::FuncaoOuvinteConsole g_ouvinte;
}  // namespace

void console(const std::string& linha) {
    std::lock_guard<std::mutex> trava(g_console_mutex);
    std::fwrite(linha.data(), 1, linha.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Runs with the mutex held, so a listener calling console() would deadlock.
    if (g_ouvinte) g_ouvinte(linha);
}

costura::OuvinteConsole::OuvinteConsole(FuncaoOuvinteConsole ouvinte)
    : troca(g_ouvinte, std::move(ouvinte), &g_console_mutex) {}
