#!/bin/sh
# Gera todos os sons e músicas do jogo em SAIDA/sons/game e SAIDA/sons/passos:
# efeitos e passos com o sox (efeitos.sh, passos.sh), as músicas com o
# sequenciador a partir das partituras em musicas/, e os briefings das
# missões com o espeak-ng (briefings.sh, textos em briefings.txt).
# Uso: gerar_dados.sh SAIDA SEQUENCIADOR
# DADOS_TAREFAS="passos missao5" refaz só essas partes (para quem ajusta sons):
# efeitos_banco, efeitos_outros, passos, briefings ou o nome de uma partitura.
set -eu

if [ $# -ne 2 ]; then
    echo "uso: $0 SAIDA SEQUENCIADOR" >&2
    exit 2
fi
SAIDA=$1
SEQUENCIADOR=$2
DIR=$(dirname "$0")
mkdir -p "$SAIDA/sons/game" "$SAIDA/sons/passos"
TMP=$(mktemp -d "${TMPDIR:-/tmp}/brejaval_musicas.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
trap 'exit 1' INT TERM HUP

tarefas=""
for f in "$DIR"/musicas/*.txt; do
    tarefas="$tarefas $(basename "$f" .txt)"
done
tarefas="efeitos_banco efeitos_outros passos briefings$tarefas"
# shellcheck source=comum.sh
. "$DIR/comum.sh"

# Quase todo o tempo vai em abrir processos, não em CPU: as tarefas rodam
# todas juntas em segundo plano.
pids=""
for tarefa in ${DADOS_TAREFAS:-$tarefas}; do
    case $tarefa in
        efeitos_banco) sh "$DIR/efeitos.sh" "$SAIDA" banco & ;;
        efeitos_outros) sh "$DIR/efeitos.sh" "$SAIDA" outros & ;;
        passos) sh "$DIR/passos.sh" "$SAIDA" & ;;
        briefings) sh "$DIR/briefings.sh" "$SAIDA" & ;;
        *) "$SEQUENCIADOR" "$DIR/musicas/$tarefa.txt" "$SAIDA/sons/game" "$TMP/$tarefa" & ;;
    esac
    pids="$pids $!"
done
# shellcheck disable=SC2086
if ! esperar_todos $pids; then
    echo "gerar_dados: falha ao gerar os sons" >&2
    exit 1
fi
