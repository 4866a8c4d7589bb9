#!/bin/sh
# Gera os cinco briefings das missões em SAIDA/sons/game: os textos de
# dados/briefings.txt falados em português do Brasil (espeak-ng), com um leve
# efeito de rádio: banda de telefone, chiado baixo e o clique do rádio no
# começo e no fim. Tocados como música, não são cortados no começo.
# Uso: briefings.sh SAIDA
# As listas de efeitos do sox se expandem sem aspas de propósito (glob desligado).
# shellcheck source=comum.sh disable=SC2086
. "$(dirname "$0")/comum.sh"

if [ $# -ne 1 ]; then
    echo "uso: $0 SAIDA" >&2
    exit 2
fi
if ! command -v espeak-ng >/dev/null 2>&1; then
    echo "gerar_dados: falta o programa espeak-ng" >&2
    exit 1
fi
preparar "$1"
TEXTOS=$(dirname "$0")/briefings.txt

# briefing DIR ARQUIVO TEXTO
briefing() (
    t=$1; arq=$2; nome=${2%.mp3}
    if ! espeak-ng -v pt-br -s 150 -p 40 -w "$t/$nome.voz.wav" "$3"; then
        echo "gerar_dados: espeak-ng falhou em $nome" >&2
        return 1
    fi
    fx "$t/$nome.voz.wav" "$t/$nome.radio.wav" rate $TAXA sinc 250-3800 overdrive 3 vol 0.5 \
        compand 0.01,0.2 -60,-60,-30,-15,0,-6 -3 pad 0.3 0.25
    n=$(soxi -s "$t/$nome.radio.wav")
    sn "$t/$nome.chiado.wav" synth "${n}s" pinknoise -- sinc 400-5000
    sx "$t/clique.wav" -e floating-point -b 32 "$t/$nome.clique2.wav" pad "$((n - 5292))s" 0
    mistura "$t/$nome.mix.wav" 1 "$t/$nome.radio.wav" 0.05 "$t/$nome.chiado.wav" 0.8 "$t/clique.wav" 0.8 "$t/$nome.clique2.wav"
    sx "$t/$nome.mix.wav" -r $TAXA -c 1 -C 64 "$GAME/$arq.tmp.mp3" norm -3
    mv -f "$GAME/$arq.tmp.mp3" "$GAME/$arq"
)

t=$TMP/briefings; mkdir -p "$t"
sn "$t/clique.wav" synth 0.12 whitenoise -- sinc 800-4000 fade q 0.005 0.12 0.06 vol 0.3
pids=""
while IFS='|' read -r id arquivo texto; do
    case $id in
        '#'* | '') continue ;;
    esac
    briefing "$t" "$arquivo" "$texto" &
    pids="$pids $!"
done < "$TEXTOS"
esperar_todos $pids
