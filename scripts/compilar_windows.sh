#!/usr/bin/env bash
# Compila o jogo para Windows (64 bits) com o MinGW-w64 do Debian.
#
# Primeiro as bibliotecas (SDL2, SDL2_mixer, FreeType, SDL2_ttf, libzip,
# libsodium, libcurl com Schannel), a partir dos pacotes-fonte do próprio
# Debian (apt-get source); o zlib vem pronto do libz-mingw-w64-dev. Elas ficam
# num cache fora da árvore, com a chave tirada das versões dos fontes e da
# receita: numa segunda rodada só o jogo é recompilado.
#
# Uso: scripts/compilar_windows.sh [pasta de compilação] [opções extras do CMake]
#   pasta padrão: build-windows; o jogo fica em <pasta>/jogo.
# Variáveis: BREJAVAL_CACHE_WINDOWS (cache das bibliotecas),
#   BREJAVAL_NUCLEOS (padrão: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$(pwd)

PASTA=${1:-build-windows}
[ $# -gt 0 ] && shift

"$RAIZ/scripts/dependencias_windows.sh"

TRIPLA=x86_64-w64-mingw32
TOOLCHAIN="$RAIZ/cmake/mingw-w64-x86_64.cmake"
NUCLEOS=${BREJAVAL_NUCLEOS:-$(nproc 2>/dev/null || echo 2)}
CACHE=${BREJAVAL_CACHE_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/brejaval/windows}
FONTES_SRC=(libsdl2 libsdl2-mixer freetype libsdl2-ttf libzip libsodium curl)
LANCADOR=()
if command -v ccache >/dev/null; then LANCADOR=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# ---- Receita das bibliotecas (o texto destas funções entra na chave do cache) ----

cmake_windows() {
  local fonte=$1; shift
  cmake -S "$fonte" -B "$fonte/_build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DBREJAVAL_WINDOWS_PREFIX="$PREFIXO" -DCMAKE_INSTALL_PREFIX="$PREFIXO" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON "${LANCADOR[@]}" "$@" >/dev/null
  cmake --build "$fonte/_build" -j"$NUCLEOS" >/dev/null
  cmake --install "$fonte/_build" >/dev/null
}

construir_sdl2() {
  cmake_windows "$1" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

construir_sdl2_mixer() {
  # Só os decodificadores embutidos: WAV, OGG (stb_vorbis) e MP3 (dr_mp3).
  cmake_windows "$1" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON
}

construir_freetype() {
  cmake_windows "$1" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

construir_sdl2_ttf() {
  cmake_windows "$1" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

construir_libzip() {
  # Só zlib e a criptografia do próprio Windows (bcrypt).
  cmake_windows "$1" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

construir_libsodium() {
  # O fonte do Debian não traz o configure; sem a variável o autogen tenta
  # baixar o config.guess. O lt_cv_... impede o libtool de chamar o winepath
  # (que criaria um prefixo do Wine no $HOME durante a ligação).
  (cd "$1" && DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh -s >/dev/null 2>&1 &&
    ./configure -q --host=$TRIPLA --prefix="$PREFIXO" --disable-static --enable-shared \
      CC="${CCACHE_CC}$TRIPLA-gcc-posix" lt_cv_to_host_file_cmd=func_convert_file_noop >/dev/null &&
    make -s -j"$NUCLEOS" >/dev/null 2>&1 && make -s install >/dev/null)
}

construir_curl() {
  # Pelo CMake: os remendos 90_gnutls e 99_nss do Debian (que renomeiam a
  # biblioteca) só mexem nos Makefile.am e aqui não pesam.
  # Schannel: o repositório de certificados do Windows, sem arquivo de CA.
  cmake_windows "$1" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
    -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON \
    -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

zlib_pc() {
  # O zlib pronto do Debian não traz .pc; as bibliotecas que o pedem acham este.
  mkdir -p "$PREFIXO/lib/pkgconfig"
  cat > "$PREFIXO/lib/pkgconfig/zlib.pc" <<PC
prefix=/usr/$TRIPLA
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib do libz-mingw-w64-dev
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
  cp "/usr/$TRIPLA/lib/zlib1.dll" "$PREFIXO/bin/"
}

construir_bibliotecas() {
  mkdir -p "$PREFIXO/bin"
  zlib_pc
  local p pasta
  for p in "${FONTES_SRC[@]}"; do
    echo "   $p ($(date +%T))"
    pasta="$OBRA/$p"
    case $p in
      libsdl2) construir_sdl2 "$pasta" ;;
      libsdl2-mixer) construir_sdl2_mixer "$pasta" ;;
      freetype) construir_freetype "$pasta" ;;
      libsdl2-ttf) construir_sdl2_ttf "$pasta" ;;
      libzip) construir_libzip "$pasta" ;;
      libsodium) construir_libsodium "$pasta" ;;
      curl) construir_curl "$pasta" ;;
    esac
  done
}

