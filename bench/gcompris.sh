#!/usr/bin/env bash
# Memoria beside GCompris's memory game, in real windows under one X server without a graphics
# card (Xvfb: OpenGL there is Mesa's software rasteriser): start to a settled board, resident
# memory (once settled, and again after the untouched stretch), threads, idle CPU on an untouched
# board (and on Memoria's menu) and CPU while a player clicks cards.
#
#   bench/gcompris.sh [SECONDS]      (default 10 s per measurement)
#
# GCompris is installed as a user would (with the distribution's recommended packages) and runs
# as a user who has started it before: a first run seeds its home, so that its welcome dialog is
# not what is measured. A screenshot of each program's window is taken before its figures and
# kept in $SHOTS (default /tmp/gcompris-bench); a GCompris window that still shows the welcome
# dialog is not measured. It installs what is missing (with sudo when not root) and skips, saying
# why, when it cannot. Nothing here is a test: run it by hand.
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
install() {  # [--no-install-recommends] packages...
  echo "installing ${*} (the package manager's lines go to /tmp/gcompris-bench-install.log)"
  { $sudo apt-get install -y -q "$@" || { $sudo apt-get update -q && $sudo apt-get install -y -q "$@"; }; } \
    >>/tmp/gcompris-bench-install.log 2>&1 || skip "could not install ${*} (see /tmp/gcompris-bench-install.log)"
}
# GCompris as a user installs it: with what the distribution recommends beside it.
command -v gcompris-qt >/dev/null 2>&1 || install gcompris-qt
tools=()
command -v xdotool >/dev/null 2>&1 || tools+=(xdotool)
command -v Xvfb >/dev/null 2>&1 || tools+=(xvfb)
command -v xwd >/dev/null 2>&1 || tools+=(x11-apps)
/usr/bin/python3 -c "import PIL" 2>/dev/null || tools+=(python3-pil)
[ ${#tools[@]} -eq 0 ] || install --no-install-recommends "${tools[@]}"
command -v gcompris-qt >/dev/null 2>&1 || skip "gcompris-qt is not installed"
shots=${SHOTS:-/tmp/gcompris-bench}
mkdir -p "$shots"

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

cpu_ns() {  # CPU time of all the process's threads in nanoseconds (an idle figure needs more than ticks)
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d", ns}'
}
now_ms() { date +%s%3N; }
# Milliseconds from the start until the process has used under 5% of a core for 500 ms.
settle() {
  local pid=$1 start=$2 before after
  while kill -0 "$pid" 2>/dev/null; do
    before=$(cpu_ns "$pid")
    sleep 0.5
    after=$(cpu_ns "$pid")
    if [ $(((after - before) / 1000000)) -lt 25 ]; then
      echo $(($(now_ms) - start - 500))
      return
    fi
    [ $(($(now_ms) - start)) -gt 60000 ] && break
  done
  echo -1
}
percent_over() {  # CPU of the process over $2 seconds, in % of one core
  local before after
  before=$(cpu_ns "$1")
  sleep "$2"
  after=$(cpu_ns "$1")
  awk -v t=$((after - before)) -v s="$2" 'BEGIN { printf "%.2f", 100 * t / 1e9 / s }'
}
# The window as a PNG in $shots; prints the share of near-white pixels in its middle third:
# GCompris's welcome dialog is a white panel over most of it, its board is not.
screenshot() {  # name window
  xwd -silent -id "$2" >"$work/$1.xwd" 2>/dev/null || { echo 0; return; }
  /usr/bin/python3 - "$work/$1.xwd" "$shots/$1.png" <<'EOF'
import struct, sys
from PIL import Image
d = open(sys.argv[1], "rb").read()
f = struct.unpack(">25I", d[:100])
size, w, h, order, bpp, line, colours = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
raw = d[size + colours * 12:size + colours * 12 + line * h]
if bpp == 32:
    img = Image.frombuffer("RGBX", (w, h), raw, "raw", "BGRX" if order == 0 else "XRGB", line, 1).convert("RGB")
else:
    img = Image.frombuffer("RGB", (w, h), raw, "raw", "BGR" if order == 0 else "RGB", line, 1)
img.save(sys.argv[2])
middle = img.crop((w // 3, h // 3, 2 * w // 3, 2 * h // 3)).getdata()
print(f"{sum(1 for p in middle if min(p) > 225) / max(1, len(middle)):.2f}")
EOF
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
measure() {  # name pid window start [no-clicks]
  local name=$1 pid=$2 window=$3 start=$4 ready rss rested threads idle busy
  ready=$(settle "$pid" "$start")
  [ -z "$window" ] || screenshot "$(echo "$name" | tr -c 'A-Za-z0-9\n' '-')" "$window" >/dev/null
  rss=$(status_field "$pid" VmRSS)
  threads=$(status_field "$pid" Threads)
  idle=$(percent_over "$pid" "$seconds")
  rested=$(status_field "$pid" VmRSS)  # after the untouched stretch: what a still board keeps
  busy=-1
  if [ -n "$window" ] && [ -z "${5:-}" ]; then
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

# The menu, as a player who has started the game before finds it.
"$game" --data-dir "$work/memoria-menu" --scene Splash --frames 300 >/dev/null 2>&1 || true
start=$(now_ms)
"$game" --data-dir "$work/memoria-menu" --seed 42 --scene Menu >"$work/memoria-menu.log" 2>&1 &
pid=$!
pids+=("$pid")
measure "Memoria menu (renderer auto)" "$pid" "$(find_window "$pid")" "$start" no-clicks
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

gcompris() {  # mode log
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    gcompris-qt --launch memory --mute --window $1 >"$2" 2>&1 &
}
# A first run, as the user who installed it: its welcome dialog comes up once, and the settings
# it leaves (one run counted) keep it away from the runs measured.
gcompris --software-renderer "$work/gcompris-first.log"
pid=$!
pids+=("$pid")
[ -n "$(find_window "$pid")" ] || { echo "GCompris opened no window:"; tail -n 5 "$work/gcompris-first.log"; exit 0; }
sleep 5
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q '^exeCount=[1-9]' "$work/home/.config/gcompris/gcompris-qt.conf" 2>/dev/null ||
  echo "(GCompris's first run left no run count in its settings: its welcome dialog may come up again)"
for mode in "" --software-renderer; do
  start=$(now_ms)
  gcompris "$mode" "$work/gcompris.log"
  pid=$!
  pids+=("$pid")
  window=$(find_window "$pid")
  [ -n "$window" ] || { echo "GCompris opened no window:"; tail -n 5 "$work/gcompris.log"; exit 0; }
  sleep 3
  name="GCompris memory ${mode:-(OpenGL)}"
  white=$(screenshot "gcompris-check${mode}" "$window")
  if awk -v w="$white" 'BEGIN { exit !(w > 0.5) }'; then
    echo "$name: not measured, its welcome dialog is up ($white of the middle is white, $shots/gcompris-check${mode}.png)"
  else
    measure "$name" "$pid" "$window" "$start"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
echo "the windows as they were measured: $shots"
echo "(start: -1 when the program never settled under 5% of a core for half a second)"
