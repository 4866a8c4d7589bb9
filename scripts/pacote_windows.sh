#!/usr/bin/env bash
# Gera o zip de lançamento do jogo para Windows: a pasta do jogo inteira
# (brejaval.exe, as DLLs, sons\, library\ e manual.html), pronta para descompactar e jogar.
#
# Uso: scripts/pacote_windows.sh -DBREJAVAL_UPDATE_PUBKEY=<chave> [-DBREJAVAL_SITE_BASE_URL=...] [...]
# A chave provisória, um arquivo de CA de teste ou endereços locais são
# recusados (BREJAVAL_LANCAMENTO no CMake). Saída: build-windows-lancamento/brejaval-windows.zip
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$(pwd)
PASTA=build-windows-lancamento
TRIPLA=x86_64-w64-mingw32

# Um lançamento nunca herda opções de uma configuração anterior.
rm -f "$PASTA/CMakeCache.txt"
scripts/compilar_windows.sh "$PASTA" -DCMAKE_BUILD_TYPE=Release -DBREJAVAL_LANCAMENTO=ON \
  -DBREJAVAL_GERAR_DADOS=ON -DBREJAVAL_CA_BUNDLE= "$@"

MONTAGEM="$PASTA/pacote/brejaval"
rm -rf "$PASTA/pacote"
mkdir -p "$MONTAGEM/library"
cp "$PASTA/jogo/brejaval.exe" "$PASTA"/jogo/*.dll "$PASTA/jogo/manual.html" "$MONTAGEM/"
cp "$PASTA/jogo/library/nvdaControllerClient64.dll" "$PASTA/jogo/library/LEIA-ME.txt" "$MONTAGEM/library/"
cp -rL "$PASTA/jogo/sons" "$MONTAGEM/sons"
# Sem a informação de depuração: só o que o jogador precisa.
$TRIPLA-strip --strip-unneeded "$MONTAGEM"/*.exe "$MONTAGEM"/*.dll "$MONTAGEM"/library/*.dll

ZIP="$RAIZ/$PASTA/brejaval-windows.zip"
rm -f "$ZIP"
(cd "$PASTA/pacote" && zip -q -r -9 -X "$ZIP" brejaval)
echo "== $ZIP: $(du -h "$ZIP" | cut -f1) =="
unzip -l "$ZIP" | awk 'NR > 3 && $4 != "" && $4 !~ /^sons\// {print}' | grep -v "/sons/.\+/" || true
