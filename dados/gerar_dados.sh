#!/bin/sh
# Gera todos os sons e músicas do jogo com sox e espeak-ng.
# Uso: gerar_dados.sh SAIDA  (escreve SAIDA/sons/game e SAIDA/sons/passos)
# DADOS_TAREFAS="passos missao5" refaz só essas partes (para quem ajusta sons).
#
# As listas (notas, efeitos) são palavras separadas por espaço e expandidas
# sem aspas de propósito; o glob fica desligado (set -f), pois "A3*16" é uma
# nota, não um padrão de arquivo.  Sub-rotinas rodam em subshell ( ... ) para
# que as variáveis de uma não pisem nas da outra.
# shellcheck disable=SC2086,SC2046,SC2048,SC2030,SC2031
set -euf

if [ $# -ne 1 ]; then
    echo "uso: $0 SAIDA" >&2
    exit 2
fi
for prog in sox espeak-ng; do
    if ! command -v "$prog" >/dev/null 2>&1; then
        echo "gerar_dados: falta o programa $prog" >&2
        exit 1
    fi
done

SAIDA=$1
GAME=$SAIDA/sons/game
PASSOS=$SAIDA/sons/passos
mkdir -p "$GAME" "$PASSOS"
TMP=$(mktemp -d "${TMPDIR:-/tmp}/brejaval_dados.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
trap 'exit 1' INT TERM HUP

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
TAXA=44100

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
# dBFS e grava no formato da extensão.
final() (
    ent=$1; dest=$2; nivel=$3; canais=$4; shift 4
    case $dest in
        *.mp3) enc="-C 128" ;;
        *.ogg) enc="-C 4" ;;
        *) enc="-e signed-integer -b 16" ;;
    esac
    if [ "$canais" = 2 ] && [ "${dest##*.}" = mp3 ]; then
        enc="-C 112"
    fi
    corte=""
    if [ "${EFEITO:-0}" = 1 ]; then
        corte="silence 1 0 -60d"
        if [ "${dest##*.}" = mp3 ]; then enc="-C -2.2"; fi
    fi
    sx "$ent" -r $TAXA -c "$canais" $enc "$dest.tmp.${dest##*.}" vol 0.5 "$@" norm "$nivel" $corte
    mv -f "$dest.tmp.${dest##*.}" "$dest"
)

# efeito_final ENTRADA DESTINO NIVEL CANAIS [EFEITOS...]: como final, para os
# efeitos. O arquivo começa no primeiro som audível (acima de -60 dBFS): a
# resposta a uma tecla soa na hora. O MP3 sai em VBR, cujo cabeçalho
# Xing/LAME diz ao decodificador quantas amostras de enchimento o codificador
# pôs na frente (~26 ms), e ele as pula.
efeito_final() (
    EFEITO=1
    final "$@"
)

# ---------------------------------------------------------------- efeitos

