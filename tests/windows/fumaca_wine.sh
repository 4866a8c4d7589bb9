#!/usr/bin/env bash
# Teste de fumaça do jogo para Windows sob o Wine, lado a lado com o Linux.
#
# Roda o mesmo roteiro de teclas no executável do Linux e no do Windows
# (Xvfb, fala no console) e exige o mesmo resultado: as mesmas falas, na
# mesma ordem, e arquivos gravados idênticos byte a byte. Cenários: início
# limpo com menu, setas, volume nas configurações e "Sair"; config.json
# quebrado; site fora do ar com uma pontuação pendente na cache.
#
# Depois, só no Windows, como um jogador brasileiro instala: o usuário do
# Windows é "João Conceição" (o APPDATA de verdade fica no perfil dele) e o
# jogo fica em "Jogos do João/Brejaval Ação". Lá o jogo acha no site do
# projeto (no loopback, HTTPS com a CA de teste) uma versão nova, baixa,
# confere, instala, reinicia no executável novo, reenvia uma pontuação
# pendente, entra no Clube KDX e grava os dois registros na pasta do jogo.
# Com o zip de lançamento, ele é descompactado numa pasta com acentos e
# espaços e aberto do mesmo jeito, sem rede nenhuma; e aberto de novo com
# leitores de tela substitutos (leitores_wine.sh): o NVDA com braille, que
# fecha e abre com o jogo rodando, e um NVDA pendurado com o JAWS aberto.
#
# Uso: tests/windows/fumaca_wine.sh <pasta do jogo Linux> <pasta do jogo Windows> [zip de lançamento]
# A pasta do jogo Linux é a de uma compilação de testes (o site, o
# publicador e as contas ficam ao lado, em ../site, e a PKI de teste em
# ../pki); a do Windows aponta para o loopback e confia na CA de teste, e os
# leitores substitutos ficam ao lado dela (leitor_substituto.exe,
# jaws_substituto.dll).
set -euo pipefail

JOGO_LINUX=$(realpath "$1")
JOGO_WINDOWS=$(realpath "$2")
ZIP_LANCAMENTO=${3:+$(realpath "$3")}
[ -x "$JOGO_LINUX/brejaval" ] || { echo "falta $JOGO_LINUX/brejaval" >&2; exit 1; }
[ -f "$JOGO_WINDOWS/brejaval.exe" ] || { echo "falta $JOGO_WINDOWS/brejaval.exe" >&2; exit 1; }
[ -z "$ZIP_LANCAMENTO" ] || [ -f "$ZIP_LANCAMENTO" ] || { echo "falta $3" >&2; exit 1; }
COMPILACAO_LINUX=$(dirname "$JOGO_LINUX")
PKI="$COMPILACAO_LINUX/pki"
for f in site/brejaval_site site/brejaval_publicar site/brejaval_contas; do
  [ -x "$COMPILACAO_LINUX/$f" ] || { echo "falta $COMPILACAO_LINUX/$f" >&2; exit 1; }
