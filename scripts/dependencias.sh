#!/usr/bin/env bash
# Instala com apt-get os pacotes do Debian que faltam para compilar, testar e jogar.
set -euo pipefail

PACOTES=(
  build-essential g++ cmake pkg-config ccache git
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libfontconfig-dev fonts-liberation2
  nlohmann-json3-dev libcurl4-openssl-dev libzip-dev libsodium-dev libicu-dev
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  libmicrohttpd-dev libcpp-httplib-dev libssl-dev libsqlite3-dev sqlite3 openssl ca-certificates
  sox libsox-fmt-all
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool xauth
  libx11-dev
  # Site: a nota de segurança da unidade do systemd (systemd-analyze) e os
  # testes de ataque de muitos endereços num espaço de rede próprio (ip, unshare).
  systemd iproute2 util-linux
  # Fuzzing (tests/fuzz): o clang, a libFuzzer com os sanitizadores, o
  # llvm-symbolizer das pilhas e o zlib com que o alvo da extração monta pacotes.
  clang-14 libclang-rt-14-dev llvm-14 zlib1g-dev
)

faltando=()
for p in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    faltando+=("$p")
  fi
done

if [ ${#faltando[@]} -gt 0 ]; then
  echo "Instalando pacotes que faltam: ${faltando[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${faltando[@]}"
fi
