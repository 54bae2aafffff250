#!/usr/bin/env bash
# Memoria beside GCompris's memory game, in real windows under one X server without a graphics
# card (Xvfb: OpenGL there is Mesa's software rasteriser): start to a settled board, resident
# memory (once settled, and again after the untouched stretch), threads, idle CPU on an untouched
# board and CPU while a player clicks cards.
#
#   bench/gcompris.sh [SECONDS]      (default 10 s per measurement)
#
# It installs gcompris-qt and xdotool from the distribution when they are missing (with sudo when
# not root) and skips, saying why, when it cannot. Nothing here is a test: run it by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
skip() {
  echo "bench/gcompris.sh: skipped: $*"
  exit 0
}

export PATH=$PATH:/usr/games  # where Debian puts gcompris-qt
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
need=()
command -v gcompris-qt >/dev/null 2>&1 || need+=(gcompris-qt)
command -v xdotool >/dev/null 2>&1 || need+=(xdotool)
command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]} (the package manager's lines go to /tmp/gcompris-bench-install.log)"
  if ! { $sudo apt-get install -y -q --no-install-recommends "${need[@]}" ||
         { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${need[@]}"; }; } \
       >/tmp/gcompris-bench-install.log 2>&1; then
    skip "could not install ${need[*]} (see /tmp/gcompris-bench-install.log)"
  fi
fi
command -v gcompris-qt >/dev/null 2>&1 || skip "gcompris-qt is not installed"

# The game, in Release, as the other benchmarks build it.
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORIA_TESTS=OFF -DMEMORIA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target memoria >/dev/null
game=$build/app/memoria
level=$(python3 - "$build/app/assets/Niveles/LevelList.json" <<'EOF'
import json, sys
levels = json.load(open(sys.argv[1]))["levelList"]
print(next((i + 1 for i, l in enumerate(levels) if l["filas"] * l["columnas"] == 72 and not l.get("tableroDef")), 0))
EOF
)
[ "$level" -gt 0 ] || skip "the ladder has no 72-card level"

# A display of our own.
display=""
for n in $(seq 90 120); do
  [ -e "/tmp/.X$n-lock" ] && continue
  display=":$n"
  break
done
[ -n "$display" ] || skip "no free X display number"
work=$(mktemp -d)
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
kill -0 "$xvfb" 2>/dev/null || skip "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=$display

hz=$(getconf CLK_TCK)
cpu_ticks() {  # user + system ticks of the process and all its threads
  awk '{print $14 + $15}' "/proc/$1/stat"
}
now_ms() { date +%s%3N; }
# Milliseconds from the start until the process has used under 5% of a core for 500 ms.
settle() {
  local pid=$1 start=$2 before after
  while kill -0 "$pid" 2>/dev/null; do
    before=$(cpu_ticks "$pid")
    sleep 0.5
    after=$(cpu_ticks "$pid")
    if [ $(((after - before) * 1000 / hz)) -lt 25 ]; then
      echo $(($(now_ms) - start - 500))
      return
    fi
    [ $(($(now_ms) - start)) -gt 60000 ] && break
  done
  echo -1
}
percent_over() {  # CPU of the process over $2 seconds, in % of one core
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$hz" -v s="$2" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}
kib_to_mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
status_field() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }
# Clicks spread over the middle of the window every quarter second for $3 seconds.
click_around() {
  local window=$1 pid=$2 secs=$3 geometry w h end x y
  geometry=$(xdotool getwindowgeometry --shell "$window")
  w=$(echo "$geometry" | awk -F= '$1 == "WIDTH" {print $2}')
  h=$(echo "$geometry" | awk -F= '$1 == "HEIGHT" {print $2}')
  end=$(($(date +%s) + secs))
  while [ "$(date +%s)" -lt "$end" ]; do
    x=$((w / 5 + RANDOM % (w * 3 / 5)))
    y=$((h / 4 + RANDOM % (h / 2)))
    xdotool mousemove --window "$window" "$x" "$y" click 1 2>/dev/null || true
    sleep 0.25
  done
}
measure() {  # name pid window start
  local name=$1 pid=$2 window=$3 start=$4 ready rss rested threads idle busy
  ready=$(settle "$pid" "$start")
  rss=$(status_field "$pid" VmRSS)
  threads=$(status_field "$pid" Threads)
  idle=$(percent_over "$pid" "$seconds")
  rested=$(status_field "$pid" VmRSS)  # after the untouched stretch: what a still board keeps
  busy=-1
  if [ -n "$window" ]; then
    click_around "$window" "$pid" "$seconds" &
    local clicker=$!
    busy=$(percent_over "$pid" "$seconds")
    wait "$clicker" || true
  fi
  printf '%-28s %10s %12s %12s %8s %10s %12s\n' "$name" "$ready" "$(kib_to_mib "$rss")" "$(kib_to_mib "$rested")" "$threads" "$idle" \
    "$busy"
}
find_window() {  # pid -> its first mapped window, waiting up to 30 s
  local w=""
  for _ in $(seq 60); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.5
  done
  echo "$w"
}

echo "under Xvfb $display, $seconds s per figure; level $level of the ladder (72 cards) for Memoria"
printf '%-28s %10s %12s %12s %8s %10s %12s\n' program "start (ms)" "resident MiB" "after idle" threads "idle CPU%" \
  "clicking CPU%"

export SDL_AUDIODRIVER=dummy
start=$(now_ms)
"$game" --data-dir "$work/memoria" --seed 42 --scene Progresivo --param t_juego=normal --param "nivel=$level" \
  >"$work/memoria.log" 2>&1 &
pid=$!
pids+=("$pid")
measure "Memoria (renderer auto)" "$pid" "$(find_window "$pid")" "$start"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

start=$(now_ms)
"$game" --data-dir "$work/memoria-gl" --seed 42 --renderer accelerated --scene Progresivo --param t_juego=normal \
  --param "nivel=$level" >"$work/memoria-gl.log" 2>&1 &
pid=$!
pids+=("$pid")
measure "Memoria (OpenGL, llvmpipe)" "$pid" "$(find_window "$pid")" "$start"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

for mode in "" --software-renderer; do
  start=$(now_ms)
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    gcompris-qt --launch memory --mute --window $mode >"$work/gcompris.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=$(find_window "$pid")
  [ -n "$window" ] || { echo "GCompris opened no window:"; tail -n 5 "$work/gcompris.log"; exit 0; }
  measure "GCompris memory ${mode:-(OpenGL)}" "$pid" "$window" "$start"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
echo "(start: -1 when the program never settled under 5% of a core for half a second)"
