#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libcli11-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-dejavu-core librsvg2-dev
  libssl-dev
  clang libclang-rt-14-dev clang-format
  libboost-dev libboost-system-dev libsqlitecpp-dev libsqlite3-dev libpqxx-dev libcurl4-openssl-dev libspeechd-dev
  # The real speech test speaks through them to a file; the output module is what gives
  # speech-dispatcher espeak-ng's voice (without it only a dummy answers, and the game has none).
  speech-dispatcher espeak-ng speech-dispatcher-espeak-ng
  libjemalloc-dev
  postgresql-15 curl
  nodejs
  python3  # scripts/game_soak.py plays the game soak
)
# npm installs the emoji package the card pictures are drawn from; some Node builds carry it.
command -v npm >/dev/null 2>&1 || packages+=(npm)
[ "${MEMORIA_EXTRA_PACKAGES:-}" ] && packages+=(${MEMORIA_EXTRA_PACKAGES})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# One short line per step; the package manager's own lines go to a log shown only on failure.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "setup: updating the package lists"
$sudo apt-get update -qq >"$log" 2>&1 || echo "setup: the package lists could not be updated; installing from the ones at hand"
echo "setup: installing ${missing[*]}"
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "setup: installing failed (above: the package manager's last lines)" >&2
  exit 1
fi
echo "setup: done"