done
# O endereço e a CA com que o jogo do Windows foi compilado.
config_windows() { sed -n "s/^$1:[A-Z]*=//p" "$(dirname "$JOGO_WINDOWS")/CMakeCache.txt"; }
URL_JOGO=$(config_windows BREJAVAL_GAME_BASE_URL)
[[ $URL_JOGO =~ ^https://www\.localhost:([0-9]+)/ ]] ||
  { echo "o jogo do Windows precisa apontar para https://www.localhost:PORTA/ (está em \"$URL_JOGO\")" >&2; exit 1; }
PORTA=${BASH_REMATCH[1]}
[ "$(config_windows BREJAVAL_CA_BUNDLE)" = "$PKI/ca.pem" ] ||
  { echo "o jogo do Windows precisa de -DBREJAVAL_CA_BUNDLE=$PKI/ca.pem" >&2; exit 1; }

TEMPO_LIMITE=${BREJAVAL_FUMACA_TEMPO:-120}
TRABALHO=$(mktemp -d "${TMPDIR:-/tmp}/brejaval-fumaca.XXXXXX")
export WINEPREFIX=${BREJAVAL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/brejaval/wine}
export WINEDEBUG=-all WINEARCH=win64
# Sem as caixas de instalação do Mono e do Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
# O Wine dá ao perfil do Windows o nome do usuário: o prefixo é criado e
# usado sempre com este, e o APPDATA de verdade fica em
# C:\users\João Conceição\AppData\Roaming.
export USER="João Conceição"
PERFIL="$WINEPREFIX/drive_c/users/$USER"
PID_XVFB=""
PID_JOGO=""
PID_SITE=""

encerrar() {
  [ -n "$PID_JOGO" ] && kill "$PID_JOGO" 2>/dev/null || true
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
  [ -n "$PID_SITE" ] && kill "$PID_SITE" 2>/dev/null || true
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

# O prefixo do Wine é criado uma vez e reaproveitado; o nosso, se for de
# outro usuário, é refeito (um escolhido por BREJAVAL_WINEPREFIX, nunca).
if [ -f "$WINEPREFIX/system.reg" ] && [ ! -d "$PERFIL/AppData/Roaming" ]; then
  [ -z "${BREJAVAL_WINEPREFIX:-}" ] || falhar "o prefixo $WINEPREFIX não é do usuário \"$USER\""
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "   criando o prefixo do Wine em $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [ -d "$PERFIL/AppData/Roaming" ] || falhar "o prefixo do Wine não tem o perfil $PERFIL"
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

# Abre o jogo de `pasta/raiz`, com `pasta/ad` no APPDATA; "perfil" abre o
# do Windows de `raiz` como um jogador abriria, na pasta do próprio jogo e
# com o APPDATA do perfil, e ISOLAR (um comando) pode ir na frente.
ISOLAR=()
iniciar() {
  local sistema=$1 pasta=$2 raiz=${3:-}
  : > "$pasta/saida.txt"
  case $sistema in
    linux)
      (cd "$pasta" && APPDATA="$pasta/ad" SDL_AUDIODRIVER=dummy exec "$pasta/raiz/brejaval" >saida.txt 2>&1) & ;;
    windows)
      # O Wine põe no APPDATA a pasta do perfil dele: o cmd troca antes de abrir o jogo.
      (cd "$pasta" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
        exec wine cmd /c "set APPDATA=$(caminho_wine "$pasta/ad")&& $(caminho_wine "$pasta/raiz/brejaval.exe")" \
        >saida.txt 2>&1) & ;;
    perfil)
      (cd "$raiz" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
        exec "${ISOLAR[@]}" wine "$raiz/brejaval.exe" >"$pasta/saida.txt" 2>&1) & ;;
  esac
  PID_JOGO=$!
  LIDAS=0
}

# Espera uma linha exata do console entre as que vieram depois da última
# linha esperada. Se a linha `desiste` (começo dela) vier antes, falha já.
# Sem PID_JOGO (o jogo se reiniciou num processo que o script não abriu)
# vale só o prazo.
LIDAS=0
esperar_linha() {
  local pasta=$1 linha=$2 desiste=${3:-} limite=$((SECONDS + TEMPO_LIMITE)) novas n
  while :; do
    novas=$(tr -d '\r' < "$pasta/saida.txt" | tail -n +$((LIDAS + 1)))
    n=$(grep -nxF -m1 -- "$linha" <<<"$novas" | cut -d: -f1 || true)
    if [ -n "$n" ]; then LIDAS=$((LIDAS + n)); return 0; fi
    if [ -n "$desiste" ] && grep -q -m1 -F -- "$desiste" <<<"$novas"; then
      falhar "$(grep -m1 -F -- "$desiste" <<<"$novas") — em vez de \"$linha\" ($pasta)"
    fi
    if [ -n "$PID_JOGO" ]; then
      kill -0 "$PID_JOGO" 2>/dev/null || falhar "o jogo saiu antes de \"$linha\" ($pasta)"
    fi
    [ $SECONDS -lt $limite ] || falhar "sem \"$linha\" em ${TEMPO_LIMITE}s ($pasta)"
    sleep 0.2
  done
}

