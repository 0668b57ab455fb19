#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing need.
# Does nothing when everything is already there, so a warm machine skips apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5serialport5-dev
  libqwt-qt5-dev
  libarmadillo-dev libboost-dev libfftw3-dev libssl-dev libsqlite3-dev
  libbenchmark-dev
  fonts-dejavu-core xvfb
  libxml2-utils python3 python3-numpy python3-scipy python3-crcmod openssl sqlite3 socat
  tftp-hpa atftp
  srecord
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
