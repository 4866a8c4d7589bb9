#!/usr/bin/env bash
# Teste de fumaça do jogo para Windows sob o Wine, lado a lado com o Linux.
#
# Roda o mesmo roteiro de teclas no executável do Linux e no do Windows
# (Xvfb, fala no console) e exige o mesmo resultado: as mesmas falas, na
# mesma ordem, e arquivos gravados idênticos byte a byte. Cenários: início
# limpo com menu, setas, volume nas configurações e "Sair"; config.json
# quebrado; site fora do ar com uma pontuação pendente na cache.
#
# Uso: tests/windows/fumaca_wine.sh <pasta do jogo Linux> <pasta do jogo Windows>
set -euo pipefail

JOGO_LINUX=$(realpath "$1")
JOGO_WINDOWS=$(realpath "$2")
[ -x "$JOGO_LINUX/brejaval" ] || { echo "falta $JOGO_LINUX/brejaval" >&2; exit 1; }
[ -f "$JOGO_WINDOWS/brejaval.exe" ] || { echo "falta $JOGO_WINDOWS/brejaval.exe" >&2; exit 1; }

TEMPO_LIMITE=${BREJAVAL_FUMACA_TEMPO:-120}
TRABALHO=$(mktemp -d "${TMPDIR:-/tmp}/brejaval-fumaca.XXXXXX")
export WINEPREFIX=${BREJAVAL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/brejaval/wine}
export WINEDEBUG=-all WINEARCH=win64
# Sem as caixas de instalação do Mono e do Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
PID_XVFB=""
PID_JOGO=""

encerrar() {
  [ -n "$PID_JOGO" ] && kill "$PID_JOGO" 2>/dev/null || true
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
  [ -n "$PID_XVFB" ] && kill "$PID_XVFB" 2>/dev/null || true
  rm -rf "$TRABALHO"
}
trap encerrar EXIT