# Uma fala no console (a linha exata depois do prefixo).
esperar_fala() { esperar_linha "$1" "[TTS Offline]: $2" "${3:-}"; }

focar_janela() {
  local janela
  janela=$(xdotool search --sync --limit 1 --name '^Brejaval - Torvelim$' 2>/dev/null | head -1)
  [ -n "$janela" ] || falhar "janela do jogo não encontrada"
  xdotool windowfocus --sync "$janela" 2>/dev/null || xdotool windowfocus "$janela"
}

# Uma tecla na janela do jogo.
tecla() { focar_janela; xdotool key --clearmodifiers "$1"; }

# Tecla e a fala que ela deve provocar.
tecla_e_fala() { tecla "$2"; esperar_fala "$1" "$3"; }

# Texto digitado na janela do jogo, e a fala do F2 que confere o que chegou.
digitar_e_conferir() {
  focar_janela
  xdotool type --delay 100 -- "$2"
  tecla_e_fala "$1" F2 "$3"
}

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

# ---- No perfil acentuado, na pasta acentuada ----

SITE="$COMPILACAO_LINUX/site"
APPDATA_PERFIL="$PERFIL/AppData/Roaming/Torvelim/brejaval"
EMAIL="joao@brejo.com"
SENHA="Brejo#Secreto9"

# O site do projeto no loopback, na porta do jogo do Windows, com uma conta
# do clube e a versão 1.2.0 publicada (o executável de verdade, sem os
# símbolos de depuração, e um som novo), assinada com a chave de teste.
subir_site_com_versao_nova() {
  local pasta=$1 limite=$((SECONDS + 30))
  mkdir -p "$pasta/publicado" "$pasta/origem/sons/game"
  x86_64-w64-mingw32-strip -o "$pasta/origem/brejaval.exe" "$JOGO_WINDOWS/brejaval.exe"
  printf 'som novo' > "$pasta/origem/sons/game/novo.ogg"
  "$SITE/brejaval_publicar" publicar --segredo "$PKI/atualizacao.seed" --origem "$pasta/origem" \
    --versao 1.2.0 --saida "$pasta/publicado" >"$pasta/publicar.log" 2>&1 ||
    falhar "publicar a versão 1.2.0: $(cat "$pasta/publicar.log")"
  printf '%s\n' "$SENHA" | "$SITE/brejaval_contas" criar --banco "$pasta/site.db" --email "$EMAIL" \
    --nome "João Conceição" --kdx 10 --vrt 5 >"$pasta/contas.log" 2>&1 ||
    falhar "criar a conta do clube: $(cat "$pasta/contas.log")"
  "$SITE/brejaval_site" --porta "$PORTA" --banco "$pasta/site.db" --arquivos "$pasta/publicado" \
    --cert "$PKI/servidor.pem" --chave "$PKI/servidor.key" --endereco 127.0.0.1 >"$pasta/site.log" 2>&1 &
  PID_SITE=$!
  until grep -q '^Servidor ouvindo em ' "$pasta/site.log"; do
    kill -0 "$PID_SITE" 2>/dev/null || falhar "o site não subiu: $(cat "$pasta/site.log")"
    [ $SECONDS -lt $limite ] || falhar "o site não subiu em 30 s"
    sleep 0.1
  done
}

# O perfil do João sem nada do jogo: o prefixo é o mesmo de uma rodada a outra.
perfil_limpo() {
  rm -rf "$PERFIL/AppData/Roaming/Torvelim"
  mkdir -p "$APPDATA_PERFIL"
}

# O jogo reiniciado é um processo que o Wine abriu, não o script: espera o
# prefixo inteiro ficar parado.
esperar_fim_do_wine() {
  timeout "$TEMPO_LIMITE" wineserver -w || falhar "o jogo reiniciado não terminou em ${TEMPO_LIMITE}s"
}

