#!/usr/bin/env bash
# Builds the four programs and starts the one that suits this processor,
# in the build directory where the default network file is written.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build unpacks the default network with xz (Debian package xz-utils).
if ! command -v xz >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xz-utils) >/dev/null 2>&1 || true
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILDS="vnni;avx512;sse41;avx2" >/dev/null
cmake --build build -j"$(nproc)" --target engines gate >&2
cd build
# The highest build whose extensions this processor has, as the gate judges
# them (the gate says why when not even the lowest one runs here).
for build in vnni avx512 avx2 sse41; do
  if ./gate "$build" >/dev/null; then
    exec "./korvel-$build" "$@"
  fi
done
./gate sse41 >&2
exit 1