# Sons do banco: menus, arma, patos, chefe.
efeitos_banco() (
    t=$TMP/banco; mkdir -p "$t"

    # logo: arpejo dedilhado subindo em lá maior, com um acorde que cresce e um
    # grave no fim.
    sn "$t/logo_arp.wav" synth 3.2 pluck A2 pluck E3 pluck A3 pluck C#4 pluck E4 pluck A4 pluck C#5 pluck E5 \
        -- delay 0 0.06 0.14 0.22 0.30 0.38 0.46 0.60 remix -
    sn "$t/logo_pad.wav" synth 3.2 triangle A3 triangle C#4 triangle E4 triangle A4 \
        -- remix - fade h 1.2 3.2 1.6 lowpass 3000
    sn "$t/logo_grave.wav" synth 1.6 sine 70:50 -- fade l 0.01 1.6 1.5 pad 0.6 0
    mistura "$t/logo_mix.wav" 1 "$t/logo_arp.wav" 0.5 "$t/logo_pad.wav" 0.6 "$t/logo_grave.wav"
    efeito_final "$t/logo_mix.wav" "$GAME/logo.mp3" -3 2 reverb 45 50 80 100 0 -4 fade 0 3.4 0.6

    # mover: tique curto e macio.
    sn "$t/mover.wav" synth 0.04 sine 1700 sine 3400 -- remix - fade l 0.001 0.04 0.037 lowpass 5000
    efeito_final "$t/mover.wav" "$GAME/mover.mp3" -8 1

    # confirmar: duas notas de sino subindo.
    sn "$t/conf.wav" synth 0.45 sine E6 sine B6 sine E5 sine B5 -- fade l 0.002 0.45 0.44 \
        delay 0 0.09 0 0.09 remix 1v0.6,3v0.4 2v0.6,4v0.4 remix -
    efeito_final "$t/conf.wav" "$GAME/confirmar.mp3" -4 1 reverb 20 50 30

    # tiro: estalo, rajada de ruído saturada e um estrondo grave.
    sn "$t/tiro_estalo.wav" synth 0.03 whitenoise -- fade 0 0.03 0.025 highpass 1500
    sn "$t/tiro_rajada.wav" synth 0.3 whitenoise -- fade l 0.002 0.3 0.29 lowpass 3000 overdrive 12 lowpass 5000
    sn "$t/tiro_cauda.wav" synth 0.9 brownnoise -- fade q 0.002 0.9 0.88 lowpass 1500
    sn "$t/tiro_grave.wav" synth 0.5 sine 110:38 -- fade l 0.002 0.5 0.48 overdrive 8
    mistura "$t/tiro_mix.wav" 0.8 "$t/tiro_estalo.wav" 1 "$t/tiro_rajada.wav" 0.6 "$t/tiro_cauda.wav" 1.2 "$t/tiro_grave.wav"
    efeito_final "$t/tiro_mix.wav" "$GAME/tiro.mp3" -2 1 pad 0 0.3 reverb 55 50 90 fade 0 1.2 0.3

    # item: brilho de notas agudas que descem e sobem.
    sn "$t/item.wav" synth 0.7 sine E6 sine G#6 sine B6 sine E7 sine G#7 -- fade l 0.003 0.7 0.6 \
        delay 0 0.05 0.10 0.15 0.20 remix - tremolo 14 40
    efeito_final "$t/item.wav" "$GAME/item.ogg" -4 1 pad 0 0.3 reverb 50 30 60 fade 0 1.2 0.3

    # recarregar: clique metálico e o estalo do ferrolho voltando.
    sn "$t/rec_a.wav" synth 0.05 whitenoise -- fade l 0.0005 0.05 0.048 sinc 2000-6000
    sn "$t/rec_a2.wav" synth 0.05 sine 2600 -- fade l 0.0005 0.05 0.048
    sn "$t/rec_b.wav" synth 0.08 whitenoise -- fade l 0.0005 0.08 0.078 sinc 900-3500
    sn "$t/rec_b2.wav" synth 0.08 sine 420:300 -- fade l 0.0005 0.08 0.078
    mistura "$t/rec_1.wav" 1 "$t/rec_a.wav" 0.5 "$t/rec_a2.wav"
    mistura "$t/rec_2.wav" 1 "$t/rec_b.wav" 0.8 "$t/rec_b2.wav"
    sn "$t/rec_sil1.wav" trim 0 0.22
    sn "$t/rec_sil2.wav" trim 0 0.12
    junta "$t/rec.wav" "$t/rec_1.wav" "$t/rec_sil1.wav" "$t/rec_2.wav" "$t/rec_sil2.wav"
    efeito_final "$t/rec.wav" "$GAME/recarregar.wav" -3 1 reverb 15 50 20

    # dano: pancada surda e um gemido grave distorcido.
    sn "$t/dano_pancada.wav" synth 0.35 sine 95:40 -- fade l 0.002 0.35 0.34
    sn "$t/dano_ruido.wav" synth 0.25 brownnoise -- fade l 0.002 0.25 0.24 lowpass 500
    sn "$t/dano_gemido.wav" synth 0.35 sawtooth 180:110 -- fade h 0.02 0.35 0.2 lowpass 1200 overdrive 10
    mistura "$t/dano.wav" 1.2 "$t/dano_pancada.wav" 0.8 "$t/dano_ruido.wav" 0.35 "$t/dano_gemido.wav"
    efeito_final "$t/dano.wav" "$GAME/dano.wav" -3 1

    # click_vazio: um clique seco, sem tiro.
    sn "$t/vazio_a.wav" synth 0.03 whitenoise -- fade l 0.0003 0.03 0.029 sinc 2500-7000
    sn "$t/vazio_b.wav" synth 0.03 sine 3200 -- fade l 0.0003 0.03 0.029
    mistura "$t/vazio.wav" 1 "$t/vazio_a.wav" 0.4 "$t/vazio_b.wav"
    efeito_final "$t/vazio.wav" "$GAME/click_vazio.wav" -6 1 pad 0 0.05

    # bip: tom curto e rico em harmônicos, fácil de localizar.
    sn "$t/bip.wav" synth 0.14 square 1000 sine 2000 -- remix 1v0.6,2v0.4 fade h 0.004 0.14 0.03 lowpass 9000
    efeito_final "$t/bip.wav" "$GAME/bip.wav" -3 1

    # pato: "quém-quém" anasalado: zumbido rico com formante que sobe.
    pato_grasnado "$t/pato_a.wav" 0.22 310 250
    pato_grasnado "$t/pato_b.wav" 0.16 280 220
    sn "$t/pato_sil.wav" trim 0 0.07
    junta "$t/pato.wav" "$t/pato_a.wav" "$t/pato_sil.wav" "$t/pato_b.wav"
    efeito_final "$t/pato.wav" "$GAME/pato.wav" -3 1

    # boa: arpejo maior brilhante que premia.
    sn "$t/boa_notas.wav" synth 0.9 square C5 square E5 square G5 square C6 -- fade l 0.003 0.9 0.85 \
        delay 0 0.07 0.14 0.21 remix - lowpass 4000
    sn "$t/boa_brilho.wav" synth 0.9 sine C7 -- fade l 0.003 0.6 0.55 delay 0.21
    mistura "$t/boa.wav" 1 "$t/boa_notas.wav" 0.4 "$t/boa_brilho.wav"
    efeito_final "$t/boa.wav" "$GAME/boa.wav" -3 1 pad 0 0.3 reverb 30 50 40 fade 0 1.4 0.2

    # asa_batendo: batidas graves e ritmadas, descida forte e subida fraca.
    asa_batida "$t/asa_forte.wav" 0.12 900
    asa_batida "$t/asa_fraca.wav" 0.09 700
    fx "$t/asa_fraca.wav" "$t/asa_fraca2.wav" vol 0.4
    sn "$t/asa_sil1.wav" trim 0 0.05
    sn "$t/asa_sil2.wav" trim 0 0.06
    junta "$t/asa_ciclo.wav" "$t/asa_forte.wav" "$t/asa_sil1.wav" "$t/asa_fraca2.wav" "$t/asa_sil2.wav"
    fx "$t/asa_ciclo.wav" "$t/asa.wav" repeat 3
    efeito_final "$t/asa.wav" "$GAME/asa_batendo.wav" -3 1

    # pato_voando: bater de asas rápido que se afasta (cada vez mais baixo e
    # abafado), com o sopro do ar passando.
    asa_batida "$t/voo1.wav" 0.06 1400
    sn "$t/voo_sil.wav" trim 0 0.045
    junta "$t/voo_ciclo.wav" "$t/voo1.wav" "$t/voo_sil.wav"
    fx "$t/voo_ciclo.wav" "$t/voo_asas.wav" repeat 13 fade t 0 1.4 1.1
    sn "$t/voo_sopro.wav" synth 1.4 pinknoise -- sinc 300-3000 fade q 0.15 1.4 1.0
    mistura "$t/voo.wav" 1 "$t/voo_asas.wav" 0.35 "$t/voo_sopro.wav"
    efeito_final "$t/voo.wav" "$GAME/pato_voando.wav" -3 1 lowpass 2500

    # alerta: sirene subindo e descendo duas vezes.
    sn "$t/alerta_sobe.wav" synth 0.35 square 600:1300 synth 0.35 sine mix 1200:2600
    sn "$t/alerta_desce.wav" synth 0.35 square 1300:600 synth 0.35 sine mix 2600:1200
    junta "$t/alerta_ciclo.wav" "$t/alerta_sobe.wav" "$t/alerta_desce.wav"
    fx "$t/alerta_ciclo.wav" "$t/alerta.wav" repeat 1 lowpass 5000 fade h 0.01 1.4 0.05
    efeito_final "$t/alerta.wav" "$GAME/alerta.wav" -3 1

    # ovo: sino dourado (parciais inarmônicos), duas batidas.
    sino "$t/ovo_a.wav" 1318 1.2
    sino "$t/ovo_b.wav" 1976 1.0
    fx "$t/ovo_b.wav" "$t/ovo_b2.wav" pad 0.12 0
    mistura "$t/ovo.wav" 1 "$t/ovo_a.wav" 0.8 "$t/ovo_b2.wav"
    efeito_final "$t/ovo.wav" "$GAME/ovo.wav" -3 1 pad 0 0.4 tremolo 6 15 reverb 40 40 60 fade 0 1.6 0.3

    unicornio "$t"
)

