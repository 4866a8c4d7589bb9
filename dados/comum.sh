# Ferramentas comuns aos scripts que geram os efeitos (efeitos.sh, passos.sh),
# para serem lidas com ". comum.sh". Efeitos e passos são sintetizados com o
# sox; as músicas ficam com o sequenciador e os briefings com briefings.sh.
#
# As listas de efeitos do sox são palavras separadas por espaço e expandidas
# sem aspas de propósito, com o glob desligado (set -f). Sub-rotinas rodam em
# subshell ( ... ) para que as variáveis de uma não pisem nas da outra.
# shellcheck shell=sh disable=SC2086,SC2030,SC2031
set -euf

TAXA=44100

# preparar SAIDA: pastas de saída (SAIDA/sons/game e SAIDA/sons/passos) e uma
# pasta temporária, apagada na saída.
preparar() {
    if ! command -v sox >/dev/null 2>&1; then
        echo "gerar_dados: falta o programa sox" >&2
        exit 1
    fi
    GAME=$1/sons/game
    PASSOS=$1/sons/passos
    mkdir -p "$GAME" "$PASSOS"
    TMP=$(mktemp -d "${TMPDIR:-/tmp}/brejaval_dados.XXXXXX")
    trap 'rm -rf "$TMP"' EXIT
    trap 'exit 1' INT TERM HUP
}

# sx ARGS...: roda o sox com ruído e dither de semente fixa (-R, saída
# repetível); avisos saem com o comando que os causou.
sx() (
    if ! msg=$(sox -R -V2 "$@" 2>&1 >/dev/null); then
        printf '%s\ngerar_dados: falhou: sox %s\n' "$msg" "$*" >&2
        return 1
    fi
    if [ -n "$msg" ]; then
        printf '%s\n  em: sox %s\n' "$msg" "$*" >&2
    fi
)

# sn ARQ SINTESE... -- EFEITOS...: sintetiza em mono do nada (intermediário
# em float); a síntese sai em 0 dBFS, então os efeitos recebem 6 dB de folga.
sn() (
    arq=$1; shift
    sintese=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        sintese="$sintese $1"
        shift
    done
    if [ $# -gt 0 ]; then shift; fi
    sx -r $TAXA -n -c 1 -e floating-point -b 32 "$arq" $sintese vol 0.5 "$@"
)

# fx ENTRADA ARQ EFEITOS...: processa um intermediário.
fx() (
    ent=$1; arq=$2; shift 2
    sx "$ent" -e floating-point -b 32 "$arq" "$@"
)

# inteiro_mil DECIMAL: põe em R o valor vezes mil (0.35 -> 350), sem processos.
inteiro_mil() {
    case $1 in
        *.*) int=${1%%.*}; fra=${1#*.}000 ;;
        *) int=$1; fra=000 ;;
    esac
    fra=${fra%"${fra#???}"}
    R=$(( ${int:-0} * 1000 + 1$fra - 1000 ))
}

# mistura ARQ V1 E1 V2 E2 ...: soma as entradas com os ganhos dados,
# divididos pelo número de entradas para não estourar.
mistura() (
    arq=$1; shift
    n=$(($# / 2))
    args=""
    while [ $# -ge 2 ]; do
        inteiro_mil "$1"
        R=$((R / n))
        args="$args -v $((R / 1000)).$(printf '%03d' $((R % 1000))) $2"
        shift 2
    done
    sx -m $args -e floating-point -b 32 "$arq"
)

# junta ARQ E1 E2 ...: concatena.
junta() (
    arq=$1; shift
    sx "$@" -e floating-point -b 32 "$arq"
)

# final ENTRADA DESTINO NIVEL CANAIS [EFEITOS...]: normaliza o pico em NIVEL
# dBFS e grava no formato da extensão. O efeito começa no primeiro som audível
# (acima de -60 dBFS): a resposta a uma tecla soa na hora. O MP3 sai em VBR,
# cujo cabeçalho Xing/LAME diz ao decodificador quantas amostras de
# enchimento o codificador pôs na frente (~26 ms), e ele as pula.
final() (
    ent=$1; dest=$2; nivel=$3; canais=$4; shift 4
    case $dest in
        *.mp3) enc="-C -2.2" ;;
        *.ogg) enc="-C 4" ;;
        *) enc="-e signed-integer -b 16" ;;
    esac
    sx "$ent" -r $TAXA -c "$canais" $enc "$dest.tmp.${dest##*.}" vol 0.5 "$@" norm "$nivel" silence 1 0 -60d
    mv -f "$dest.tmp.${dest##*.}" "$dest"
)

# esperar_todos PID...: espera cada processo; falha se algum falhou.
esperar_todos() {
    falhou=0
    for p in "$@"; do
        wait "$p" || falhou=1
    done
    return $falhou
}

# batida_madeira ARQ FREQ GANHO: um toque oco de madeira (portas, tábuas).
batida_madeira() (
    f2=$(awk "BEGIN{print $2*2.3}")
    sn "$1.t.wav" synth 0.12 sine "$2" sine "$f2" -- remix 1v0.7,2v0.3 fade l 0.0005 0.12 0.118
    sn "$1.r.wav" synth 0.02 whitenoise -- fade l 0.0003 0.02 0.019 sinc 600-2500
    mistura "$1" "$3" "$1.t.wav" 0.5 "$1.r.wav"
)
