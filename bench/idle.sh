#!/usr/bin/env bash
# Idle CPU of the game at rest in a real window (Xvfb): the main menu and an untouched 72-card
# board, in % of one core over SECONDS, in all and by thread. Give game binaries to compare builds
# in one run (e.g. one built before a change, copied aside); without any it builds and measures
# build/bench's. Run by hand; it needs Xvfb and xdotool.
#
#   bench/idle.sh [SECONDS] [GAME...]      (default 20 s per figure)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
skip() {
  echo "bench/idle.sh: skipped: $*"
  exit 0
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed (apt-get install xvfb)"
command -v xdotool >/dev/null 2>&1 || skip "xdotool is not installed"
games=("$@")
if [ ${#games[@]} -eq 0 ]; then
  build=$root/build/bench
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORIA_TESTS=OFF -DMEMORIA_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target memoria >/dev/null
  games=("$build/app/memoria")
fi
display=""
for n in $(seq 121 150); do
  [ -e "/tmp/.X$n-lock" ] && continue
  display=":$n"
  break
done
[ -n "$display" ] || skip "no free X display number"
work=$(mktemp -d)
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
pid=""
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
kill -0 "$xvfb" 2>/dev/null || skip "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=$display SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

threads_ns() {  # "comm ns" per thread
  for t in /proc/"$1"/task/*; do
    printf '%s %s\n' "$(tr ' ' _ <"$t/comm" 2>/dev/null)" "$(awk '{print $1}' "$t/schedstat" 2>/dev/null)"
  done
}
settle() {  # until the process uses under 5% of a core for half a second
  local before after
  for _ in $(seq 120); do
    before=$(threads_ns "$1" | awk '{s += $2} END {print s}')
    sleep 0.5
    after=$(threads_ns "$1" | awk '{s += $2} END {print s}')
    [ $(((after - before) / 1000000)) -lt 25 ] && return
  done
}
measure() {  # label
  local window=""
  for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || { echo "$1: no window"; return; }
  settle "$pid"
  sleep 4  # past the sound of the last move and the first slow looks
  threads_ns "$pid" >"$work/before"
  sleep "$seconds"
  threads_ns "$pid" >"$work/after"
  awk -v s="$seconds" -v label="$1" '
    NR == FNR { b[$1] += $2; next }
    { a[$1] += $2 }
    END {
      for (k in a) { d = (a[k] - b[k]) / 1e9 / s * 100; total += d; line = line sprintf(" %s %.3f", k, d) }
      printf "%-34s %7.3f   (%s )\n", label, total, line
    }' "$work/before" "$work/after"
}
level=$(python3 - "$(dirname "${games[0]}")/assets/Niveles/LevelList.json" <<'PY' 2>/dev/null || echo 0
import json, sys
levels = json.load(open(sys.argv[1]))["levelList"]
print(next((i + 1 for i, l in enumerate(levels) if l["filas"] * l["columnas"] == 72 and not l.get("tableroDef")), 0))
PY
)
echo "under Xvfb $display, $seconds s per figure, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %7s   %s\n' "game, screen" "CPU %" "(by thread)"
for game in "${games[@]}"; do
  data=$work/data-$RANDOM
  "$game" --data-dir "$data" --scene Splash --frames 300 >/dev/null 2>&1 || true
  "$game" --data-dir "$data" --seed 42 --scene Menu >"$work/menu.log" 2>&1 &
  pid=$!
  measure "$(basename "$(dirname "$(dirname "$game")")")/$(basename "$game") menu"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$level" -gt 0 ]; then
    "$game" --data-dir "$data" --seed 42 --scene Progresivo --param t_juego=normal --param "nivel=$level" >"$work/board.log" 2>&1 &
    pid=$!
    measure "$(basename "$(dirname "$(dirname "$game")")")/$(basename "$game") 72-card board"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=""
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
