#!/usr/bin/env bash
# Builds the Debian packages memoria and memoria-server from one Release build (build/package)
# with CPack; they land in build/package/packages/. scripts/check-packages.sh checks them.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
build=build/package
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMEMORIA_TESTS=OFF -DMEMORIA_BENCH=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
echo "package: building (log in $build/build.log)"
if ! cmake --build "$build" --target memoria memoria-server >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  exit 1
fi
rm -rf "$build/packages"
echo "package: making the packages"
# Files in the packages carry the time of the last commit, so a rebuild of the same commit gives
# the same archives.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
(cd "$build" && cpack -G DEB -B "$PWD/packages" >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
rm -rf "$build/packages/_CPack_Packages"
ls -1 "$build"/packages/*.deb
