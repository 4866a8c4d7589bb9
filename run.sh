#!/usr/bin/env bash
# Instala o que falta, compila o jogo, a biblioteca de fala e os sons, e abre o
# jogo. Testes, benchmarks e o site ficam com o ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/dependencias.sh
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBREJAVAL_BUILD_TESTS=OFF -DBREJAVAL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target brejaval_jogo
exec ./build/jogo/brejaval