# pato_grasnado ARQ DURACAO F_INICIO F_FIM: um grasnado; o formante passa de
# ~900 Hz a ~1,8 kHz, como a boca do pato abrindo ("qu-em").
pato_grasnado() (
    sn "$1.fonte.wav" synth "$2" sawtooth "$3:$4" synth "$2" square mix "$3:$4" \
        -- overdrive 10 fade q 0.01 "$2" 0.05
    fx "$1.fonte.wav" "$1.f1.wav" sinc 600-1200 fade t 0 "$2" "$2"
    fx "$1.fonte.wav" "$1.f2.wav" sinc 1300-2300 fade t "$2"
    fx "$1.fonte.wav" "$1.f3.wav" sinc 2800-3600
    mistura "$1" 1 "$1.f1.wav" 1 "$1.f2.wav" 0.3 "$1.f3.wav"
)

# asa_batida ARQ DURACAO CORTE_HZ: um golpe de asa, sopro abafado que cresce
# e some.
asa_batida() (
    sn "$1.r.wav" synth "$2" brownnoise synth "$2" pinknoise mix -- \
        sinc 120-"$3" fade q 0.025 "$2" "$(awk "BEGIN{print $2-0.025}")"
    sn "$1.g.wav" synth "$2" sine 150:90 -- fade q 0.02 "$2" "$(awk "BEGIN{print $2-0.02}")"
    mistura "$1" 1 "$1.r.wav" 0.3 "$1.g.wav"
)

# sino ARQ FREQ DURACAO: sino com parciais inarmônicos.
sino() (
    f=$2
    f2=$(awk "BEGIN{print $f*2.76}")
    f3=$(awk "BEGIN{print $f*5.4}")
    f4=$(awk "BEGIN{print $f*0.5}")
    sn "$1" synth "$3" sine "$f" sine "$f2" sine "$f3" sine "$f4" -- remix 1v0.5,2v0.25,3v0.12,4v0.2 \
        fade l 0.002 "$3" "$3"
)

# O chefe: um unicórnio corrompido, grave, distorcido e ameaçador.
unicornio() (
    t=$1

    # chamada: relincho (tom agudo que treme rápido e desce, terminando num
    # resfolegar pulsado) abaixado quase uma oitava, saturado e com um rosnado
    # metálico por baixo.
    vib=""
    i=0
    while [ $i -lt 25 ]; do
        c=$((320 - i * 8))
        if [ $((i % 2)) -eq 1 ]; then c=$((-c)); fi
        vib="$vib 0,$c,0.05"
        i=$((i + 1))
    done
    sn "$t/uni_rel_a.wav" synth 1.3 sawtooth 760:480 synth 1.3 square mix 764:483 \
        -- vol 0.5 bend -f 80 $vib fade q 0.12 1.3 0.08
    sn "$t/uni_rel_b.wav" synth 0.7 sawtooth 470:330 -- tremolo 11 95 fade q 0.02 0.7 0.4
    junta "$t/uni_rel.wav" "$t/uni_rel_a.wav" "$t/uni_rel_b.wav"
    fx "$t/uni_rel.wav" "$t/uni_rel_baixo.wav" sinc 200-3500 pitch -900 overdrive 18 15 vol 0.5
    sn "$t/uni_rosnado.wav" synth 2.0 sawtooth 62:45 synth 2.0 sine amod 29 \
        -- fade h 0.1 2.0 0.8 overdrive 20 vol 0.5 lowpass 900
    mistura "$t/uni_ch.wav" 1 "$t/uni_rel_baixo.wav" 0.7 "$t/uni_rosnado.wav"
    fx "$t/uni_ch.wav" "$t/uni_ch2.wav" synth 2.0 sine amod 47
    mistura "$t/uni_ch3.wav" 1 "$t/uni_ch.wav" 0.5 "$t/uni_ch2.wav"
    efeito_final "$t/uni_ch3.wav" "$GAME/uni_chamada.wav" -3 1 pad 0 0.5 reverb 60 50 100 fade 0 2.5 0.4

    # grito: berro alto e áspero, com ruído e distorção pesada.
    vib=""
    i=0
    while [ $i -lt 24 ]; do
        if [ $((i % 2)) -eq 0 ]; then c=180; else c=-180; fi
        vib="$vib 0,$c,0.035"
        i=$((i + 1))
    done
    sn "$t/uni_gr_tom.wav" synth 1.2 sawtooth 380:720 synth 1.2 sawtooth mix 389:737 \
        -- bend -f 80 $vib
    sn "$t/uni_gr_ruido.wav" synth 1.2 whitenoise -- sinc 800-5000
    mistura "$t/uni_gr_mix.wav" 1 "$t/uni_gr_tom.wav" 0.5 "$t/uni_gr_ruido.wav"
    fx "$t/uni_gr_mix.wav" "$t/uni_gr.wav" overdrive 30 20 tremolo 31 50 fade h 0.03 1.2 0.45 \
        compand 0.005,0.1 -60,-60,-30,-10,0,-3 -6
    efeito_final "$t/uni_gr.wav" "$GAME/uni_grito.wav" -2 1 pad 0 0.3 reverb 40 50 70 fade 0 1.5 0.2

    # passo: casco pesado, estalo duro sobre um baque grave.
    sn "$t/uni_p_baque.wav" synth 0.5 sine 70:32 -- fade l 0.002 0.5 0.49 overdrive 6
    sn "$t/uni_p_estalo.wav" synth 0.06 whitenoise -- fade l 0.0005 0.06 0.058 sinc 700-2500
    sn "$t/uni_p_solo.wav" synth 0.3 brownnoise -- fade l 0.004 0.3 0.29 lowpass 300
    mistura "$t/uni_p.wav" 1.2 "$t/uni_p_baque.wav" 0.8 "$t/uni_p_estalo.wav" 0.8 "$t/uni_p_solo.wav"
    efeito_final "$t/uni_p.wav" "$GAME/uni_passo.wav" -3 1 pad 0 0.2 reverb 30 60 60 fade 0 0.7 0.1
)

