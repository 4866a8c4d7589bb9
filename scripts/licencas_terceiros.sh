#!/usr/bin/env bash
# Gera o LICENCAS-TERCEIROS.txt da pasta do jogo: o aviso de direitos autorais e
# a licença de cada biblioteca de terceiros que vai com o jogo, copiados do
# arquivo de copyright do próprio pacote do Debian de onde ela veio. As
# licenças delas pedem esses avisos junto de cada cópia (a da FreeType pede
# também um crédito na documentação, que vai no começo do arquivo).
#
# Uso:
#   scripts/licencas_terceiros.sh windows <pasta do jogo> <arquivo .dsc>...
#     As DLLs da pasta do jogo compilado para Windows; os .dsc são os dos
#     pacotes-fonte de que scripts/compilar_windows.sh compilou as bibliotecas
#     (o debian/copyright sai do .debian.tar.* ao lado de cada um). Falha
#     quando uma DLL da pasta não tem entrada na tabela abaixo.
#   scripts/licencas_terceiros.sh linux <pasta do jogo>
#     As bibliotecas que o brejaval e a library/*.dll pedem (readelf), pelo
#     pacote do Debian que as instalou (/usr/share/doc/<pacote>/copyright),
#     menos a base do sistema (libc, libstdc++, libgcc).
# Nos dois, a nlohmann/json, que vai embutida no executável.
set -euo pipefail

SAIDA_NOME=LICENCAS-TERCEIROS.txt
ANO_FREETYPE=2022  # o ano da versão 2.12 usada (o crédito da FTL pede o ano)

falhar() { echo "licencas_terceiros: $*" >&2; exit 1; }

