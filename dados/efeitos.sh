#!/bin/sh
# Gera os efeitos do jogo em SAIDA/sons/game: os sons do banco (menus, arma,
# patos, chefe) e os do mapa, do apito, da parede e da loja.
# Uso: efeitos.sh SAIDA [banco] [outros]  (sem partes: as duas, juntas)
# As listas de efeitos do sox se expandem sem aspas de propósito (glob desligado).
# shellcheck source=comum.sh disable=SC2086
. "$(dirname "$0")/comum.sh"

if [ $# -lt 1 ]; then
    echo "uso: $0 SAIDA [banco] [outros]" >&2
    exit 2
fi
preparar "$1"
shift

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
    final "$t/logo_mix.wav" "$GAME/logo.mp3" -3 2 reverb 45 50 80 100 0 -4 fade 0 3.4 0.6

    # mover: tique curto e macio.
    sn "$t/mover.wav" synth 0.04 sine 1700 sine 3400 -- remix - fade l 0.001 0.04 0.037 lowpass 5000
    final "$t/mover.wav" "$GAME/mover.mp3" -8 1

    # confirmar: duas notas de sino subindo.
    sn "$t/conf.wav" synth 0.45 sine E6 sine B6 sine E5 sine B5 -- fade l 0.002 0.45 0.44 \
        delay 0 0.09 0 0.09 remix 1v0.6,3v0.4 2v0.6,4v0.4 remix -
    final "$t/conf.wav" "$GAME/confirmar.mp3" -4 1 reverb 20 50 30

    # tiro: estalo, rajada de ruído saturada e um estrondo grave.
    sn "$t/tiro_estalo.wav" synth 0.03 whitenoise -- fade 0 0.03 0.025 highpass 1500
    sn "$t/tiro_rajada.wav" synth 0.3 whitenoise -- fade l 0.002 0.3 0.29 lowpass 3000 overdrive 12 lowpass 5000
    sn "$t/tiro_cauda.wav" synth 0.9 brownnoise -- fade q 0.002 0.9 0.88 lowpass 1500
    sn "$t/tiro_grave.wav" synth 0.5 sine 110:38 -- fade l 0.002 0.5 0.48 overdrive 8
    mistura "$t/tiro_mix.wav" 0.8 "$t/tiro_estalo.wav" 1 "$t/tiro_rajada.wav" 0.6 "$t/tiro_cauda.wav" 1.2 "$t/tiro_grave.wav"
    final "$t/tiro_mix.wav" "$GAME/tiro.mp3" -2 1 pad 0 0.3 reverb 55 50 90 fade 0 1.2 0.3

    # item: brilho de notas agudas que descem e sobem.
    sn "$t/item.wav" synth 0.7 sine E6 sine G#6 sine B6 sine E7 sine G#7 -- fade l 0.003 0.7 0.6 \
        delay 0 0.05 0.10 0.15 0.20 remix - tremolo 14 40
    final "$t/item.wav" "$GAME/item.ogg" -4 1 pad 0 0.3 reverb 50 30 60 fade 0 1.2 0.3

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
    final "$t/rec.wav" "$GAME/recarregar.wav" -3 1 reverb 15 50 20

    # dano: pancada surda e um gemido grave distorcido.
    sn "$t/dano_pancada.wav" synth 0.35 sine 95:40 -- fade l 0.002 0.35 0.34
    sn "$t/dano_ruido.wav" synth 0.25 brownnoise -- fade l 0.002 0.25 0.24 lowpass 500
    sn "$t/dano_gemido.wav" synth 0.35 sawtooth 180:110 -- fade h 0.02 0.35 0.2 lowpass 1200 overdrive 10
    mistura "$t/dano.wav" 1.2 "$t/dano_pancada.wav" 0.8 "$t/dano_ruido.wav" 0.35 "$t/dano_gemido.wav"
    final "$t/dano.wav" "$GAME/dano.wav" -3 1

    # click_vazio: um clique seco, sem tiro.
    sn "$t/vazio_a.wav" synth 0.03 whitenoise -- fade l 0.0003 0.03 0.029 sinc 2500-7000
    sn "$t/vazio_b.wav" synth 0.03 sine 3200 -- fade l 0.0003 0.03 0.029
    mistura "$t/vazio.wav" 1 "$t/vazio_a.wav" 0.4 "$t/vazio_b.wav"
    final "$t/vazio.wav" "$GAME/click_vazio.wav" -6 1 pad 0 0.05

    # bip: tom curto e rico em harmônicos, fácil de localizar.
    sn "$t/bip.wav" synth 0.14 square 1000 sine 2000 -- remix 1v0.6,2v0.4 fade h 0.004 0.14 0.03 lowpass 9000
    final "$t/bip.wav" "$GAME/bip.wav" -3 1

    # pato: "quém-quém" anasalado: zumbido rico com formante que sobe.
    pato_grasnado "$t/pato_a.wav" 0.22 310 250
    pato_grasnado "$t/pato_b.wav" 0.16 280 220
    sn "$t/pato_sil.wav" trim 0 0.07
    junta "$t/pato.wav" "$t/pato_a.wav" "$t/pato_sil.wav" "$t/pato_b.wav"
    final "$t/pato.wav" "$GAME/pato.wav" -3 1

    # boa: arpejo maior brilhante que premia.
    sn "$t/boa_notas.wav" synth 0.9 square C5 square E5 square G5 square C6 -- fade l 0.003 0.9 0.85 \
        delay 0 0.07 0.14 0.21 remix - lowpass 4000
    sn "$t/boa_brilho.wav" synth 0.9 sine C7 -- fade l 0.003 0.6 0.55 delay 0.21
    mistura "$t/boa.wav" 1 "$t/boa_notas.wav" 0.4 "$t/boa_brilho.wav"
    final "$t/boa.wav" "$GAME/boa.wav" -3 1 pad 0 0.3 reverb 30 50 40 fade 0 1.4 0.2

    # asa_batendo: batidas graves e ritmadas, descida forte e subida fraca.
    asa_batida "$t/asa_forte.wav" 0.12 900
    asa_batida "$t/asa_fraca.wav" 0.09 700
    fx "$t/asa_fraca.wav" "$t/asa_fraca2.wav" vol 0.4
    sn "$t/asa_sil1.wav" trim 0 0.05
    sn "$t/asa_sil2.wav" trim 0 0.06
    junta "$t/asa_ciclo.wav" "$t/asa_forte.wav" "$t/asa_sil1.wav" "$t/asa_fraca2.wav" "$t/asa_sil2.wav"
    fx "$t/asa_ciclo.wav" "$t/asa.wav" repeat 3
    final "$t/asa.wav" "$GAME/asa_batendo.wav" -3 1

    # pato_voando: bater de asas rápido que se afasta (cada vez mais baixo e
    # abafado), com o sopro do ar passando.
    asa_batida "$t/voo1.wav" 0.06 1400
    sn "$t/voo_sil.wav" trim 0 0.045
    junta "$t/voo_ciclo.wav" "$t/voo1.wav" "$t/voo_sil.wav"
    fx "$t/voo_ciclo.wav" "$t/voo_asas.wav" repeat 13 fade t 0 1.4 1.1
    sn "$t/voo_sopro.wav" synth 1.4 pinknoise -- sinc 300-3000 fade q 0.15 1.4 1.0
    mistura "$t/voo.wav" 1 "$t/voo_asas.wav" 0.35 "$t/voo_sopro.wav"
    final "$t/voo.wav" "$GAME/pato_voando.wav" -3 1 lowpass 2500

    # alerta: sirene subindo e descendo duas vezes.
    sn "$t/alerta_sobe.wav" synth 0.35 square 600:1300 synth 0.35 sine mix 1200:2600
    sn "$t/alerta_desce.wav" synth 0.35 square 1300:600 synth 0.35 sine mix 2600:1200
    junta "$t/alerta_ciclo.wav" "$t/alerta_sobe.wav" "$t/alerta_desce.wav"
    fx "$t/alerta_ciclo.wav" "$t/alerta.wav" repeat 1 lowpass 5000 fade h 0.01 1.4 0.05
    final "$t/alerta.wav" "$GAME/alerta.wav" -3 1

    # ovo: sino dourado (parciais inarmônicos), duas batidas.
    sino "$t/ovo_a.wav" 1318 1.2
    sino "$t/ovo_b.wav" 1976 1.0
    fx "$t/ovo_b.wav" "$t/ovo_b2.wav" pad 0.12 0
    mistura "$t/ovo.wav" 1 "$t/ovo_a.wav" 0.8 "$t/ovo_b2.wav"
    final "$t/ovo.wav" "$GAME/ovo.wav" -3 1 pad 0 0.4 tremolo 6 15 reverb 40 40 60 fade 0 1.6 0.3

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
    final "$t/uni_ch3.wav" "$GAME/uni_chamada.wav" -3 1 pad 0 0.5 reverb 60 50 100 fade 0 2.5 0.4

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
    final "$t/uni_gr.wav" "$GAME/uni_grito.wav" -2 1 pad 0 0.3 reverb 40 50 70 fade 0 1.5 0.2

    # passo: casco pesado, estalo duro sobre um baque grave.
    sn "$t/uni_p_baque.wav" synth 0.5 sine 70:32 -- fade l 0.002 0.5 0.49 overdrive 6
    sn "$t/uni_p_estalo.wav" synth 0.06 whitenoise -- fade l 0.0005 0.06 0.058 sinc 700-2500
    sn "$t/uni_p_solo.wav" synth 0.3 brownnoise -- fade l 0.004 0.3 0.29 lowpass 300
    mistura "$t/uni_p.wav" 1.2 "$t/uni_p_baque.wav" 0.8 "$t/uni_p_estalo.wav" 0.8 "$t/uni_p_solo.wav"
    final "$t/uni_p.wav" "$GAME/uni_passo.wav" -3 1 pad 0 0.2 reverb 30 60 60 fade 0 0.7 0.1
)