falhar() {
  echo "FALHOU: $*" >&2
  for f in "$TRABALHO"/*/saida.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

# Xvfb num display livre, escolhido por ele mesmo.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$TRABALHO/display" 2>/dev/null &
PID_XVFB=$!
for _ in $(seq 50); do [ -s "$TRABALHO/display" ] && break; sleep 0.1; done
[ -s "$TRABALHO/display" ] || falhar "Xvfb não subiu"
export DISPLAY=":$(head -1 "$TRABALHO/display")"

# O prefixo do Wine é criado uma vez e reaproveitado.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "   criando o prefixo do Wine em $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi

# Pasta do jogo do cenário: cópia do executável e das DLLs, os sons por
# link e sem a biblioteca de fala, para a fala sair no console.
montar_raiz() {
  local sistema=$1 destino=$2
  mkdir -p "$destino"
  if [ "$sistema" = linux ]; then
    cp "$JOGO_LINUX/brejaval" "$destino/"
    ln -s "$JOGO_LINUX/sons" "$destino/sons"
  else
    cp "$JOGO_WINDOWS"/*.exe "$JOGO_WINDOWS"/*.dll "$destino/"
    ln -s "$JOGO_WINDOWS/sons" "$destino/sons"
  fi
}

# Caminho Windows (unidade Z: do Wine) de um caminho do Linux.
caminho_wine() { printf 'Z:%s' "${1//\//\\}"; }

iniciar() {
  local sistema=$1 pasta=$2
  : > "$pasta/saida.txt"
  if [ "$sistema" = linux ]; then
    (cd "$pasta" && APPDATA="$pasta/ad" SDL_AUDIODRIVER=dummy exec "$pasta/raiz/brejaval" >saida.txt 2>&1) &
  else
    # O Wine põe no APPDATA a pasta do perfil dele: o cmd troca antes de abrir o jogo.
    (cd "$pasta" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
      exec wine cmd /c "set APPDATA=$(caminho_wine "$pasta/ad")&& $(caminho_wine "$pasta/raiz/brejaval.exe")" \
      >saida.txt 2>&1) &
  fi
  PID_JOGO=$!
  LIDAS=0
}

# Espera uma fala no console (a linha exata depois do prefixo) entre as que
# vieram depois da última fala esperada.
LIDAS=0
esperar_fala() {
  local pasta=$1 texto=$2 limite=$((SECONDS + TEMPO_LIMITE)) n
  while :; do
    n=$(tr -d '\r' < "$pasta/saida.txt" | tail -n +$((LIDAS + 1)) | grep -nxF -m1 "[TTS Offline]: $texto" | cut -d: -f1 || true)
    if [ -n "$n" ]; then LIDAS=$((LIDAS + n)); return 0; fi
    kill -0 "$PID_JOGO" 2>/dev/null || falhar "o jogo saiu antes de falar \"$texto\" ($pasta)"
    [ $SECONDS -lt $limite ] || falhar "sem a fala \"$texto\" em ${TEMPO_LIMITE}s ($pasta)"
    sleep 0.2
  done
}

# Uma tecla na janela do jogo.
tecla() {
  local janela
  janela=$(xdotool search --sync --limit 1 --name '^Brejaval - Torvelim$' 2>/dev/null | head -1)
  [ -n "$janela" ] || falhar "janela do jogo não encontrada"
  xdotool windowfocus --sync "$janela" 2>/dev/null || xdotool windowfocus "$janela"
  xdotool key --clearmodifiers "$1"
}

# Tecla e a fala que ela deve provocar.
tecla_e_fala() { tecla "$2"; esperar_fala "$1" "$3"; }

esperar_fim() {
  local pasta=$1 limite=$((SECONDS + TEMPO_LIMITE)) status=0
  while kill -0 "$PID_JOGO" 2>/dev/null; do
    [ $SECONDS -lt $limite ] || falhar "o jogo não terminou ($pasta)"
    sleep 0.2
  done
  wait "$PID_JOGO" || status=$?
  PID_JOGO=""
  [ "$status" -eq 0 ] || falhar "o jogo terminou com o código $status ($pasta)"
}

ate_o_menu() {
  local pasta=$1
  esperar_fala "$pasta" "Jogo inicializado. Bem-vindo ao lago!"
  esperar_fala "$pasta" "Menu principal. Bem-vindo, Herói. Use as setas para navegar."
}

# Confirma "Sair" (já escolhido) e espera o fim.
sair() {
  local pasta=$1
  tecla "Return"
  esperar_fala "$pasta" "Encerrando o sistema. Até a próxima caçada!"
  esperar_fim "$pasta"
}

roteiro_menu() {
  local pasta=$1
  ate_o_menu "$pasta"
  tecla_e_fala "$pasta" Down "Modo Tutorial"
  tecla_e_fala "$pasta" Up "Jogar"
  tecla_e_fala "$pasta" Up "Sair"
  tecla_e_fala "$pasta" Up "Configurações"
  tecla_e_fala "$pasta" Return "Configurações. Use as setas para navegar e as setas laterais para volumes."
  tecla_e_fala "$pasta" Right "35 por cento"
  tecla_e_fala "$pasta" Down "Volume dos Sons"
  tecla_e_fala "$pasta" Left "75 por cento"
  tecla_e_fala "$pasta" Escape "Menu principal."
  esperar_fala "$pasta" "Configurações"
  tecla_e_fala "$pasta" Down "Sair"
  sair "$pasta"
}

roteiro_curto() {
  ate_o_menu "$1"
  # "Sair" é a última opção: seta para cima a partir da primeira.
  tecla_e_fala "$1" Up "Sair"
  sair "$1"
}

# Prepara a pasta do usuário de um cenário antes de o jogo abrir.
preparar_cenario() {
  local cenario=$1 usuario=$2
  mkdir -p "$usuario"
  case $cenario in
    config_quebrado) printf '{"volume_musica": 0.5, "nvda": fal' > "$usuario/config.json" ;;
    site_fora) printf '[\n    {\n        "nome": "Caçador",\n        "pontos": 120,\n        "onda": 3\n    }\n]' \
                 > "$usuario/ranking_cache.json" ;;
  esac
}

# As linhas que dependem só do comportamento (sem caminhos de arquivo).
falas() { tr -d '\r' < "$1" | grep -E '^(\[TTS Offline\]|Erro ao)' || true; }

rodar_cenario() {
  local cenario=$1 roteiro=$2 sistema pasta inicio
  for sistema in linux windows; do
    pasta="$TRABALHO/$cenario-$sistema"
    montar_raiz "$sistema" "$pasta/raiz"
    preparar_cenario "$cenario" "$pasta/ad/Torvelim/brejaval"
    inicio=$SECONDS
    iniciar "$sistema" "$pasta"
    "$roteiro" "$pasta"
    echo "   $cenario, $sistema: $((SECONDS - inicio)) s"
  done
  local l="$TRABALHO/$cenario-linux" w="$TRABALHO/$cenario-windows"
  diff <(falas "$l/saida.txt") <(falas "$w/saida.txt") >&2 || falhar "$cenario: falas diferentes (Linux <, Windows >)"
  (cd "$l/ad" && find . -type f | sort) > "$TRABALHO/arquivos-linux"
  (cd "$w/ad" && find . -type f | sort) > "$TRABALHO/arquivos-windows"
  diff "$TRABALHO/arquivos-linux" "$TRABALHO/arquivos-windows" >&2 || falhar "$cenario: arquivos gravados diferentes"
  local f
  for f in config.json ranking_cache.json ranking_local.json; do
    [ -f "$l/ad/Torvelim/brejaval/$f" ] || continue
    cmp "$l/ad/Torvelim/brejaval/$f" "$w/ad/Torvelim/brejaval/$f" >&2 || falhar "$cenario: $f difere"
  done
  [ ! -f "$w/brejaval.log" ] || falhar "$cenario: brejaval.log gravado no Windows"
}

# A camada de plataforma do Windows com a mesma tabela de casos do Linux.
TESTE_PLATAFORMA="$JOGO_WINDOWS/../plataforma_windows_teste.exe"
if [ -f "$TESTE_PLATAFORMA" ]; then
  mkdir -p "$TRABALHO/plataforma"
  cp "$TESTE_PLATAFORMA" "$JOGO_WINDOWS"/*.dll "$TRABALHO/plataforma/"
  inicio=$SECONDS
  (cd "$TRABALHO/plataforma" && wine plataforma_windows_teste.exe "$(caminho_wine "$TRABALHO/plataforma/tmp")" \
     "$(caminho_wine "$JOGO_WINDOWS/library/nvdaControllerClient64.dll")") > "$TRABALHO/plataforma/saida.txt" 2>&1 \
    || { tr -d '\r' < "$TRABALHO/plataforma/saida.txt" >&2; falhar "camada de plataforma no Windows"; }
  echo "   camada de plataforma no Windows: $((SECONDS - inicio)) s"
fi

rodar_cenario limpo roteiro_menu
rodar_cenario config_quebrado roteiro_curto
rodar_cenario site_fora roteiro_curto
echo "Teste de fumaça sob o Wine passou."
