#!/usr/bin/env bash
# Sets up, builds and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMORIA_TESTS=OFF >/dev/null
cmake --build "$build" --target memoria
# Until the menus exist the game opens on the first ladder level.
exec "$build/app/memoria" --scene Progresivo --param t_juego=normal --param nivel=1 "$@"