roteiro_atualizacao() {
  local pasta=$1
  esperar_linha "$pasta" "[UPDATE] Versão local: 1.0.0. Verificando servidor..."
  esperar_fala "$pasta" "Nova versão 1.2.0 detectada. A sua é a 1.0.0."
  esperar_fala "$pasta" "Atualização concluída com sucesso! O jogo será reiniciado." "[UPDATE] Erro"
  # O primeiro processo abre o executável novo e sai sem abrir a janela.
  esperar_fim "$pasta"
  esperar_linha "$pasta" "[UPDATE] Versão local: 1.2.0. Verificando servidor..."
  esperar_linha "$pasta" "[UPDATE] O jogo já está na versão mais recente."
  ate_o_menu "$pasta"
  # O login no clube, com a conta do site.
  tecla_e_fala "$pasta" Down "Modo Tutorial"
  tecla_e_fala "$pasta" Down "Modo Missão"
  tecla_e_fala "$pasta" Down "Login Clube KDX"
  tecla_e_fala "$pasta" Return "Login Clube K D X. Use as setas para navegar."
  esperar_fala "$pasta" "Entrar com email e senha"
  tecla_e_fala "$pasta" Return "Digite seu e-mail K D X. Atual: vazio"
  digitar_e_conferir "$pasta" "$EMAIL" "Texto atual: $EMAIL"
  tecla_e_fala "$pasta" Return "Digite sua senha do Clube K D X:"
  digitar_e_conferir "$pasta" "$SENHA" "Senha com ${#SENHA} caracteres."
  tecla_e_fala "$pasta" Return "Conectando ao Clube K D X."
  esperar_fala "$pasta" "Login concluído com sucesso. Bem-vindo João Conceição. Você tem 10 moedas K D X e 5 moedas V R T." \
    "[TTS Offline]: Erro ao conectar"
  tecla_e_fala "$pasta" Escape "Voltando ao menu principal."
  esperar_fala "$pasta" "Login Clube KDX"
  tecla_e_fala "$pasta" Down "Loja dos Patos"
  tecla_e_fala "$pasta" Down "Ver Ranking"
  tecla_e_fala "$pasta" Down "Configurações"
  tecla_e_fala "$pasta" Down "Sair"
  tecla "Return"
  esperar_fala "$pasta" "Encerrando o sistema. Até a próxima caçada!"
  esperar_fim_do_wine
}