# Sons do mapa, do apito, da parede e da loja.
efeitos_outros() (
    t=$TMP/outros; mkdir -p "$t"

    # madeira: duas batidas ocas em madeira.
    batida_madeira "$t/mad1.wav" 240 1.0
    sn "$t/mad_sil.wav" trim 0 0.06
    junta "$t/mad.wav" "$t/mad1.wav" "$t/mad_sil.wav" "$t/mad1.wav"
    efeito_final "$t/mad.wav" "$GAME/madeira.ogg" -3 1 pad 0 0.1 reverb 15 50 20

    # pedra: batidas duras, agudas e curtas, sem ressonância.
    sn "$t/ped_r.wav" synth 0.06 whitenoise -- fade l 0.0003 0.06 0.058 sinc 1800-8000
    sn "$t/ped_t.wav" synth 0.06 sine 1750 sine 2900 -- remix - fade l 0.0003 0.06 0.058
    mistura "$t/ped1.wav" 1 "$t/ped_r.wav" 0.6 "$t/ped_t.wav"
    sn "$t/ped_sil.wav" trim 0 0.1
    junta "$t/ped.wav" "$t/ped1.wav" "$t/ped_sil.wav" "$t/ped1.wav"
    efeito_final "$t/ped.wav" "$GAME/pedra.ogg" -3 1 pad 0 0.1 reverb 20 20 30

    # porta: rangido (pulsos de atrito com altura variando) e a batida no fim.
    sn "$t/porta_rang.wav" synth 1.3 square 38:70 synth 1.3 sine amod 1.6 \
        -- vol 0.5 bend 0.3,300,0.4 0.1,-400,0.4 sinc 700-2600 sinc 600-3000 fade h 0.05 1.3 0.2
    batida_madeira "$t/porta_bat.wav" 150 1.4
    fx "$t/porta_bat.wav" "$t/porta_bat2.wav" pad 1.3 0
    mistura "$t/porta.wav" 1 "$t/porta_rang.wav" 1 "$t/porta_bat2.wav"
    efeito_final "$t/porta.wav" "$GAME/porta.ogg" -3 1 reverb 25 50 40

    # parede: baque surdo e abafado.
    sn "$t/par_g.wav" synth 0.2 sine 130:70 -- fade l 0.002 0.2 0.19
    sn "$t/par_r.wav" synth 0.12 brownnoise -- fade l 0.001 0.12 0.118 lowpass 600
    mistura "$t/par.wav" 1 "$t/par_g.wav" 0.9 "$t/par_r.wav"
    efeito_final "$t/par.wav" "$GAME/parede.wav" -3 1

    # apito: assobio agudo de juiz com a bolinha vibrando, dois toques.
    sn "$t/apito_tom.wav" synth 0.42 sine 2900 synth 0.42 sine amod 38 -- fade h 0.02 0.42 0.05
    sn "$t/apito_sopro.wav" synth 0.42 whitenoise -- sinc 2500-3400 fade h 0.02 0.42 0.05
    mistura "$t/apito1.wav" 1 "$t/apito_tom.wav" 0.25 "$t/apito_sopro.wav"
    sn "$t/apito_sil.wav" trim 0 0.08
    sn "$t/apito_tom2.wav" synth 0.6 sine 2900 synth 0.6 sine amod 38 -- fade h 0.02 0.6 0.1
    sn "$t/apito_sopro2.wav" synth 0.6 whitenoise -- sinc 2500-3400 fade h 0.02 0.6 0.1
    mistura "$t/apito2.wav" 1 "$t/apito_tom2.wav" 0.25 "$t/apito_sopro2.wav"
    junta "$t/apito.wav" "$t/apito1.wav" "$t/apito_sil.wav" "$t/apito2.wav"
    efeito_final "$t/apito.wav" "$GAME/apito.wav" -3 1 reverb 15 50 30

    # moeda: duas batidas metálicas, a segunda mais aguda.
    sino "$t/moeda_a.wav" 1976 0.25
    sino "$t/moeda_b.wav" 2637 0.7
    junta "$t/moeda_ab.wav" "$t/moeda_a.wav"
    fx "$t/moeda_b.wav" "$t/moeda_b2.wav" pad 0.09 0
    mistura "$t/moeda.wav" 0.8 "$t/moeda_ab.wav" 1 "$t/moeda_b2.wav"
    efeito_final "$t/moeda.wav" "$GAME/moeda.wav" -3 1 pad 0 0.21 reverb 20 50 30 fade 0 1.0 0.15

    # erro_dinheiro: zumbido grave e dissonante, duas vezes.
    sn "$t/erro1.wav" synth 0.18 square 110 square 117 -- remix - fade h 0.005 0.18 0.02 lowpass 2500
    sn "$t/erro_sil.wav" trim 0 0.07
    junta "$t/erro.wav" "$t/erro1.wav" "$t/erro_sil.wav" "$t/erro1.wav"
    efeito_final "$t/erro.wav" "$GAME/erro_dinheiro.wav" -4 1
)

# batida_madeira ARQ FREQ GANHO: um toque oco de madeira.
batida_madeira() (
    f2=$(awk "BEGIN{print $2*2.3}")
    sn "$1.t.wav" synth 0.12 sine "$2" sine "$f2" -- remix 1v0.7,2v0.3 fade l 0.0005 0.12 0.118
    sn "$1.r.wav" synth 0.02 whitenoise -- fade l 0.0003 0.02 0.019 sinc 600-2500
    mistura "$1" "$3" "$1.t.wav" 0.5 "$1.r.wav"
)

# ----------------------------------------------------------------- passos

# Quatro variações por terreno: cada uma muda levemente altura, filtro e
# duração.
passos() (
    t=$TMP/passos; mkdir -p "$t"
    pp=""
    for terreno in grama lama pedra agua tabua; do
        (for i in 1 2 3 4; do "passo_$terreno" "$t" "$i"; done) &
        pp="$pp $!"
    done
    ok=0
    for p in $pp; do
        wait "$p" || ok=1
    done
    [ $ok -eq 0 ] || exit 1
    cp "$PASSOS/unstableplankstep1.ogg" "$GAME/unstableplankstep1.ogg"
)

# variacao I A B C D: escolhe o valor da variação I.
variacao() (
    i=$1; shift
    eval "echo \${$i}"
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
    efeito_final "$t/grama$i.wav" "$PASSOS/shortgrassstep$i.ogg" -5 1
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
    efeito_final "$t/lama$i.wav" "$PASSOS/claystep$i.ogg" -4 1 lowpass 3000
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
    efeito_final "$t/pedra$i.wav" "$PASSOS/deepsandstep$i.ogg" -4 1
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
    efeito_final "$t/agua$i.wav" "$PASSOS/marshstep$i.ogg" -4 1
)

# tábua: pisada em madeira oca com um rangido curto.
passo_tabua() (
    t=$1; i=$2
    batida_madeira "$t/tabua$i.b.wav" "$(variacao "$i" 180 200 165 215)" 1
    r=$(variacao "$i" 0.28 0.32 0.25 0.35)
    sn "$t/tabua$i.r.wav" synth "$r" square "$(variacao "$i" 45:80 55:90 40:70 60:95)" \
        -- sinc 900-2800 sinc 800-3000 fade h 0.03 "$r" 0.08 pad 0.06 0
    mistura "$t/tabua$i.wav" 1 "$t/tabua$i.b.wav" 0.35 "$t/tabua$i.r.wav"
    efeito_final "$t/tabua$i.wav" "$PASSOS/unstableplankstep$i.ogg" -4 1
)

