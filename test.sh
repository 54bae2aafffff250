#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
# An include that crosses the layers fails here, before anything is built.
./scripts/check-layers.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEMORIA_SANITIZE=ON -DMEMORIA_WERROR=ON >/dev/null
cmake --build "$build"
# The decoders of outside bytes get a short fuzzing run (clang, libFuzzer) before the tests.
./scripts/fuzz.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
# The server tests meet a throwaway PostgreSQL cluster; the script stops it afterwards.
./scripts/with-postgres.sh ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
