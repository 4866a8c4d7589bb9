#!/usr/bin/env bash
# Confere a nota de exposição que o systemd-analyze dá à unidade do site:
# abaixo de 3.0. Sem o systemd-analyze (ou sem --offline), o teste é pulado.
# Uso: conferir_unidade.sh UNIDADE.service
set -uo pipefail
unidade=$1
if ! command -v systemd-analyze >/dev/null; then
    echo "Aviso: sem systemd-analyze; a nota da unidade não foi conferida." >&2
    exit 77
fi
saida=$(systemd-analyze security --offline=true --no-pager "$unidade" 2>&1)
nota=$(printf '%s\n' "$saida" | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' | tail -n1)
if [ -z "$nota" ]; then
    printf '%s\n' "$saida" | tail -n 5 >&2
    echo "Aviso: o systemd-analyze não deu nota (sem --offline?); a unidade não foi conferida." >&2
    exit 77
fi
echo "Nota de exposição de $(basename "$unidade"): $nota"
if ! awk -v n="$nota" 'BEGIN { exit !(n < 3.0) }'; then
    printf '%s\n' "$saida" | grep '✗' >&2
    echo "FALHA: a unidade tem nota $nota (precisa ficar abaixo de 3.0)" >&2
    exit 1
fi
