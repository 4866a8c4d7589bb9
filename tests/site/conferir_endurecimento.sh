#!/usr/bin/env bash
# Confere nos executáveis do site o endurecimento da compilação: relocável
# (PIE), símbolos resolvidos na carga e tabela depois só de leitura (RELRO
# completo), proteção de pilha e, com --fortify, as funções da libc com
# checagem de tamanho (_FORTIFY_SOURCE).
# Uso: conferir_endurecimento.sh [--fortify] EXECUTAVEL...
set -euo pipefail
fortify=0
if [ "${1:-}" = --fortify ]; then
    fortify=1
    shift
fi
falhas=0
falha() {
    echo "FALHA: $1: $2" >&2
    falhas=1
}
# As saídas vão para variáveis antes do grep -q: num cano, o grep que sai
# cedo mataria o readelf com SIGPIPE, e o pipefail tomaria isso por falha.
for bin in "$@"; do
    cabecalho=$(readelf -h "$bin")
    programa=$(readelf -lW "$bin")
    dinamica=$(readelf -dW "$bin")
    simbolos=$(readelf --dyn-syms -W "$bin")
    grep -Eq 'Type:[[:space:]]+DYN' <<<"$cabecalho" || falha "$bin" "não é relocável (PIE)"
    grep -q GNU_RELRO <<<"$programa" || falha "$bin" "sem GNU_RELRO"
    grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*NOW' <<<"$dinamica" || falha "$bin" "sem BIND_NOW"
    grep -q __stack_chk_fail <<<"$simbolos" || falha "$bin" "sem proteção de pilha"
    # __printf_chk, __memcpy_chk e afins (o __stack_chk_fail não casa).
    if [ "$fortify" = 1 ] && ! grep -Eq '__[a-z0-9]+_chk@' <<<"$simbolos"; then
        falha "$bin" "sem as funções com checagem do _FORTIFY_SOURCE"
    fi
done
[ "$falhas" = 0 ] && echo "Endurecimento conferido: $*"
exit "$falhas"