# ----------------------------------------------------------------- música
#
# Cada faixa é uma grade de semicolcheias de PASSO amostras (um andamento que
# dá um número inteiro de amostras), com camadas do mesmo comprimento exato:
# assim a faixa fecha o laço sem sobra.  Uma camada é uma lista de fichas
# "NOTA*passos" (acordes com "+", pausa "-"); a bateria usa letras por passo.

# instrumento TIPO NOTAS AMOSTRAS ARQ: uma nota (ou acorde) do timbre TIPO.
instrumento() (
    n=$3
    ondas=""
    velho_ifs=$IFS
    IFS=+
    for nt in $2; do
        case $1 in
            pluck) ondas="$ondas pluck $nt" ;;
            pad|metal|baixo_dist) ondas="$ondas sawtooth $nt" ;;
            baixo) ondas="$ondas sine $nt triangle $nt" ;;
            lead|bip) ondas="$ondas square $nt" ;;
            sino) ondas="$ondas sine $nt" ;;
        esac
    done
    IFS=$velho_ifs
    case $1 in
        pluck) sn "$4" synth "${n}s" $ondas -- fade q 40s "${n}s" "$((n / 3))s" ;;
        pad) sn "$4" synth "${n}s" $ondas -- lowpass 1300 lowpass 2000 fade h "$((n / 4))s" "${n}s" "$((n * 2 / 5))s" ;;
        metal) sn "$4" synth "${n}s" $ondas -- overdrive 25 vol 0.5 lowpass 3200 fade q 60s "${n}s" "$((n / 4))s" ;;
        baixo_dist) sn "$4" synth "${n}s" $ondas -- overdrive 18 vol 0.5 lowpass 1100 fade q 40s "${n}s" "$((n / 3))s" ;;
        baixo) sn "$4" synth "${n}s" $ondas -- lowpass 700 fade q 120s "${n}s" "$((n / 2))s" ;;
        lead) sn "$4" synth "${n}s" $ondas -- lowpass 2400 fade q 150s "${n}s" "$((n / 3))s" ;;
        bip) sn "$4" synth "${n}s" $ondas -- lowpass 4000 fade q 40s "$((n / 3))s" "$((n / 3 - 40))s" pad 0 "$((n - n / 3))s" ;;
        sino) sn "$4" synth "${n}s" $ondas -- fade l 30s "${n}s" "$((n - 30))s" ;;
    esac
)

# percussao LETRA AMOSTRAS ARQ: um passo de bateria.
percussao() (
    n=$2
    case $1 in
        k) sn "$3" synth "${n}s" sine 150:42 -- fade l 20s "${n}s" "$((n - 20))s" ;;
        o) sn "$3" synth "${n}s" sine 110:70 -- fade l 20s "${n}s" "$((n - 20))s" vol 0.6 ;;
        s) sn "$3.r.wav" synth "${n}s" whitenoise -- sinc 900-9000 fade l 10s "$((n * 2 / 3))s" "$((n * 2 / 3 - 10))s" pad 0 "$((n - n * 2 / 3))s"
           sn "$3.t.wav" synth "${n}s" sine 200:160 -- fade l 10s "$((n / 2))s" "$((n / 2 - 10))s" pad 0 "$((n - n / 2))s"
           mistura "$3" 1 "$3.r.wav" 0.6 "$3.t.wav" ;;
        h) sn "$3" synth "${n}s" whitenoise -- sinc 6500-14000 fade l 5s 1500s 1495s pad 0 "$((n - 1500))s" vol 0.5 ;;
        f) sn "$3" synth "${n}s" square 190:130 -- sinc 300-1500 overdrive 10 fade q 60s "$((n / 2))s" "$((n / 3))s" \
               pad 0 "$((n - n / 2))s" vol 0.5 ;;
        b) sn "$3" synth "${n}s" sine 1000 -- fade q 40s 2600s 400s pad 0 "$((n - 2600))s" vol 0.6 ;;
        K) percussao k "$n" "$3.a.wav"; percussao h "$n" "$3.b.wav"; mistura "$3" 1 "$3.a.wav" 0.5 "$3.b.wav" ;;
        S) percussao s "$n" "$3.a.wav"; percussao h "$n" "$3.b.wav"; mistura "$3" 1 "$3.a.wav" 0.5 "$3.b.wav" ;;
        X) percussao k "$n" "$3.a.wav"; percussao s "$n" "$3.b.wav"; mistura "$3" 1 "$3.a.wav" 1 "$3.b.wav" ;;
    esac
)

# camada DIR TIPO PASSOS_TOTAL ARQ FICHAS...: junta as fichas numa camada de
# exatamente PASSOS_TOTAL passos; TIPO "bateria" lê letras.
camada() (
    dir=$1; tipo=$2; total=$3; arq=$4; shift 4
    lista=""
    conta=0
    for ficha in $*; do
        case $ficha in
            *\**) nota=${ficha%\**}; k=${ficha##*\*} ;;
            *) nota=$ficha; k=1 ;;
        esac
        n=$((k * PASSO))
        # nome de arquivo sem "#" nem "+", sem abrir processos
        limpo=$nota
        while :; do
            case $limpo in
                *'#'*) limpo=${limpo%%#*}s${limpo#*#} ;;
                *+*) limpo=${limpo%%+*}x${limpo#*+} ;;
                *) break ;;
            esac
        done
        peca="$dir/$tipo.$limpo.$k.wav"
        if [ ! -f "$peca" ]; then
            if [ "$nota" = "-" ]; then
                sn "$peca" trim 0 "${n}s"
            elif [ "$tipo" = bateria ]; then
                percussao "$nota" "$PASSO" "$peca.1.wav"
                if [ "$k" -gt 1 ]; then
                    fx "$peca.1.wav" "$peca" pad 0 "$((n - PASSO))s"
                else
                    mv "$peca.1.wav" "$peca"
                fi
            else
                instrumento "$tipo" "$nota" "$n" "$peca"
            fi
        fi
        lista="$lista $peca"
        conta=$((conta + k))
    done
    if [ "$conta" -ne "$total" ]; then
        echo "gerar_dados: camada $arq tem $conta passos, esperava $total" >&2
        return 1
    fi
    junta "$arq" $lista
)

# arpeja "NOTAS" "ÍNDICES" K: fichas de um arpejo, K passos por nota.
arpeja() (
    padrao=$2; k=$3
    set -- $1
    r=""
    for ix in $padrao; do
        eval "r=\"\$r \${$ix}*$k\""
    done
    echo "$r"
)