# ---- Chave do cache: versões dos fontes, compilador, receita ----

mkdir -p "$CACHE/fontes"
DSCS=()
for p in "${FONTES_SRC[@]}"; do
  dsc=$(apt-get source --print-uris -qq --only-source "$p" | awk '$2 ~ /\.dsc$/ {print $2}')
  [ -n "$dsc" ] || { echo "apt-get source não achou $p (falta a entrada deb-src?)" >&2; exit 1; }
  DSCS+=("$dsc")
done
CCACHE_CC=""
if command -v ccache >/dev/null; then CCACHE_CC="ccache "; fi
CHAVE=$( { printf '%s\n' "${DSCS[@]}"; $TRIPLA-gcc-posix -dumpfullversion; cat "$TOOLCHAIN";
  declare -f cmake_windows construir_sdl2 construir_sdl2_mixer construir_freetype construir_sdl2_ttf \
    construir_libzip construir_libsodium construir_curl zlib_pc construir_bibliotecas; } | sha256sum | cut -c1-16)
PREFIXO="$CACHE/$CHAVE/prefixo"

if [ -f "$CACHE/$CHAVE/pronto" ]; then
  echo "== Bibliotecas para Windows já compiladas ($CACHE/$CHAVE) =="
else
  echo "== Compilando as bibliotecas para Windows em $CACHE/$CHAVE =="
  inicio=$(date +%s)
  rm -rf "$CACHE/$CHAVE"
  OBRA="$CACHE/$CHAVE/obra"
  mkdir -p "$OBRA"
  (cd "$CACHE/fontes" && for p in "${FONTES_SRC[@]}"; do
     apt-get source -qq --only-source --download-only "$p" >/dev/null; done)
  for i in "${!FONTES_SRC[@]}"; do
    dpkg-source -q -x "$CACHE/fontes/${DSCS[$i]}" "$OBRA/${FONTES_SRC[$i]}" >/dev/null 2>&1
  done
  construir_bibliotecas
  rm -rf "$OBRA"
  echo "$(printf '%s\n' "${DSCS[@]}")" > "$CACHE/$CHAVE/versoes.txt"
  touch "$CACHE/$CHAVE/pronto"
  echo "   bibliotecas prontas em $(( $(date +%s) - inicio )) s"
fi

# ---- O jogo ----

# O nlohmann-json do Debian só tem cabeçalhos: uma cópia ao lado das
# bibliotecas para Windows (o CMake cruzado só procura pacotes lá).
mkdir -p "$PREFIXO/include" "$PREFIXO/share/cmake"
cp -ru /usr/include/nlohmann "$PREFIXO/include/"
cp -ru /usr/share/cmake/nlohmann_json "$PREFIXO/share/cmake/"

echo "== Compilando o jogo para Windows em $PASTA =="
export CCACHE_BASEDIR="$RAIZ" CCACHE_NOHASHDIR=true
cmake -S . -B "$PASTA" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DBREJAVAL_WINDOWS_PREFIX="$PREFIXO" \
  -DBREJAVAL_BUILD_TESTS=OFF -DBREJAVAL_BUILD_BENCH=OFF -DBREJAVAL_GERAR_DADOS=OFF "$@" >/dev/null
cmake --build "$PASTA" -j"$NUCLEOS"

# O executável procura as DLLs na própria pasta: copia para lá as que ele e
# a biblioteca de fala pedem, de dependência em dependência, menos as do sistema.
PASTAS_DLL=("$PREFIXO/bin" "/usr/$TRIPLA/lib" /usr/lib/gcc/$TRIPLA/*-posix)
JOGO="$PASTA/jogo"
fila=("$JOGO"/*.exe "$JOGO"/library/*.dll)
while [ ${#fila[@]} -gt 0 ]; do
  arquivo=${fila[0]}
  fila=("${fila[@]:1}")
  for dll in $($TRIPLA-objdump -p "$arquivo" | awk '/DLL Name:/ {print $3}'); do
    [ -f "$JOGO/$dll" ] && continue
    for d in "${PASTAS_DLL[@]}"; do
      if [ -f "$d/$dll" ]; then
        cp "$d/$dll" "$JOGO/"
        fila+=("$JOGO/$dll")
        break
      fi
    done
  done
done
# As licenças das bibliotecas que foram para a pasta, tiradas dos mesmos
# pacotes-fonte de que elas foram compiladas; uma DLL sem entrada para aqui.
"$RAIZ/scripts/licencas_terceiros.sh" windows "$JOGO" "${DSCS[@]/#/$CACHE/fontes/}"
echo "== Jogo para Windows pronto em $JOGO =="

