#!/usr/bin/env bash
# Instala o que a compilação para Windows e o teste sob Wine pedem (Debian 12)
# e acrescenta uma entrada deb-src, para o apt-get source baixar os fontes.
set -euo pipefail

PACOTES=(
  cmake pkg-config ccache dpkg-dev autoconf automake libtool make patch
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-tools
  wine wine64 xvfb xauth zip unzip ca-certificates
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

faltando=()
for p in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    faltando+=("$p")
  fi
done

atualizar=0
# Uma cópia das entradas deb do Debian, agora como deb-src.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee /etc/apt/sources.list.d/brejaval-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | $SUDO tee /etc/apt/sources.list.d/brejaval-deb-src.list >/dev/null
  else
    echo "Nenhuma fonte do apt encontrada para criar a entrada deb-src." >&2
    exit 1
  fi
  atualizar=1
fi

if [ ${#faltando[@]} -gt 0 ] || [ $atualizar -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#faltando[@]} -gt 0 ]; then
  echo "Instalando pacotes que faltam: ${faltando[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${faltando[@]}"
fi
