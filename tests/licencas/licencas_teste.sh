#!/usr/bin/env bash
# As licenças de terceiros: a pasta do jogo do Linux traz uma seção para cada
# biblioteca que o jogo pede (fora a base do sistema); no Windows, cada DLL da
# pasta ganha a seção com o copyright do seu próprio pacote-fonte, uma DLL
# sem entrada na tabela faz a geração falhar, e a conferência do zip
# (tests/windows/licencas_zip.sh, a mesma do zip de lançamento) recusa um zip
# com uma DLL sem seção.
#
# Uso: tests/licencas/licencas_teste.sh <raiz do código> <pasta do jogo compilado>
set -euo pipefail
RAIZ=$1
JOGO=$2
GERAR="$RAIZ/scripts/licencas_terceiros.sh"
CONFERIR_ZIP="$RAIZ/tests/windows/licencas_zip.sh"
TEMP=$(mktemp -d)
trap 'rm -rf "$TEMP"' EXIT
falhas=0
falha() { echo "FALHA: $*" >&2; falhas=1; }

# ---- Linux: a pasta do jogo compilado
ARQ="$JOGO/LICENCAS-TERCEIROS.txt"
if [ ! -s "$ARQ" ]; then
  falha "sem $ARQ"
else
  secoes=$(grep '^Arquivos: ' "$ARQ" | sed 's/^Arquivos: //; s/ (do sistema, usada pelo jogo)//; s/, /\n/g')
  for bin in "$JOGO/brejaval" "$JOGO"/library/*.dll; do
    for so in $(readelf -d "$bin" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $5); print $5}'); do
      case $so in libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux* | libpthread.so.* | libdl.so.*) continue ;; esac
      grep -qxF "$so" <<<"$secoes" || falha "$(basename "$bin") pede $so, sem seção no $ARQ"
    done
  done
  grep -q '^nlohmann/json$' "$ARQ" || falha "falta a nlohmann/json, embutida no executável"
  grep -q 'The FreeType Project' "$ARQ" || falha "falta o crédito da FreeType"
fi

# ---- Windows: fontes de mentira com o copyright de cada um
FONTES="$TEMP/fontes"
mkdir -p "$FONTES"
DSCS=()
for p in libsdl2 libsdl2-mixer libsdl2-ttf freetype libzip libsodium curl; do
  mkdir -p "$TEMP/deb/$p/debian"
  printf 'Copyright: autores de %s\nLicense: licença de %s\n' "$p" "$p" > "$TEMP/deb/$p/debian/copyright"
  tar -cJf "$FONTES/${p}_1.0-1.debian.tar.xz" -C "$TEMP/deb/$p" debian
  printf 'Format: 3.0 (quilt)\nSource: %s\nFiles:\n 0123 10 %s_1.0.orig.tar.xz\n 4567 20 %s_1.0-1.debian.tar.xz\n' \
    "$p" "$p" "$p" > "$FONTES/${p}_1.0-1.dsc"
  DSCS+=("$FONTES/${p}_1.0-1.dsc")
done
PASTA="$TEMP/pacote/brejaval"
mkdir -p "$PASTA/library"
for d in SDL2.dll SDL2_mixer.dll SDL2_ttf.dll libfreetype-6.dll libzip.dll libsodium-26.dll libcurl-4.dll \
    zlib1.dll libwinpthread-1.dll; do : > "$PASTA/$d"; done
: > "$PASTA/library/nvdaControllerClient64.dll"
if ! bash "$GERAR" windows "$PASTA" "${DSCS[@]}" 2> "$TEMP/erro"; then
  falha "a geração do Windows falhou: $(cat "$TEMP/erro")"
else
  # Cada seção com o texto do seu pacote-fonte.
  for par in SDL2.dll:libsdl2 SDL2_mixer.dll:libsdl2-mixer libfreetype-6.dll:freetype libcurl-4.dll:curl; do
    dll=${par%%:*}
    fonte=${par#*:}
    texto=$(awk -v d="Arquivos: $dll" '$0 == d {f = 1; next} f && /^Arquivos: / {exit} f' "$PASTA/LICENCAS-TERCEIROS.txt")
    grep -q "^License: licença de $fonte\$" <<<"$texto" || falha "a seção de $dll não traz o copyright de $fonte"
  done
  (cd "$TEMP/pacote" && zip -q -r "$TEMP/bom.zip" brejaval)
  bash "$CONFERIR_ZIP" "$TEMP/bom.zip" > /dev/null || falha "o zip com todas as seções foi recusado"
  # Uma DLL nova, fora da tabela: a geração para, e o zip com ela é recusado.
  : > "$PASTA/libnova-1.dll"
  bash "$GERAR" windows "$PASTA" "${DSCS[@]}" 2> /dev/null && falha "a geração aceitou uma DLL sem entrada"
  (cd "$TEMP/pacote" && zip -q -r "$TEMP/ruim.zip" brejaval)
  bash "$CONFERIR_ZIP" "$TEMP/ruim.zip" 2> /dev/null && falha "o zip com uma DLL sem seção foi aceito"
fi
[ $falhas = 0 ] && echo "licenças de terceiros: ok"
exit $falhas
