#!/usr/bin/env bash
# Gera o zip de lançamento do jogo para Windows: a pasta do jogo inteira
# (brejaval.exe, as DLLs, sons\, library\, manual.html e LICENCAS-TERCEIROS.txt),
# pronta para descompactar e jogar.
#
# Uso: scripts/pacote_windows.sh [--sons PASTA] -DBREJAVAL_UPDATE_PUBKEY=<chave> [-DBREJAVAL_SITE_BASE_URL=...] [...]
# A chave provisória, um arquivo de CA de teste ou endereços locais são
# recusados (BREJAVAL_LANCAMENTO no CMake). Os sons são gerados na compilação
# (o gerador roda na máquina que compila); --sons aproveita os de outra
# compilação desta mesma árvore (a pasta com game/ e passos/).
# Saída: build-windows-lancamento/brejaval-windows.zip
set -euo pipefail
SONS=""
if [ "${1:-}" = --sons ]; then
  [ $# -ge 2 ] && [ -d "$2/game" ] && [ -d "$2/passos" ] || { echo "--sons pede uma pasta com game/ e passos/" >&2; exit 1; }
  SONS=$(realpath "$2")
  shift 2
fi
cd "$(dirname "$0")/.."
RAIZ=$(pwd)
PASTA=build-windows-lancamento
TRIPLA=x86_64-w64-mingw32

# Sons por link ou gerados aqui. Um link de uma rodada anterior nunca recebe
# sons gerados (eles iriam parar na outra compilação); trocar de um jeito
# para o outro invalida o carimbo da geração.
mkdir -p "$PASTA/jogo"
DADOS=(-DBREJAVAL_GERAR_DADOS=ON)
if [ -n "$SONS" ] || [ -L "$PASTA/jogo/sons" ]; then
  rm -rf "$PASTA/jogo/sons" "$PASTA/dados/dados_jogo.carimbo"
fi
if [ -n "$SONS" ]; then
  ln -s "$SONS" "$PASTA/jogo/sons"
  DADOS=(-DBREJAVAL_GERAR_DADOS=OFF)
fi

# Um lançamento nunca herda opções de uma configuração anterior.
rm -f "$PASTA/CMakeCache.txt"
scripts/compilar_windows.sh "$PASTA" -DCMAKE_BUILD_TYPE=Release -DBREJAVAL_LANCAMENTO=ON \
  "${DADOS[@]}" -DBREJAVAL_CA_BUNDLE= "$@"

MONTAGEM="$PASTA/pacote/brejaval"
rm -rf "$PASTA/pacote"
mkdir -p "$MONTAGEM/library"
cp "$PASTA/jogo/brejaval.exe" "$PASTA"/jogo/*.dll "$PASTA/jogo/manual.html" "$PASTA/jogo/LICENCAS-TERCEIROS.txt" \
  "$MONTAGEM/"
cp "$PASTA/jogo/library/nvdaControllerClient64.dll" "$PASTA/jogo/library/LEIA-ME.txt" "$MONTAGEM/library/"
cp -rL "$PASTA/jogo/sons" "$MONTAGEM/sons"
# Sem a informação de depuração: só o que o jogador precisa.
$TRIPLA-strip --strip-unneeded "$MONTAGEM"/*.exe "$MONTAGEM"/*.dll "$MONTAGEM"/library/*.dll

ZIP="$RAIZ/$PASTA/brejaval-windows.zip"
rm -f "$ZIP"
(cd "$PASTA/pacote" && zip -q -r -9 -X "$ZIP" brejaval)
echo "== $ZIP: $(du -h "$ZIP" | cut -f1) =="
unzip -l "$ZIP" | awk 'NR > 3 && $4 != "" && $4 !~ /^sons\// {print}' | grep -v "/sons/.\+/" || true
