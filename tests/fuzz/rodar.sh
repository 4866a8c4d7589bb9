#!/usr/bin/env bash
# Compila os alvos de fuzzing em build-fuzz (clang-14, libFuzzer, ASan+UBSan) e
# roda cada um: primeiro repete os casos de regressão e o corpus da árvore,
# depois explora por um tempo. O corpus que cresce fica em build-fuzz/corpus
# (fora da árvore); um caso que quebra fica em build-fuzz/achados e faz o
# script falhar: copie-o para tests/fuzz/regressao/<alvo>/ com um nome que diga o que é.
#
# Uso: tests/fuzz/rodar.sh [segundos por alvo, padrão 15] [alvo...]
set -euo pipefail
cd "$(dirname "$0")/../.."
RAIZ=$(pwd)
SEGUNDOS=${1:-15}
shift $(( $# > 0 ? 1 : 0 ))
PASTA="$RAIZ/${BREJAVAL_FUZZ_PASTA:-build-fuzz}"
ALVOS=("$@")
if [ ${#ALVOS[@]} -eq 0 ]; then
  ALVOS=(lista_ranking resposta_ranking config versao entrada_texto site_entrada extrair_zip)
fi

export CCACHE_BASEDIR="$RAIZ" CCACHE_NOHASHDIR=true
inicio=$(date +%s)
CC=clang-14 CXX=clang++-14 cmake -S . -B "$PASTA" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBREJAVAL_FUZZ=ON -DBREJAVAL_WERROR=ON >/dev/null
cmake --build "$PASTA" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_todos
echo "Alvos compilados em $(( $(date +%s) - inicio )) s."

# O llvm-14 traz o simbolizador só com o sufixo da versão no PATH.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# As linhas do console do jogo (stdout) não interessam aqui; os erros vão ao stderr.
OPCOES=(-close_fd_mask=1 -timeout=10 -rss_limit_mb=2048)
# Pilha de 1 MiB, a da thread principal no Windows: recursão funda demais
# (JSON aninhado, por exemplo) aparece aqui como no jogo de lá.
PILHA_KIB=1024
mkdir -p "$PASTA/achados" "$PASTA/registros"
# As raízes de jogo temporárias dos alvos: na memória quando há /dev/shm, e
# apagadas no fim (a libFuzzer sai sem limpar).
base_temporaria=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base_temporaria=/dev/shm; fi
TMPDIR=$(mktemp -d "$base_temporaria/brejaval_fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
falhas=0
for alvo in "${ALVOS[@]}"; do
  binario="$PASTA/fuzz/fuzz_$alvo"
  registro="$PASTA/registros/$alvo.log"
  mapfile -t casos < <(find "tests/fuzz/regressao/$alvo" "tests/fuzz/corpus/$alvo" -type f 2>/dev/null | sort)
  if [ ${#casos[@]} -gt 0 ] && ! (ulimit -s $PILHA_KIB; exec "$binario" "${OPCOES[@]}" "${casos[@]}") >"$registro" 2>&1; then
    echo "FALHOU $alvo: um caso de regressão ou do corpus quebra ($registro)"
    grep -E "Propriedade violada|runtime error|ERROR: |^Running" "$registro" | tail -n 5 || true
    falhas=$((falhas + 1))
    continue
  fi
  mkdir -p "$PASTA/corpus/$alvo"
  # O git não guarda pasta vazia: só as pastas de casos que existem.
  sementes=()
  for pasta in "tests/fuzz/corpus/$alvo" "tests/fuzz/regressao/$alvo"; do
    [ -d "$pasta" ] && sementes+=("$pasta")
  done
  if (ulimit -s $PILHA_KIB; exec "$binario" "${OPCOES[@]}" -max_total_time="$SEGUNDOS" -print_final_stats=1 \
      -artifact_prefix="$PASTA/achados/$alvo-" "$PASTA/corpus/$alvo" \
      "${sementes[@]}") >"$registro" 2>&1; then
    execucoes=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro")
    echo "ok $alvo: ${#casos[@]} casos repetidos, ${execucoes:-?} execuções em $SEGUNDOS s"
  else
    echo "FALHOU $alvo ($registro):"
    grep -E "Propriedade violada|runtime error|ERROR: |Test unit written" "$registro" | tail -n 5 || true
    falhas=$((falhas + 1))
  fi
done
[ "$falhas" -eq 0 ] || { echo "$falhas alvo(s) de fuzzing falharam."; exit 1; }
