#!/usr/bin/env bash
# The game's resident memory over long play (scripts/game-soak.sh, scripted tours offscreen)
# against its aims: after the first tour, at most 5 MiB of growth over the minutes played (20 by
# default), and a flat trend: at most 5 MiB an hour (85 KiB a minute) over the minutes after
# the first tour. bench/README.md ("The game's memory over long play") has the figures.
#   bench/game-memory.sh [MINUTES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$root/scripts/game-soak.sh" "${1:-20}" | tee "$out"
figure() { awk -v n="$1" '$1 == "=" && $2 == n { print $3 }' "$out"; }
growth=$(figure rss_growth_after_first_tour_kib)
trend=$(figure rss_trend_kib_per_minute)
tours=$(figure rss_tour_end_growth_kib)
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "") print "no figure"; else print v <= t ? "met" : "MISSED" }'; }
echo
printf '%-48s %10s %10s %8s\n' figure value aim verdict
printf '%-48s %10s %10s %8s\n' "growth after the first tour (KiB)" "${growth:--}" 5120 "$(verdict "$growth" 5120)"
printf '%-48s %10s %10s %8s\n' "trend after the first tour (KiB a minute)" "${trend:--}" 85 "$(verdict "$trend" 85)"
printf '%-48s %10s %10s %8s\n' "highest tour end minus the first tour's (KiB)" "${tours:--}" 5120 "$(verdict "$tours" 5120)"
