#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libcli11-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-dejavu-core
  libssl-dev
  clang libclang-rt-14-dev clang-format
  libboost-dev libboost-system-dev libsqlitecpp-dev libsqlite3-dev libpqxx-dev libcurl4-openssl-dev
  postgresql-15
  nodejs
)
# npm installs the emoji package the card pictures are drawn from; some Node builds carry it.
command -v npm >/dev/null 2>&1 || packages+=(npm)
[ "${MEMORIA_EXTRA_PACKAGES:-}" ] && packages+=(${MEMORIA_EXTRA_PACKAGES})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q || true
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