# Sons do mapa, do apito, da parede e da loja.
efeitos_outros() (
    t=$TMP/outros; mkdir -p "$t"

    # madeira: duas batidas ocas em madeira.
    batida_madeira "$t/mad1.wav" 240 1.0
    sn "$t/mad_sil.wav" trim 0 0.06
    junta "$t/mad.wav" "$t/mad1.wav" "$t/mad_sil.wav" "$t/mad1.wav"
    final "$t/mad.wav" "$GAME/madeira.ogg" -3 1 pad 0 0.1 reverb 15 50 20

    # pedra: batidas duras, agudas e curtas, sem ressonância.
    sn "$t/ped_r.wav" synth 0.06 whitenoise -- fade l 0.0003 0.06 0.058 sinc 1800-8000
    sn "$t/ped_t.wav" synth 0.06 sine 1750 sine 2900 -- remix - fade l 0.0003 0.06 0.058
    mistura "$t/ped1.wav" 1 "$t/ped_r.wav" 0.6 "$t/ped_t.wav"
    sn "$t/ped_sil.wav" trim 0 0.1
    junta "$t/ped.wav" "$t/ped1.wav" "$t/ped_sil.wav" "$t/ped1.wav"
    final "$t/ped.wav" "$GAME/pedra.ogg" -3 1 pad 0 0.1 reverb 20 20 30

    # porta: rangido (pulsos de atrito com altura variando) e a batida no fim.
    sn "$t/porta_rang.wav" synth 1.3 square 38:70 synth 1.3 sine amod 1.6 \
        -- vol 0.5 bend 0.3,300,0.4 0.1,-400,0.4 sinc 700-2600 sinc 600-3000 fade h 0.05 1.3 0.2
    batida_madeira "$t/porta_bat.wav" 150 1.4
    fx "$t/porta_bat.wav" "$t/porta_bat2.wav" pad 1.3 0
    mistura "$t/porta.wav" 1 "$t/porta_rang.wav" 1 "$t/porta_bat2.wav"
    final "$t/porta.wav" "$GAME/porta.ogg" -3 1 reverb 25 50 40

    # parede: baque surdo e abafado.
    sn "$t/par_g.wav" synth 0.2 sine 130:70 -- fade l 0.002 0.2 0.19
    sn "$t/par_r.wav" synth 0.12 brownnoise -- fade l 0.001 0.12 0.118 lowpass 600
    mistura "$t/par.wav" 1 "$t/par_g.wav" 0.9 "$t/par_r.wav"
    final "$t/par.wav" "$GAME/parede.wav" -3 1

    # apito: assobio agudo de juiz com a bolinha vibrando, dois toques.
    sn "$t/apito_tom.wav" synth 0.42 sine 2900 synth 0.42 sine amod 38 -- fade h 0.02 0.42 0.05
    sn "$t/apito_sopro.wav" synth 0.42 whitenoise -- sinc 2500-3400 fade h 0.02 0.42 0.05
    mistura "$t/apito1.wav" 1 "$t/apito_tom.wav" 0.25 "$t/apito_sopro.wav"
    sn "$t/apito_sil.wav" trim 0 0.08
    sn "$t/apito_tom2.wav" synth 0.6 sine 2900 synth 0.6 sine amod 38 -- fade h 0.02 0.6 0.1
    sn "$t/apito_sopro2.wav" synth 0.6 whitenoise -- sinc 2500-3400 fade h 0.02 0.6 0.1
    mistura "$t/apito2.wav" 1 "$t/apito_tom2.wav" 0.25 "$t/apito_sopro2.wav"
    junta "$t/apito.wav" "$t/apito1.wav" "$t/apito_sil.wav" "$t/apito2.wav"
    final "$t/apito.wav" "$GAME/apito.wav" -3 1 reverb 15 50 30

    # moeda: duas batidas metálicas, a segunda mais aguda.
    sino "$t/moeda_a.wav" 1976 0.25
    sino "$t/moeda_b.wav" 2637 0.7
    junta "$t/moeda_ab.wav" "$t/moeda_a.wav"
    fx "$t/moeda_b.wav" "$t/moeda_b2.wav" pad 0.09 0
    mistura "$t/moeda.wav" 0.8 "$t/moeda_ab.wav" 1 "$t/moeda_b2.wav"
    final "$t/moeda.wav" "$GAME/moeda.wav" -3 1 pad 0 0.21 reverb 20 50 30 fade 0 1.0 0.15

    # erro_dinheiro: zumbido grave e dissonante, duas vezes.
    sn "$t/erro1.wav" synth 0.18 square 110 square 117 -- remix - fade h 0.005 0.18 0.02 lowpass 2500
    sn "$t/erro_sil.wav" trim 0 0.07
    junta "$t/erro.wav" "$t/erro1.wav" "$t/erro_sil.wav" "$t/erro1.wav"
    final "$t/erro.wav" "$GAME/erro_dinheiro.wav" -4 1
)

# ------------------------------------------------------------------ tudo

# Cada parte em segundo plano: o tempo vai quase todo em abrir processos.
pids=""
if [ $# -eq 0 ]; then set -- banco outros; fi
for parte in "$@"; do
    case $parte in
        banco) efeitos_banco & ;;
        outros) efeitos_outros & ;;
        *) echo "efeitos.sh: parte desconhecida: $parte" >&2; exit 2 ;;
    esac
    pids="$pids $!"
done
esperar_todos $pids
