# Lido pelo fumaca_wine.sh (usa as funções e variáveis dele): o jogo do zip de
# lançamento, descompactado como veio, falando pelo leitor de tela do jogador.
#
# Os leitores são substitutos nossos: leitor_substituto.exe escuta por RPC
# local onde o NVDA escuta (stubs de servidor gerados pelo widl da nossa
# interface) e jaws_substituto.dll é um objeto de automação registrado no
# prefixo do Wine com o ProgID do JAWS. Os dois anotam cada chamada com o
# instante em ms. A troca de saída aparece no console do Wine pelo canal
# debugstr (a biblioteca avisa pelo OutputDebugString).
#
# Cenários: o NVDA recebe as falas inteiras, com acento e a cópia em braille,
# e uma seta chega como cancelar e falar; ele fecha com o jogo aberto (as
# teclas continuam, as falas vão para a saída seguinte até a SAPI, que sob o
# Wine não tem voz) e abre de novo (a linha seguinte chega em até 3 s); e um
# NVDA pendurado, que aceita as chamadas e nunca responde, com o JAWS aberto:
# as falas vão para o JAWS, o quadro do jogo não atrasa (a demora da tecla à
# fala no jogo, e quanto um quadro passa dentro da biblioteca, medido pelo
# quadros_fala.exe) e o jogo sai em até 5 s.

SUBSTITUTOS="$(dirname "$JOGO_WINDOWS")"
PID_LEITOR=""
LIDAS_LEITOR=0
ANOTADO_MS=0

agora_ms() { date +%s%3N; }

# Espera no arquivo de anotações uma linha exata (sem o instante) entre as que
# vieram depois da última esperada; ANOTADO_MS fica com o instante dela.
esperar_anotacao() {
  local arquivo=$1 linha=$2 prazo=${3:-$TEMPO_LIMITE} limite n
  limite=$((SECONDS + prazo))
  while :; do
    n=$(tail -n +$((LIDAS_LEITOR + 1)) "$arquivo" 2>/dev/null | cut -d' ' -f2- | grep -nxF -m1 -- "$linha" | cut -d: -f1 || true)
    if [ -n "$n" ]; then
      LIDAS_LEITOR=$((LIDAS_LEITOR + n))
      ANOTADO_MS=$(sed -n "${LIDAS_LEITOR}p" "$arquivo" | cut -d' ' -f1)
      return 0
    fi
    [ $SECONDS -lt $limite ] || falhar "sem \"$linha\" em ${prazo}s ($arquivo)"
    sleep 0.05
  done
}

# A linha anotada logo antes da última esperada (sem o instante).
anotacao_anterior() { sed -n "$((LIDAS_LEITOR - 1))p" "$1" | cut -d' ' -f2-; }

# Sobe o leitor substituto (modo vazio ou "travado") e espera ele escutar.
subir_leitor() {
  local arquivo=$1 modo=${2:-}
  touch "$arquivo"
  LIDAS_LEITOR=$(wc -l < "$arquivo")
  (exec wine "$SUBSTITUTOS/leitor_substituto.exe" "$(caminho_wine "$arquivo")" $modo >/dev/null 2>&1) &
  PID_LEITOR=$!
  local limite=$((SECONDS + 30))
  until tail -n +$((LIDAS_LEITOR + 1)) "$arquivo" | grep -q ' pronto '; do
    tail -n +$((LIDAS_LEITOR + 1)) "$arquivo" | grep -q ' erro ' && falhar "o leitor substituto não escutou: $(cat "$arquivo")"
    kill -0 "$PID_LEITOR" 2>/dev/null || falhar "o leitor substituto saiu: $(cat "$arquivo")"
    [ $SECONDS -lt $limite ] || falhar "o leitor substituto não escutou em 30 s"
    sleep 0.1
  done
  LIDAS_LEITOR=$(wc -l < "$arquivo")
}

parar_leitor() {
  [ -n "$PID_LEITOR" ] || return 0
  kill -9 "$PID_LEITOR" 2>/dev/null || true
  wait "$PID_LEITOR" 2>/dev/null || true
  PID_LEITOR=""
}

# O objeto do JAWS substituto no registro do prefixo (some no fim do cenário:
# o prefixo é o mesmo das outras rodadas).
registro_jaws() {
  local pasta=$1 acao=$2 reg="$1/jaws.reg" clsid="{38397822-BFDD-4F92-8CFF-6E312C62B060}"
  if [ "$acao" = registrar ]; then
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\FreedomSci.JawsApi\\CLSID]\r\n@="%s"\r\n\r\n' "$clsid" > "$reg"
    printf '[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s\\InprocServer32]\r\n@="%s"\r\n"ThreadingModel"="Both"\r\n' \
      "$clsid" "$(caminho_wine "$pasta/jaws/jaws_substituto.dll" | sed 's/\\/\\\\/g')" >> "$reg"
  else
    printf 'REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Classes\\FreedomSci.JawsApi]\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s]\r\n' \
      "$clsid" > "$reg"
  fi
  wine regedit /S "$(caminho_wine "$reg")" >/dev/null 2>&1 || falhar "regedit ($acao o JAWS substituto)"
}

