#!/usr/bin/env bash
# Instala o que falta, compila, gera os sons do jogo e abre o jogo.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/dependencias.sh
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
exec ./build/jogo/brejaval