# Atualização, reenvio da pontuação pendente e login do clube numa pasta e
# num perfil com acentos e espaços.
cenario_pasta_acentuada() {
  local pasta="$TRABALHO/pasta_acentuada" inicio=$SECONDS
  local raiz="$pasta/Jogos do João/Brejaval Ação"
  mkdir -p "$raiz"
  subir_site_com_versao_nova "$pasta"
  cp "$JOGO_WINDOWS"/*.exe "$JOGO_WINDOWS"/*.dll "$raiz/"
  # Pastas de verdade com os sons por link: a atualização grava ali dentro.
  cp -rs "$(realpath "$JOGO_WINDOWS/sons")" "$raiz/sons"
  perfil_limpo
  preparar_cenario site_fora "$APPDATA_PERFIL"
  iniciar perfil "$pasta" "$raiz"
  roteiro_atualizacao "$pasta"

  # O executável em uso foi trocado pelo publicado; nada da instalação sobrou.
  cmp -s "$pasta/origem/brejaval.exe" "$raiz/brejaval.exe" || falhar "pasta acentuada: brejaval.exe não é o da versão 1.2.0"
  [ "$(cat "$raiz/sons/game/novo.ogg" 2>/dev/null)" = "som novo" ] || falhar "pasta acentuada: o som da versão 1.2.0 não foi instalado"
  [ ! -e "$raiz/temp_update.zip" ] && [ ! -e "$raiz/.atualizando" ] || falhar "pasta acentuada: sobrou o pacote ou a preparação"
  grep -qF '"versao": "1.2.0"' "$APPDATA_PERFIL/config.json" || falhar "pasta acentuada: config.json sem a versão 1.2.0"
  # A pontuação pendente foi reenviada ao abrir, e o envio ficou no registro.
  [ ! -e "$APPDATA_PERFIL/ranking_cache.json" ] || falhar "pasta acentuada: a pontuação pendente ficou na cache"
  grep -qF "POST ${URL_JOGO}ranking.php | status=200" "$raiz/ranking.log" 2>/dev/null ||
    falhar "pasta acentuada: ranking.log sem o envio ($(cat "$raiz/ranking.log" 2>&1))"
  curl -sf --cacert "$PKI/ca.pem" --resolve "www.localhost:$PORTA:127.0.0.1" "${URL_JOGO}ranking.json?v=1" |
    grep -qF '"Caçador"' || falhar "pasta acentuada: a pontuação pendente não chegou ao site"
  grep -qxF "Tentativa 1 de login para $EMAIL" <(tr -d '\r' < "$raiz/kdx_login.log" 2>/dev/null) ||
    falhar "pasta acentuada: kdx_login.log sem a tentativa de login ($(cat "$raiz/kdx_login.log" 2>&1))"
  [ ! -e "$raiz/brejaval.log" ] && [ ! -e "$raiz/erro_critico.log" ] || falhar "pasta acentuada: registro de falha gravado"
  kill "$PID_SITE" 2>/dev/null || true
  wait "$PID_SITE" 2>/dev/null || true
  PID_SITE=""
  echo "   pasta e perfil acentuados: atualização, reinício, ranking e clube: $((SECONDS - inicio)) s"
}

# O zip de lançamento descompactado numa pasta com acentos e espaços e aberto
# até o menu e "Sair", sem rede nenhuma (o endereço dele não é do loopback):
# num espaço de rede só dele, que nem o loopback tem.
cenario_lancamento() {
  local pasta="$TRABALHO/lancamento" inicio=$SECONDS
  local raiz="$pasta/Jogos do João/brejaval"
  if ! unshare -n true 2>/dev/null; then
    echo "Aviso: sem como isolar a rede (unshare -n pede root), o zip de lançamento não foi aberto." >&2
    return 0
  fi
  mkdir -p "$pasta/Jogos do João"
  unzip -q "$ZIP_LANCAMENTO" -d "$pasta/Jogos do João"
  [ -f "$raiz/brejaval.exe" ] && [ -f "$raiz/library/nvdaControllerClient64.dll" ] && [ -d "$raiz/sons/game" ] ||
    falhar "lançamento: o zip não tem brejaval\\brejaval.exe, a biblioteca de fala e os sons"
  # A biblioteca de fala fica no lugar e carrega; a fala sai no console.
  perfil_limpo
  printf '{\n    "nvda": false\n}' > "$APPDATA_PERFIL/config.json"
  ISOLAR=(unshare -n)
  iniciar perfil "$pasta" "$raiz"
  ISOLAR=()
  roteiro_curto "$pasta"
  grep -q '^Sucesso: DLL do NVDA carregada de ' "$pasta/saida.txt" || falhar "lançamento: a biblioteca de fala não carregou"
  grep -qF '"player_name": "Herói"' "$APPDATA_PERFIL/config.json" && grep -qF '"nvda": false' "$APPDATA_PERFIL/config.json" ||
    falhar "lançamento: config.json não foi gravado no perfil"
  [ ! -e "$raiz/brejaval.log" ] && [ ! -e "$raiz/erro_critico.log" ] || falhar "lançamento: registro de falha gravado"
  echo "   zip de lançamento numa pasta acentuada: $((SECONDS - inicio)) s"
}

# O zip de lançamento com leitores de tela substitutos.
. "$(dirname "${BASH_SOURCE[0]}")/leitores_wine.sh"

# BREJAVAL_FUMACA_SO=leitores roda só os cenários dos leitores de tela.
if [ "${BREJAVAL_FUMACA_SO:-}" != leitores ]; then
  rodar_cenario limpo roteiro_menu
  rodar_cenario config_quebrado roteiro_curto
  rodar_cenario site_fora roteiro_curto
  cenario_pasta_acentuada
  [ -z "$ZIP_LANCAMENTO" ] || cenario_lancamento
fi
cenarios_leitores
echo "Teste de fumaça sob o Wine passou."
