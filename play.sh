#!/usr/bin/env bash
# Sets up, builds and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMORIA_TESTS=OFF >/dev/null
cmake --build "$build" --target memoria
# The game starts at the splash, which leads to the menu.
exec "$build/app/memoria" --scene Splash "$@"