[ $# -ge 2 ] || falhar "uso: $0 windows <pasta> <dsc>... | linux <pasta>"
MODO=$1
JOGO=$2
shift 2
[ -d "$JOGO" ] || falhar "pasta do jogo não existe: $JOGO"

TEMP=$(mktemp "$JOGO/.licencas.XXXXXX")
trap 'rm -f "$TEMP"' EXIT

cabecalho() {
  cat <<'TXT'
Brejaval: licenças das bibliotecas de terceiros
================================================

O brejaval e a biblioteca de fala (library/nvdaControllerClient64.dll) são
do próprio Brejaval. As bibliotecas abaixo, de outros autores, vão com o
jogo ou dentro dele. Cada seção diz o nome, os arquivos da pasta do jogo que
a trazem e, logo depois, o aviso de direitos autorais e a licença, copiados
do arquivo de copyright do pacote do Debian de onde ela veio (com a versão).

TXT
  printf 'Portions of this software are copyright © %s The FreeType Project\n' "$ANO_FREETYPE"
  printf '(www.freetype.org). All rights reserved.\n\n'
}

# secao <nome> <arquivos> <origem> <texto do copyright em stdin>
secao() {
  printf '\n\n======================================================================\n'
  printf '%s\n' "$1"
  printf 'Arquivos: %s\n' "$2"
  printf 'Origem: %s\n' "$3"
  printf '======================================================================\n\n'
  cat
}

# O copyright instalado de um pacote binário, com a versão.
secao_do_pacote() {
  local nome=$1 arquivos=$2 pacote=$3 versao
  versao=$(dpkg-query -W -f='${Version}' "$pacote" 2>/dev/null) || falhar "pacote não instalado: $pacote"
  [ -r "/usr/share/doc/$pacote/copyright" ] || falhar "sem /usr/share/doc/$pacote/copyright"
  secao "$nome" "$arquivos" "pacote $pacote $versao do Debian, /usr/share/doc/$pacote/copyright" \
    < "/usr/share/doc/$pacote/copyright"
}

secao_nlohmann() {
  secao_do_pacote "nlohmann/json" "embutida no executável do jogo" nlohmann-json3-dev
}

# ---------------------------------------------------------------- Windows

# DLL (padrão do nome) → nome da biblioteca e de onde vem o aviso:
# "fonte:<pacote-fonte>" (um dos .dsc dados) ou "pacote:<pacote binário>".
TABELA_WINDOWS=(
  "SDL2.dll|SDL2|fonte:libsdl2"
  "SDL2_mixer.dll|SDL2_mixer (com os decodificadores embutidos stb_vorbis e dr_mp3)|fonte:libsdl2-mixer"
  "SDL2_ttf.dll|SDL2_ttf|fonte:libsdl2-ttf"
  "libfreetype*.dll|FreeType|fonte:freetype"
  "libzip*.dll|libzip|fonte:libzip"
  "libsodium*.dll|libsodium|fonte:libsodium"
  "libcurl*.dll|curl (libcurl)|fonte:curl"
  "zlib1.dll|zlib|pacote:libz-mingw-w64"
  "libwinpthread-1.dll|MinGW-w64: winpthreads e o código de início dos programas (embutido no brejaval.exe)|pacote:mingw-w64-x86-64-dev"
  "libgcc_s_seh-1.dll|GCC: libgcc e libstdc++ (também embutidas no brejaval.exe)|pacote:gcc-mingw-w64-x86-64-posix-runtime"
  "libstdc++-6.dll|GCC: libgcc e libstdc++ (também embutidas no brejaval.exe)|pacote:gcc-mingw-w64-x86-64-posix-runtime"
)

# O debian/copyright de um pacote-fonte, a partir do .dsc dado.
copyright_da_fonte() {
  local dsc=$1 pasta debian
  pasta=$(dirname "$dsc")
  debian=$(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f && $3 ~ /\.debian\.tar\./ {print $3}' "$dsc" | head -n1)
  [ -n "$debian" ] && [ -r "$pasta/$debian" ] || falhar "sem o .debian.tar.* de $dsc"
  tar -xOf "$pasta/$debian" debian/copyright 2>/dev/null || falhar "sem debian/copyright em $pasta/$debian"
}

gerar_windows() {
  declare -A DSC_DE=()
  local dsc
  for dsc in "$@"; do
    [ -r "$dsc" ] || falhar "não achei o .dsc: $dsc"
    DSC_DE[$(basename "$dsc" | cut -d_ -f1)]=$dsc
  done
  # Cada biblioteca uma vez, com todas as DLLs dela.
  declare -A ARQUIVOS=() ORIGEM=()
  local ordem=() dll achou linha padrao nome origem
  shopt -s nullglob
  for dll in "$JOGO"/*.dll; do
    dll=$(basename "$dll")
    achou=""
    for linha in "${TABELA_WINDOWS[@]}"; do
      IFS='|' read -r padrao nome origem <<<"$linha"
      # shellcheck disable=SC2053  # o padrão é de propósito
      if [[ $dll == $padrao ]]; then
        [ -n "${ORIGEM[$nome]:-}" ] || ordem+=("$nome")
        ORIGEM[$nome]=$origem
        ARQUIVOS[$nome]="${ARQUIVOS[$nome]:+${ARQUIVOS[$nome]}, }$dll"
        achou=1
        break
      fi
    done
    [ -n "$achou" ] || falhar "a DLL $dll não tem entrada na tabela de licenças (scripts/licencas_terceiros.sh)"
  done
  # A libgcc e a libstdc++ vão sempre dentro do executável, e o código de início do MinGW-w64 também.
  for nome in "GCC: libgcc e libstdc++ (também embutidas no brejaval.exe)" \
      "MinGW-w64: winpthreads e o código de início dos programas (embutido no brejaval.exe)"; do
    if [ -z "${ORIGEM[$nome]:-}" ]; then
      ordem+=("$nome")
      ARQUIVOS[$nome]="embutida no brejaval.exe"
      case $nome in
        GCC*) ORIGEM[$nome]=pacote:gcc-mingw-w64-x86-64-posix-runtime ;;
        *) ORIGEM[$nome]=pacote:mingw-w64-x86-64-dev ;;
      esac
    fi
  done

  cabecalho
  for nome in "${ordem[@]}"; do
    origem=${ORIGEM[$nome]}
    case $origem in
      fonte:*)
        local fonte=${origem#fonte:}
        dsc=${DSC_DE[$fonte]:-}
        [ -n "$dsc" ] || falhar "falta o .dsc do pacote-fonte $fonte"
        copyright_da_fonte "$dsc" | secao "$nome" "${ARQUIVOS[$nome]}" \
          "pacote-fonte $(basename "$dsc" .dsc | tr _ ' ') do Debian, debian/copyright"
        ;;
      pacote:*) secao_do_pacote "$nome" "${ARQUIVOS[$nome]}" "${origem#pacote:}" ;;
    esac
  done
  secao_nlohmann
}

# ------------------------------------------------------------------ Linux

# A base do sistema, presente em toda máquina: não vai com o jogo.
BASE_DO_SISTEMA=" libc6 libstdc++6 libgcc-s1 "

gerar_linux() {
  local binarios=("$JOGO/brejaval")
  shopt -s nullglob
  binarios+=("$JOGO"/library/*.dll)
  # Cada biblioteca pedida (NEEDED) e onde o carregador a acha.
  local pedidas=() bin soname caminho
  for bin in "${binarios[@]}"; do
    [ -f "$bin" ] || falhar "não achei $bin"
    local lista_ldd
    lista_ldd=$(ldd "$bin")
    for soname in $(readelf -d "$bin" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $5); print $5}'); do
      case $soname in ld-linux*) continue ;; esac  # o carregador, da libc
      caminho=$(awk -v s="$soname" '$1 == s && $3 ~ /^\// {print $3}' <<<"$lista_ldd" | head -n1)
      [ -n "$caminho" ] || falhar "$bin pede $soname, que não foi achada"
      pedidas+=("$soname|$caminho")
    done
  done
  # Uma consulta só ao dpkg (cada uma lê a lista inteira de arquivos): o
  # caminho pode estar registrado com ou sem /usr, e pelo link ou pelo alvo.
  local candidatos=() par real
  for par in "${pedidas[@]}"; do
    caminho=${par#*|}
    real=$(readlink -f "$caminho")
    candidatos+=("$caminho" "$real" "/usr${caminho#/usr}" "/usr${real#/usr}" "${caminho#/usr}" "${real#/usr}")
  done
  declare -A DONO=()
  local linha pacote
  while IFS= read -r linha; do
    pacote=${linha%%: *}
    DONO[${linha#*: }]=${pacote%%,*}
  done < <(dpkg-query -S "${candidatos[@]}" 2>/dev/null || true)

  declare -A ARQUIVOS=()
  local ordem=() c
  for par in "${pedidas[@]}"; do
    soname=${par%%|*}
    caminho=${par#*|}
    real=$(readlink -f "$caminho")
    pacote=""
    for c in "$caminho" "$real" "/usr${caminho#/usr}" "/usr${real#/usr}" "${caminho#/usr}" "${real#/usr}"; do
      if [ -n "${DONO[$c]:-}" ]; then pacote=${DONO[$c]%%:*}; break; fi
    done
    [ -n "$pacote" ] || falhar "nenhum pacote instalou $caminho"
    case $BASE_DO_SISTEMA in *" $pacote "*) continue ;; esac
    [ -n "${ARQUIVOS[$pacote]:-}" ] || ordem+=("$pacote")
    case ", ${ARQUIVOS[$pacote]:-}, " in
      *", $soname, "*) ;;
      *) ARQUIVOS[$pacote]="${ARQUIVOS[$pacote]:+${ARQUIVOS[$pacote]}, }$soname" ;;
    esac
  done
  cabecalho
  for pacote in "${ordem[@]}"; do
    secao_do_pacote "$pacote" "${ARQUIVOS[$pacote]} (do sistema, usada pelo jogo)" "$pacote"
  done
  secao_nlohmann
}

case $MODO in
  windows) gerar_windows "$@" > "$TEMP" ;;
  linux) gerar_linux > "$TEMP" ;;
  *) falhar "modo desconhecido: $MODO" ;;
esac
# Troca de uma vez: uma falha no meio não deixa um arquivo pela metade.
mv "$TEMP" "$JOGO/$SAIDA_NOME"
chmod 644 "$JOGO/$SAIDA_NOME"
trap - EXIT
