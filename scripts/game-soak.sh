#!/usr/bin/env bash
# A bounded soak of the game itself: builds it as play.sh does (build/release), then plays
# scripted tours offscreen with the real SDL backend for MINUTES (default 20) and prints its
# resident memory each minute, then the first, middle and last minute and the growth after the
# first tour (scripts/game_soak.py says what a tour plays).
#   scripts/game-soak.sh [MINUTES]        GAME_SOAK_LOG=FILE keeps the game's log
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-20}
[[ $minutes =~ ^[0-9]+$ && $minutes -ge 1 ]] || { echo "usage: $0 [MINUTES]" >&2; exit 2; }
build=$root/build/release
"$root/scripts/setup.sh"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMORIA_TESTS=OFF &&
       cmake --build "$build" --target memoria; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "game-soak: the build failed; the whole log is $build/build.log" >&2
  exit 1
fi
export SDL_VIDEODRIVER=offscreen
# The tours end by themselves at the deadline; the timeout only bounds a game that hangs.
exec timeout --kill-after=30 "$((minutes * 60 + 300))" python3 "$root/scripts/game_soak.py" --game "$build/app/memoria" \
  --minutes "$minutes" ${GAME_SOAK_LOG:+--log "$GAME_SOAK_LOG"}
