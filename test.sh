#!/usr/bin/env bash
# Instala o que falta, compila e roda todos os testes: primeiro a compilação
# normal, depois de novo com AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
RAIZ=$(pwd)

./scripts/dependencias.sh

NUCLEOS=$(nproc 2>/dev/null || echo 2)
# O ccache reaproveita compilações de outra pasta do mesmo projeto.
export CCACHE_BASEDIR="$RAIZ" CCACHE_NOHASHDIR=true
PORTA_TESTE=18443

configurar() {
  local pasta=$1; shift
  local pki="$RAIZ/$pasta/pki"
  local extra=()
  if [ -x site/testes/gerar_pki.sh ]; then
    site/testes/gerar_pki.sh "$pki" >/dev/null
    extra+=(-DBREJAVAL_CA_BUNDLE="$pki/ca.pem" -DBREJAVAL_UPDATE_PUBKEY="$(tr -d ' \n' < "$pki/atualizacao.pub")")
  fi
  # A compilação de testes fala com o site do próprio projeto, no loopback.
  cmake -S . -B "$pasta" -DBREJAVAL_WERROR=ON \
    -DBREJAVAL_SITE_BASE_URL="https://www.localhost:$PORTA_TESTE/" \
    -DBREJAVAL_GAME_BASE_URL="https://www.localhost:$PORTA_TESTE/brejaval/" \
    "${extra[@]}" "$@" >/dev/null
  cmake --build "$pasta" -j"$NUCLEOS"
}

rodar() {
  local pasta=$1; shift
  # Os testes de integração usam uma porta fixa: um de cada vez.
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --test-dir "$pasta" --output-on-failure -j1 "$@"
}

echo "== Compilação de testes =="
configurar build-testes -DCMAKE_BUILD_TYPE=RelWithDebInfo
rodar build-testes

# ---------------------------------------------------------------------------
# Partidas de verdade: o executável do jogo numa janela X (um Xvfb só para a
# rodada), teclas pelo xdotool, o site do projeto no loopback (porta
# $PORTA_TESTE) e a fala lida do console. Só na compilação de testes.
# ---------------------------------------------------------------------------
echo "== Partidas de verdade sob o Xvfb =="
build-testes/tests/jogavel/brejaval_jogavel

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
# Os sons já gerados servem às duas compilações.
mkdir -p build-asan/jogo
[ -L build-asan/jogo/sons ] || rm -rf build-asan/jogo/sons
ln -sfn "$RAIZ/build-testes/jogo/sons" build-asan/jogo/sons
configurar build-asan -DCMAKE_BUILD_TYPE=Debug -DBREJAVAL_SANITIZE=ON -DBREJAVAL_BUILD_BENCH=OFF -DBREJAVAL_GERAR_DADOS=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 rodar build-asan

echo "== ThreadSanitizer: envio de pontuações, reenvio da cache, threads de segundo plano, bibliotecas de fala e filas do site =="
configurar build-tsan -DCMAKE_BUILD_TYPE=Debug -DBREJAVAL_TSAN=ON -DBREJAVAL_BUILD_BENCH=OFF -DBREJAVAL_GERAR_DADOS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 rodar build-tsan -R '^(EnvioRanking|ReenvioCache|ListaRanking|SegundoPlano|SiteIntegracao|FalaTeste|FalaNvdaBiblioteca|DespachoFala|FilaTrabalho|Atendentes|TarefaPeriodica)[.]'

# ---------------------------------------------------------------------------
# Windows: compilação cruzada com o MinGW-w64 e teste de fumaça sob o Wine.
# As bibliotecas para Windows ficam num cache fora da árvore (a primeira vez
# leva uns 10 minutos); o teste compara o executável do Windows com o do
# Linux, atualiza o jogo pelo site do projeto numa pasta e num perfil com
# acentos e abre o zip de lançamento, feito pelo script de sempre com a chave
# de teste e um endereço que não é do loopback. O zip aproveita os sons de
# build-testes e as compilações de build-windows (o mesmo tipo de compilação:
# só o arquivo dos endereços muda); o gerador dos sons é compilado à parte,
# como a compilação cruzada o compila quando gera os sons.
# ---------------------------------------------------------------------------
echo "== Windows: compilação cruzada, zip de lançamento e teste de fumaça sob o Wine =="
CHAVE_TESTE=$(tr -d ' \n' < build-testes/pki/atualizacao.pub)
mkdir -p build-windows/jogo
[ -L build-windows/jogo/sons ] || rm -rf build-windows/jogo/sons
ln -sfn "$RAIZ/build-testes/jogo/sons" build-windows/jogo/sons
scripts/compilar_windows.sh build-windows -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREJAVAL_WERROR=ON \
  -DBREJAVAL_SITE_BASE_URL="https://www.localhost:$PORTA_TESTE/" \
  -DBREJAVAL_GAME_BASE_URL="https://www.localhost:$PORTA_TESTE/brejaval/" \
  -DBREJAVAL_CA_BUNDLE="$RAIZ/build-testes/pki/ca.pem" -DBREJAVAL_UPDATE_PUBKEY="$CHAVE_TESTE"
scripts/pacote_windows.sh --sons build-testes/jogo/sons -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREJAVAL_WERROR=ON \
  -DBREJAVAL_SITE_BASE_URL="https://www.exemplo.invalid/" -DBREJAVAL_GAME_BASE_URL="https://www.exemplo.invalid/brejaval/" \
  -DBREJAVAL_UPDATE_PUBKEY="$CHAVE_TESTE"
cmake --build build-windows-lancamento --target sequenciador
# Cada DLL do zip de lançamento com a sua licença no LICENCAS-TERCEIROS.txt.
tests/windows/licencas_zip.sh build-windows-lancamento/brejaval-windows.zip
tests/windows/fumaca_wine.sh build-testes/jogo build-windows/jogo build-windows-lancamento/brejaval-windows.zip

# ---------------------------------------------------------------------------
# Testes de falhas (tests/falhas): rodam com os outros no ctest das compilações
# acima. Os de disco cheio e de pasta só de leitura montam um tmpfs num espaço
# de montagens só deles (nada vaza para fora do processo) e precisam de root;
# sem root eles são pulados, e o aviso fica aqui.
# ---------------------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "Aviso: sem root, os testes de falhas com tmpfs (FalhasDiscoCheio, FalhasPastaUsuario) foram pulados." >&2
  # O site contra muitos endereços IPv6 de um /64 precisa de um espaço de rede próprio.
  echo "Aviso: sem root, o teste do site com IPv6 num espaço de rede próprio (AtaqueConexoesTeste.Ipv6...) foi pulado." >&2
fi

# ---------------------------------------------------------------------------
# Fuzzing: os alvos da libFuzzer (clang-14, ASan+UBSan) numa pasta própria,
# build-fuzz. Cada um repete os casos de regressão e o corpus da árvore e
# explora por 15 s; tests/fuzz/rodar.sh roda por mais tempo à mão.
# ---------------------------------------------------------------------------
echo "== Fuzzing: libFuzzer com ASan+UBSan =="
tests/fuzz/rodar.sh 15

echo "Todos os testes passaram."