# O zip descompactado em `pasta`, aberto no perfil limpo com a fala ligada,
# sem rede e com o canal debugstr do Wine no console.
abrir_lancamento() {
  local pasta=$1
  mkdir -p "$pasta/Jogos do João"
  unzip -q "$ZIP_LANCAMENTO" -d "$pasta/Jogos do João"
  perfil_limpo
  ISOLAR=(unshare -n)
  WINEDEBUG=-all,warn+debugstr iniciar perfil "$pasta" "$pasta/Jogos do João/brejaval"
  ISOLAR=()
}

# Uma tecla e a fala que ela deve levar ao leitor; ANOTADO_MS - TECLA_MS é a demora.
TECLA_MS=0
tecla_no_leitor() {
  local arquivo=$1 tecla_=$2 linha=$3 prazo=${4:-$TEMPO_LIMITE}
  focar_janela
  TECLA_MS=$(agora_ms)
  xdotool key --clearmodifiers "$tecla_"
  esperar_anotacao "$arquivo" "$linha" "$prazo"
}

# Espera o fim do jogo e devolve em FIM_MS quanto levou desde `desde` (ms).
FIM_MS=0
sair_e_medir() {
  local pasta=$1 desde=$2
  esperar_fim "$pasta"
  FIM_MS=$(($(agora_ms) - desde))
  [ ! -e "$pasta/Jogos do João/brejaval/erro_critico.log" ] || falhar "registro de falha gravado ($pasta)"
}

cenario_leitor_nvda() {
  local pasta="$TRABALHO/leitor_nvda" inicio=$SECONDS
  local anot="$pasta/nvda.txt" menu="Menu principal. Bem-vindo, Herói. Use as setas para navegar."
  local intro="Brejaval. Pressione Enter para pular a introdução."
  mkdir -p "$pasta"
  subir_leitor "$anot"
  abrir_lancamento "$pasta"
  # As falas inteiras, com acento, e cada uma também na linha braille. (As
  # boas-vindas "Jogo inicializado..." vêm no mesmo instante que a frase da
  # introdução, que as interrompe: podem nem sair da fila, como numa fala cortada.)
  esperar_anotacao "$anot" "falar: $intro"
  esperar_anotacao "$anot" "braille: $intro"
  esperar_anotacao "$anot" "falar: $menu"
  esperar_anotacao "$anot" "braille: $menu"
  esperar_anotacao "$anot" "falar: Jogar"
  # A seta interrompe: cancelar e então falar.
  tecla_no_leitor "$anot" Down "falar: Modo Tutorial"
  [ "$(anotacao_anterior "$anot")" = cancelar ] || falhar "leitor: a seta não chegou como cancelar e falar"
  esperar_anotacao "$anot" "braille: Modo Tutorial"
  tr -d '\r' < "$pasta/saida.txt" | grep -qF 'Brejaval: fala pelo NVDA.' ||
    falhar "leitor: a biblioteca não avisou a troca para o NVDA"

  # O NVDA fecha: as teclas continuam; as falas tentam NVDA, JAWS e SAPI (que
  # sob o Wine não tem voz) e se perdem, como sem leitor.
  parar_leitor
  focar_janela
  xdotool key --clearmodifiers Down
  sleep 1
  xdotool key --clearmodifiers Down
  local limite=$((SECONDS + 10))
  until tr -d '\r' < "$pasta/saida.txt" | grep -qF 'Brejaval: sem fala: NVDA falhou; JAWS falhou; SAPI falhou.'; do
    [ $SECONDS -lt $limite ] || falhar "leitor: sem o aviso de nenhuma saída com o NVDA fechado"
    sleep 0.1
  done
  sleep 1
  kill -0 "$PID_JOGO" 2>/dev/null || falhar "leitor: o jogo saiu com o NVDA fechado"

  # Abre de novo: a linha seguinte chega a ele em até 3 s (e é a da terceira
  # seta, então as duas do meio foram tratadas).
  subir_leitor "$anot"
  tecla_no_leitor "$anot" Down "falar: Loja dos Patos" 3
  local volta=$((ANOTADO_MS - TECLA_MS)) demoras=() linha
  # Da tecla à fala com o leitor respondendo, para comparar com o pendurado.
  for linha in "Ver Ranking" "Configurações" "Sair"; do
    tecla_no_leitor "$anot" Down "falar: $linha"
    demoras+=("$((ANOTADO_MS - TECLA_MS))")
  done
  focar_janela
  local saida_ms
  saida_ms=$(agora_ms)
  xdotool key --clearmodifiers Return
  esperar_anotacao "$anot" "falar: Encerrando o sistema. Até a próxima caçada!"
  sair_e_medir "$pasta" "$saida_ms"
  parar_leitor
  echo "   NVDA substituto: falas, braille, fechado e aberto de novo (a linha seguinte chegou em ${volta} ms;" \
    "da tecla à fala ${demoras[*]} ms; saída em ${FIM_MS} ms): $((SECONDS - inicio)) s"
}

