#!/bin/sh
# Gera os passos do jogo em SAIDA/sons/passos, quatro variações por terreno, e
# a cópia da tábua que a loja toca, em SAIDA/sons/game.
# Uso: passos.sh SAIDA
# As listas de efeitos do sox se expandem sem aspas de propósito (glob desligado).
# shellcheck source=comum.sh disable=SC2086,SC2046
. "$(dirname "$0")/comum.sh"

if [ $# -ne 1 ]; then
    echo "uso: $0 SAIDA" >&2
    exit 2
fi
preparar "$1"

# Quatro variações por terreno: cada uma muda levemente altura, filtro e
# duração.
passos() (
    t=$TMP/passos; mkdir -p "$t"
    pp=""
    for terreno in grama lama pedra agua tabua; do
        (for i in 1 2 3 4; do "passo_$terreno" "$t" "$i"; done) &
        pp="$pp $!"
    done
    esperar_todos $pp || exit 1
    cp "$PASSOS/unstableplankstep1.ogg" "$GAME/unstableplankstep1.ogg"
)

# variacao I A B C D: escolhe o valor da variação I.
variacao() (
    i=$1; shift
    shift $((i - 1))
    echo "$1"
)

# graos ARQ SEMENTE QUANTOS PAUSA_MIN PAUSA_MAX DURACAO_GRAO: estalinhos de ruído
# em instantes e ganhos sorteados (semente fixa), que somem aos poucos.  Um só
# grão e um milissegundo de silêncio, repetidos com ganhos diferentes.
graos() (
    sn "$1.grao.wav" synth "$6" whitenoise -- fade l 0.0003 "$6" "$(awk "BEGIN{print $6-0.0003}")"
    sn "$1.ms.wav" trim 0 44s
    junta "$1" $(awk -v s="$2" -v n="$3" -v a="$4" -v b="$5" -v g="$1.grao.wav" -v z="$1.ms.wav" 'BEGIN{
        srand(s)
        for (k = 0; k < n; k++) {
            printf "-v %.3f %s ", (0.35 + 0.65 * rand()) * (1 - 0.6 * k / n), g
            p = int(a + (b - a) * rand())
            for (j = 0; j < p; j++) printf "%s ", z
        }}')
)

# grama: roçar de folhas, calcanhar e ponta do pé, chiado agudo e macio.
passo_grama() (
    t=$1; i=$2
    d=$(variacao "$i" 0.2 0.23 0.18 0.25)
    lo=$(variacao "$i" 1800 2100 1600 2300)
    sn "$t/grama$i.a.wav" synth 0.07 pinknoise -- sinc "$lo"-8000 fade q 0.015 0.07 0.05
    sn "$t/grama$i.r.wav" synth "$d" pinknoise -- sinc "$lo"-8000 \
        tremolo "$(variacao "$i" 53 61 47 67)" 70 fade q 0.03 "$d" "$(awk "BEGIN{print $d-0.03}")" pad 0.06 0
    graos "$t/grama$i.c.wav" "$((10 + i))" 10 8 25 0.004
    fx "$t/grama$i.c.wav" "$t/grama$i.c2.wav" sinc 3000-9000 pad 0.07 0
    mistura "$t/grama$i.wav" 0.8 "$t/grama$i.a.wav" 1 "$t/grama$i.r.wav" 0.5 "$t/grama$i.c2.wav"
    final "$t/grama$i.wav" "$PASSOS/shortgrassstep$i.ogg" -5 1
)

# lama: pisada molhada que afunda (baque mole) e solta com sucção e bolhas.
passo_lama() (
    t=$1; i=$2
    d=$(variacao "$i" 0.3 0.34 0.28 0.36)
    f=$(variacao "$i" 900 820 980 760)
    sn "$t/lama$i.b.wav" synth 0.09 brownnoise -- lowpass 700 fade q 0.008 0.09 0.07
    sn "$t/lama$i.s.wav" synth "$d" sine "$f:220" synth "$d" square amod "$(variacao "$i" 31 27 35 29)" \
        -- overdrive 12 sinc 250-2200 fade q 0.02 "$d" "$(awk "BEGIN{print $d*0.6}")" pad 0.04 0
    sn "$t/lama$i.r.wav" synth "$d" pinknoise -- sinc 400-1800 tremolo 23 90 \
        fade q 0.01 "$d" "$(awk "BEGIN{print $d-0.01}")"
    sn "$t/lama$i.p.wav" synth 0.035 sine 260:900 -- fade q 0.005 0.035 0.02 pad "$(awk "BEGIN{print $d+0.02}")" 0
    mistura "$t/lama$i.wav" 1 "$t/lama$i.b.wav" 0.7 "$t/lama$i.s.wav" 0.6 "$t/lama$i.r.wav" 0.5 "$t/lama$i.p.wav"
    final "$t/lama$i.wav" "$PASSOS/claystep$i.ogg" -4 1 lowpass 3000
)

# pedra (areia funda no nome do arquivo): trituração áspera de cascalho em
# dois apoios, calcanhar e ponta.
passo_pedra() (
    t=$1; i=$2
    graos "$t/pedra$i.c.wav" "$((20 + i))" 9 4 14 0.006
    graos "$t/pedra$i.p.wav" "$((30 + i))" 12 5 16 0.005
    sn "$t/pedra$i.sil.wav" trim 0 "$(variacao "$i" 0.02 0.035 0.015 0.04)"
    junta "$t/pedra$i.graos.wav" "$t/pedra$i.c.wav" "$t/pedra$i.sil.wav" "$t/pedra$i.p.wav"
    fx "$t/pedra$i.graos.wav" "$t/pedra$i.f.wav" sinc "$(variacao "$i" 1500 1700 1300 1900)"-8000
    sn "$t/pedra$i.b.wav" synth 0.07 sine 180:110 -- fade l 0.002 0.07 0.065
    mistura "$t/pedra$i.wav" 1 "$t/pedra$i.f.wav" 0.3 "$t/pedra$i.b.wav"
    final "$t/pedra$i.wav" "$PASSOS/deepsandstep$i.ogg" -4 1
)

# água: pé entrando na água (baque fundo e respingo), chapinhar que balança
# em banda média e bolhas que sobem de tom.
passo_agua() (
    t=$1; i=$2
    d=$(variacao "$i" 0.4 0.44 0.37 0.47)
    sn "$t/agua$i.r.wav" synth "$d" pinknoise -- sinc 250-"$(variacao "$i" 3200 3000 3500 2800)" \
        tremolo "$(variacao "$i" 11 9 12 10)" 85 fade q 0.01 "$d" "$(awk "BEGIN{print $d-0.03}")"
    sn "$t/agua$i.g.wav" synth 0.18 brownnoise -- sinc 80-600 fade q 0.005 0.18 0.15
    f1=$(variacao "$i" 620 560 680 590)
    f2=$(variacao "$i" 840 900 780 950)
    sn "$t/agua$i.b1.wav" synth 0.045 sine "$f1/$((f1 * 2))" -- fade q 0.004 0.045 0.03 pad "$(variacao "$i" 0.12 0.14 0.1 0.15)" 0
    sn "$t/agua$i.b2.wav" synth 0.04 sine "$f2/$((f2 * 2))" -- fade q 0.004 0.04 0.025 pad "$(variacao "$i" 0.22 0.25 0.2 0.27)" 0
    # respingo: um jato curto de espuma logo na entrada do pé
    sn "$t/agua$i.e.wav" synth 0.14 whitenoise -- sinc 1800-6000 fade l 0.004 0.14 0.13 tremolo 23 60
    mistura "$t/agua$i.wav" 1 "$t/agua$i.r.wav" 0.9 "$t/agua$i.g.wav" 0.45 "$t/agua$i.b1.wav" 0.35 "$t/agua$i.b2.wav" \
        0.35 "$t/agua$i.e.wav"
    final "$t/agua$i.wav" "$PASSOS/marshstep$i.ogg" -4 1
)

# tábua: pisada em madeira oca com um rangido curto.
passo_tabua() (
    t=$1; i=$2
    batida_madeira "$t/tabua$i.b.wav" "$(variacao "$i" 180 200 165 215)" 1
    r=$(variacao "$i" 0.28 0.32 0.25 0.35)
    sn "$t/tabua$i.r.wav" synth "$r" square "$(variacao "$i" 45:80 55:90 40:70 60:95)" \
        -- sinc 900-2800 sinc 800-3000 fade h 0.03 "$r" 0.08 pad 0.06 0
    mistura "$t/tabua$i.wav" 1 "$t/tabua$i.b.wav" 0.35 "$t/tabua$i.r.wav"
    final "$t/tabua$i.wav" "$PASSOS/unstableplankstep$i.ogg" -4 1
)

passos