# repete N TEXTO: o texto N vezes.
repete() (
    r=""
    i=0
    while [ $i -lt "$1" ]; do
        r="$r $2"
        i=$((i + 1))
    done
    echo "$r"
)

# ruido_laco DIR ARQ AMOSTRAS SINTESE... -- EFEITOS...: ruído filtrado que fecha
# o laço sem degrau (filtra o dobro e fica com a segunda metade).
ruido_laco() (
    dir=$1; arq=$2; n=$3; shift 3
    sn "$arq.2x.wav" "$@"
    sx "$arq.2x.wav" -e floating-point -b 32 "$arq" trim "${n}s" "${n}s"
)

# estereo ARQ_ESQ ARQ_DIR V1 E1 PAN1 ...: mistura camadas mono em estéreo;
# PAN de 0 (esquerda) a 100 (direita).
estereo() (
    esq=$1; dir_=$2; shift 2
    ae=""
    ad=""
    while [ $# -ge 3 ]; do
        inteiro_mil "$1"
        ae="$ae $((R * (100 - $3) / 50)) $2"
        ad="$ad $((R * $3 / 50)) $2"
        shift 3
    done
    # ganhos em milésimos para a mistura
    set -- $ae
    la=""
    while [ $# -ge 2 ]; do la="$la $(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000))) $2"; shift 2; done
    mistura "$esq" $la
    set -- $ad
    la=""
    while [ $# -ge 2 ]; do la="$la $(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000))) $2"; shift 2; done
    mistura "$dir_" $la
)

# fecha_faixa DIR ESQ DIR AMOSTRAS DESTINO CANAIS EFEITOS...: junta os canais
# (em mono só ESQ vale),
# aplica os efeitos (reverb etc.) ao laço precedido do seu próprio fim e fica
# só com o laço, cuja cauda de reverb já vem do fim: a emenda não estala.
fecha_faixa() (
    d=$1; esq=$2; dir_=$3; n=$4; dest=$5; canais=$6; shift 6
    if [ "$canais" = 2 ]; then
        sx -M "$esq" "$dir_" -e floating-point -b 32 "$d/lr.wav"
    else
        cp "$esq" "$d/lr.wav"
    fi
    # 3 s do fim antes do começo bastam para a cauda do reverb
    cauda=$((3 * TAXA))
    sx "$d/lr.wav" -e floating-point -b 32 "$d/cauda.wav" trim "$((n - cauda))s"
    junta "$d/lr2.wav" "$d/cauda.wav" "$d/lr.wav"
    fx "$d/lr2.wav" "$d/lr2f.wav" vol 0.5 "$@"
    final "$d/lr2f.wav" "$dest" -3 "$canais" trim "${cauda}s" "${n}s" fade q 350s "${n}s" 350s
)

# Tema do menu principal: lá menor, aventura misteriosa, 90 bpm.
musica_fundo() (
    d=$TMP/m_fundo; mkdir -p "$d"; PASSO=7350; total=128
    acordes="A3+C4+E4 F3+A3+C4 C4+E4+G4 G3+B3+D4 A3+C4+E4 F3+A3+C4 G3+B3+D4 E3+G#3+B3"
    arps="A3:C4:E4:A4 F3:A3:C4:F4 C4:E4:G4:C5 G3:B3:D4:G4 A3:C4:E4:A4 F3:A3:C4:F4 G3:B3:D4:G4 E3:G#3:B3:E4"
    baixos="A2 F2 C3 G2 A2 F2 G2 E2"
    pad=""; arp=""; bx=""
    for c in $acordes; do pad="$pad $c*16"; done
    for c in $arps; do arp="$arp $(arpeja "$(echo "$c" | tr ':' ' ')" "1 2 3 4 3 2 3 4" 2)"; done
    for b in $baixos; do bx="$bx $b*6 $b*2 $b*4 $b*4"; done
    camada "$d" pad $total "$d/pad.wav" $pad
    camada "$d" pluck $total "$d/arp.wav" $arp
    camada "$d" baixo $total "$d/baixo.wav" $bx
    camada "$d" bateria $total "$d/bat.wav" $(repete 8 "k - h - S - h - k - h k S - h -")
    estereo "$d/e.wav" "$d/d.wav" 0.7 "$d/pad.wav" 60 1 "$d/arp.wav" 35 0.9 "$d/baixo.wav" 50 0.45 "$d/bat.wav" 50
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/musica_fundo.mp3" 2 reverb 50 50 80
)

# Trilha da sobrevivência: lagoa tensa, água ao fundo e um pulso de coração.
trilha_lagoa() (
    d=$TMP/m_lagoa; mkdir -p "$d"; PASSO=9450; total=128
    n=$((total * PASSO))
    # tremolo com período que divide o laço
    ruido_laco "$d" "$d/agua.wav" $n synth "$((2 * n))s" pinknoise -- sinc 90-600 tremolo "$(awk "BEGIN{print 8*44100/$n}")" 50
    camada "$d" pad $total "$d/pad.wav" E3+B3+F4*32 C3+G3+B3*32 E3+B3+F4*32 D3+A3+C#4*32
    camada "$d" pluck $total "$d/gotas.wav" $(repete 4 "-*5 B5*3 -*10 E6*3 -*5 F6*2 -*4")
    camada "$d" bateria $total "$d/pulso.wav" $(repete 32 "k - o -")
    camada "$d" baixo $total "$d/baixo.wav" $(repete 4 "E2*24 F2*8")
    estereo "$d/e.wav" "$d/d.wav" 0.9 "$d/agua.wav" 50 0.6 "$d/pad.wav" 50 0.35 "$d/gotas.wav" 25 0.8 "$d/pulso.wav" 50 0.5 "$d/baixo.wav" 50
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $n "$GAME/trilhalagoa.ogg" 2 reverb 70 60 100
)

# Menu das missões: ré menor, marcha sombria, 75 bpm.
menu_missoes() (
    d=$TMP/m_missoes; mkdir -p "$d"; PASSO=8820; total=128
    camada "$d" pad $total "$d/pad.wav" $(repete 2 "D3+F3+A3*16 A#2+D3+F3*16 G2+A#2+D3*16 A2+C#3+E3*16")
    camada "$d" baixo $total "$d/baixo.wav" $(repete 2 "$(repete 8 "D2*2") $(repete 8 "A#1*2") $(repete 8 "G1*2") $(repete 8 "A1*2")")
    camada "$d" bateria $total "$d/bat.wav" $(repete 8 "X - s s S - s - k - s s S s s s")
    camada "$d" lead $total "$d/toque.wav" $(repete 2 "D4*6 D4*2 F4*8 -*16 A4*6 G4*2 F4*4 E4*4 D4*8 -*8")
    estereo "$d/e.wav" "$d/d.wav" 0.8 "$d/pad.wav" 50 0.9 "$d/baixo.wav" 50 0.5 "$d/bat.wav" 45 0.35 "$d/toque.wav" 65
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/menu_missoes.mp3" 2 reverb 60 50 90
)

# Rádio da cabana: canção alegre, banda estreita e chiado de rádio velho.
radio_loja() (
    d=$TMP/m_radio; mkdir -p "$d"; PASSO=6750; total=160
    n=$((total * PASSO))
    melodia="E5*2 G5*2 C6*4 B5*2 G5*2 E5*4 A5*2 C6*2 A5*4 G5*4 -*4 F5*2 A5*2 C6*4 D6*4 B5*4 G5*8 -*8"
    camada "$d" lead $total "$d/melodia.wav" $melodia $melodia "E5*4 G5*4 A5*4 C6*4 D6*4 B5*4 G5*8"
    camada "$d" baixo $total "$d/baixo.wav" $(repete 2 "C3*4 G2*4 C3*4 G2*4 A2*4 E2*4 A2*4 E2*4 F2*4 C3*4 F2*4 C3*4 G2*4 D3*4 G2*4 D3*4") "F2*4 C3*4 F2*4 C3*4 G2*4 D3*4 G2*4 B2*4"
    camada "$d" pluck $total "$d/acordes.wav" $(repete 2 "-*4 C4+E4+G4*4 -*4 C4+E4+G4*4 -*4 A3+C4+E4*4 -*4 A3+C4+E4*4 -*4 F3+A3+C4*4 -*4 F3+A3+C4*4 -*4 G3+B3+D4*4 -*4 G3+B3+D4*4") "-*4 F3+A3+C4*4 -*4 F3+A3+C4*4 -*4 G3+B3+D4*4 -*4 G3+B3+D4*4"
    camada "$d" bateria $total "$d/bat.wav" $(repete 10 "k - h - s - h k - k h - s - h -")
    ruido_laco "$d" "$d/chiado.wav" $n synth "$((2 * n))s" pinknoise -- sinc 1500-5000
    mistura "$d/mix.wav" 0.5 "$d/melodia.wav" 0.8 "$d/baixo.wav" 0.6 "$d/acordes.wav" 0.5 "$d/bat.wav"
    fx "$d/mix.wav" "$d/radio_limpo.wav" sinc 350-3200 overdrive 6 vol 0.5 norm -1
    mistura "$d/radio.wav" 1 "$d/radio_limpo.wav" 0.07 "$d/chiado.wav"
    fecha_faixa "$d" "$d/radio.wav" - $n "$GAME/radio_loja.ogg" 1 \
        sinc 300-3400 compand 0.01,0.2 -60,-60,-30,-12,0,-6 -3
)

# Missão 1, pântano: mi menor arrastado, com coaxos no ritmo, 84 bpm.
missao1() (
    d=$TMP/m_1; mkdir -p "$d"; PASSO=7875; total=128
    camada "$d" pad $total "$d/pad.wav" $(repete 2 "E3+G3+B3*16 C3+E3+G3*16 E3+G3+B3*16 B2+D#3+F#3*16")
    camada "$d" pluck $total "$d/baixo.wav" $(repete 2 "E2*3 E2*3 G2*2 E2*4 D2*4 C2*3 C2*3 E2*2 C2*4 G2*4 E2*3 E2*3 G2*2 B2*4 A2*4 B1*3 B1*3 D#2*2 F#2*4 B1*4")
    camada "$d" bateria $total "$d/bat.wav" $(repete 8 "k - - f - - o - k - f - o - f -")
    estereo "$d/e.wav" "$d/d.wav" 0.7 "$d/pad.wav" 50 1 "$d/baixo.wav" 45 0.6 "$d/bat.wav" 60
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/missao1.mp3" 2 reverb 60 70 90
)

# Missão 2, cidade: dó menor com blips de rádio em semicolcheias, 100 bpm.
missao2() (
    d=$TMP/m_2; mkdir -p "$d"; PASSO=6615; total=160
    arp=""
    for c in C4:D#4:G4:C5 G#3:C4:D#4:G#4 A#3:D4:F4:A#4 G3:A#3:D4:G4 C4:D#4:G4:C5 G#3:C4:D#4:G#4 A#3:D4:F4:A#4 G3:B3:D4:G4 C4:D#4:G4:C5 C4:D#4:G4:C5; do
        arp="$arp $(arpeja "$(echo "$c" | tr ':' ' ')" "1 2 3 4 2 3 4 3 1 2 3 4 2 3 4 3" 1)"
    done
    camada "$d" bip $total "$d/arp.wav" $arp
    camada "$d" pad $total "$d/pad.wav" C3+D#3+G3*16 G#2+C3+D#3*16 A#2+D3+F3*16 G2+A#2+D3*16 C3+D#3+G3*16 G#2+C3+D#3*16 A#2+D3+F3*16 G2+B2+D3*16 C3+D#3+G3*32
    camada "$d" baixo $total "$d/baixo.wav" $(repete 8 "C2*2") $(repete 8 "G#1*2") $(repete 8 "A#1*2") $(repete 8 "G1*2") $(repete 8 "C2*2") $(repete 8 "G#1*2") $(repete 8 "A#1*2") $(repete 8 "G1*2") $(repete 16 "C2*2")
    camada "$d" bateria $total "$d/bat.wav" $(repete 10 "K - h - S - h - K - h - S - h h")
    estereo "$d/e.wav" "$d/d.wav" 0.4 "$d/arp.wav" 30 0.6 "$d/pad.wav" 60 1 "$d/baixo.wav" 50 0.55 "$d/bat.wav" 50
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/missao2.mp3" 2 reverb 40 50 70
)

# Missão 3, hospital: fá menor inquieto, bipes de monitor cardíaco, 90 bpm.
missao3() (
    d=$TMP/m_3; mkdir -p "$d"; PASSO=7350; total=128
    camada "$d" pad $total "$d/pad.wav" $(repete 2 "F3+G#3+C4*16 C#3+F3+G#3*16 A#2+C#3+F3*16 C3+E3+G3*16")
    camada "$d" bateria $total "$d/monitor.wav" $(repete 8 "b - - - - - - - b - - - - - - -")
    camada "$d" sino $total "$d/sino.wav" $(repete 2 "C5*8 G#4*8 -*16 C#5*8 C5*8 -*8 G4*8")
    camada "$d" baixo $total "$d/baixo.wav" $(repete 2 "F2*16 C#2*16 A#1*16 C2*16")
    camada "$d" bateria $total "$d/bat.wav" $(repete 8 "k - - - - - - - k - - k - - - -")
    estereo "$d/e.wav" "$d/d.wav" 0.8 "$d/pad.wav" 45 0.35 "$d/monitor.wav" 70 0.45 "$d/sino.wav" 30 0.8 "$d/baixo.wav" 50 0.6 "$d/bat.wav" 50
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/missao3.mp3" 2 reverb 70 40 100
)

# Missão 4, floresta e radar: sol menor tocado, pings de sonar, 105 bpm.
missao4() (
    d=$TMP/m_4; mkdir -p "$d"; PASSO=6300; total=160
    camada "$d" sino $total "$d/sonar.wav" $(repete 5 "F#6*32")
    camada "$d" pad $total "$d/pad.wav" $(repete 2 "G3+A#3+D4*16 D#3+G3+A#3*16 C3+D#3+G3*16 D3+F#3+A3*16") G3+A#3+D4*32
    camada "$d" baixo $total "$d/baixo.wav" $(repete 2 "$(repete 8 "G2*2") $(repete 8 "D#2*2") $(repete 8 "C2*2") $(repete 8 "D2*2")") $(repete 16 "G2*2")
    camada "$d" bateria $total "$d/bat.wav" $(repete 10 "K - h k S - h - K - k h S - h S")
    camada "$d" pluck $total "$d/arp.wav" $(repete 10 "G4*2 D5*2 A#4*2 D5*2 G4*2 D5*2 A#4*2 F5*2")
    estereo "$d/e.wav" "$d/d.wav" 0.5 "$d/sonar.wav" 70 0.6 "$d/pad.wav" 40 1 "$d/baixo.wav" 50 0.55 "$d/bat.wav" 50 0.45 "$d/arp.wav" 30
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/missao4.mp3" 2 reverb 50 50 80
)

# Missão 5, o chefe: mi frígio pesado e rápido, baixo e acordes distorcidos,
# sirene no alto, 140 bpm.
missao5() (
    d=$TMP/m_5; mkdir -p "$d"; PASSO=4725; total=256
    camada "$d" baixo_dist $total "$d/baixo.wav" $(repete 4 "$(repete 4 "E1 E1 E2 E1") $(repete 4 "E1 E1 E2 E1") $(repete 4 "F1 F1 F2 F1") $(repete 2 "G1 G1 G2 G1") $(repete 2 "F1 F1 F2 F1")")
    camada "$d" metal $total "$d/acordes.wav" $(repete 4 "E2+B2+E3*12 E2+B2+E3*4 E2+B2+E3*8 D2+A2+D3*8 F2+C3+F3*12 F2+C3+F3*4 G2+D3+G3*8 F2+C3+F3*8")
    camada "$d" bateria $total "$d/bat.wav" $(repete 16 "K - h K X - h h K - K h X - X h")
    camada "$d" lead $total "$d/sirene.wav" "-*32 E5*4 F5*4 E5*4 F5*4 G5*4 F5*4 E5*8 -*32 B5*8 A#5*8 A5*8 G#5*8" $(repete 2 "E5*16 F5*16 G5*16 F5*16")
    estereo "$d/e.wav" "$d/d.wav" 1 "$d/baixo.wav" 50 0.7 "$d/acordes.wav" 35 0.8 "$d/bat.wav" 50 0.35 "$d/sirene.wav" 70
    fecha_faixa "$d" "$d/e.wav" "$d/d.wav" $((total * PASSO)) "$GAME/missao5.mp3" 2 \
        reverb 30 50 60 compand 0.005,0.1 -60,-60,-24,-10,0,-4 -2
)

# --------------------------------------------------------------- briefings

# Os cinco briefings das missões, falados em português do Brasil, com um
# leve efeito de rádio: banda de telefone, chiado baixo e o clique do rádio
# no começo e no fim.
briefings() (
    t=$TMP/briefings; mkdir -p "$t"
    sn "$t/clique.wav" synth 0.12 whitenoise -- sinc 800-4000 fade q 0.005 0.12 0.06 vol 0.3
    bp=""
    briefing "$t" m1_tambri "Atenção Recruta, aqui é o Tambri. O descarte de 2020 poluiu a lagoa. Os mutágenos estão ativos! Recupere 5 amostras químicas usando a tecla G. Cuidado: ficar parado na lama causa dano por radiação!" &
    bp="$bp $!"
    briefing "$t" m2_oduvar "Oduvar na escuta. A resistência digital está muda. Os patos sentinelas roubaram nossas peças. Colete 8 transmissores para reatarmos o sinal. O radar pode sofrer interferência aqui!" &
    bp="$bp $!"
    briefing "$t" m3_velmo "Aqui é o Velmo. A Pato Fobia está se espalhando. Precisamos de 10 vacinas. Elas estão espalhadas pelo setor. Use o apito para afastar os mutantes infectados!" &
    bp="$bp $!"
    briefing "$t" m4_sarvo "Sarvo relatando. O sonar de 2026 está falhando. Colete 12 módulos de bip. Atenção: patos invisíveis foram detectados nesta área. Confie no seu ouvido!" &
    bp="$bp $!"
    briefing "$t" m5_kaspel "Escute bem, é o Kaspel. O Unicórnio Corrompido despertou. Ele é implacável e tem muita vida. Mate-o e pegue o coração! Use o apito para atordoá-lo ou será seu fim!" &
    bp="$bp $!"
    ok=0
    for p in $bp; do
        wait "$p" || ok=1
    done
    return $ok
)

# briefing DIR NOME TEXTO
briefing() (
    t=$1; nome=$2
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
    sx "$t/$nome.mix.wav" -r $TAXA -c 1 -C 64 "$GAME/$nome.mp3.tmp.mp3" norm -3
    mv -f "$GAME/$nome.mp3.tmp.mp3" "$GAME/$nome.mp3"
)

# ------------------------------------------------------------------ tudo

# Quase todo o tempo vai em abrir processos, não em CPU: as tarefas rodam
# todas juntas em segundo plano.
falhou=0
pids=""
TAREFAS="efeitos_banco efeitos_outros passos briefings musica_fundo trilha_lagoa menu_missoes
    radio_loja missao1 missao2 missao3 missao4 missao5"
# DADOS_TAREFAS escolhe só algumas tarefas (para quem mexe nos sons).
for tarefa in ${DADOS_TAREFAS:-$TAREFAS}; do
    "$tarefa" &
    pids="$pids $!"
done
for p in $pids; do
    wait "$p" || falhou=1
done
if [ $falhou -ne 0 ]; then
    echo "gerar_dados: falha ao gerar os sons" >&2
    exit 1
fi