cenario_leitor_pendurado() {
  local pasta="$TRABALHO/leitor_pendurado" inicio=$SECONDS
  local anot="$pasta/nvda.txt" jaws="$pasta/jaws/jaws_substituto.txt"
  mkdir -p "$pasta/jaws"
  cp "$SUBSTITUTOS/jaws_substituto.dll" "$pasta/jaws/"
  registro_jaws "$pasta" registrar
  subir_leitor "$anot" travado
  abrir_lancamento "$pasta"
  local nvda_lidas=0
  # A primeira fala fica presa no NVDA e é largada em 1 s: ela e as seguintes vão para o JAWS.
  LIDAS_LEITOR=0
  esperar_anotacao "$jaws" "falar 1: Brejaval. Pressione Enter para pular a introdução."
  esperar_anotacao "$jaws" "falar 1: Menu principal. Bem-vindo, Herói. Use as setas para navegar."
  esperar_anotacao "$jaws" "falar 0: Jogar"
  # Depois da pausa o NVDA é tentado de novo e prende mais uma chamada; com
  # duas presas ele fica de fora até elas voltarem.
  sleep 2.5
  tecla_no_leitor "$jaws" Down "falar 1: Modo Tutorial"
  nvda_lidas=$(grep -c ' cancelar$' "$anot" || true)
  [ "$nvda_lidas" -ge 2 ] || falhar "pendurado: o NVDA não foi tentado de novo depois da pausa ($(cat "$anot"))"
  # O quadro do jogo não espera o leitor: da tecla à fala no JAWS.
  local demoras=() maior=0 d linha
  for linha in "Modo Missão" "Login Clube KDX" "Loja dos Patos" "Ver Ranking" "Configurações" "Sair"; do
    tecla_no_leitor "$jaws" Down "falar 1: $linha"
    d=$((ANOTADO_MS - TECLA_MS))
    demoras+=("$d")
    [ "$d" -gt "$maior" ] && maior=$d
  done
  [ "$maior" -lt 1000 ] || falhar "pendurado: uma tecla levou $maior ms até a fala (${demoras[*]})"
  focar_janela
  local saida_ms
  saida_ms=$(agora_ms)
  xdotool key --clearmodifiers Return
  esperar_anotacao "$jaws" "falar 1: Encerrando o sistema. Até a próxima caçada!"
  sair_e_medir "$pasta" "$saida_ms"
  [ "$FIM_MS" -le 5000 ] || falhar "pendurado: o jogo levou $FIM_MS ms para sair"
  # A mesma biblioteca do zip, quadro a quadro, com o leitor ainda pendurado:
  # quanto o quadro do jogo passa dentro dela (cancelar e falar, 60 por segundo).
  local quadros
  quadros=$(wine "$SUBSTITUTOS/quadros_fala.exe" \
    "$(caminho_wine "$pasta/Jogos do João/brejaval/library/nvdaControllerClient64.dll")" 2>/dev/null | tr -d '\r') ||
    falhar "pendurado: um quadro esperou a biblioteca de fala ($quadros)"
  parar_leitor
  registro_jaws "$pasta" remover
  echo "   NVDA pendurado e JAWS substituto: da tecla à fala ${demoras[*]} ms; saída em ${FIM_MS} ms; $quadros: $((SECONDS - inicio)) s"
}

cenarios_leitores() {
  local f
  for f in leitor_substituto.exe jaws_substituto.dll quadros_fala.exe; do
    [ -f "$SUBSTITUTOS/$f" ] || ZIP_LANCAMENTO=""
  done
  if [ -z "$ZIP_LANCAMENTO" ]; then
    echo "Aviso: sem o zip de lançamento ou os leitores substitutos, os cenários dos leitores de tela foram pulados." >&2
    return 0
  fi
  if ! unshare -n true 2>/dev/null; then
    echo "Aviso: sem como isolar a rede (unshare -n pede root), os cenários dos leitores de tela foram pulados." >&2
    return 0
  fi
  cenario_leitor_nvda
  cenario_leitor_pendurado
}
