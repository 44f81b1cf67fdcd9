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
cmake --build build -j"$(nproc)" --target engines >&2
flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
has() { [[ " $flags " == *" $1 "* ]]; }
# Each program needs exactly these extensions (see the README's table).
has_avx512_level() { has popcnt && has bmi2 && has avx2 && has avx512f && has avx512bw && has avx512vl; }
if has_avx512_level && has avx512_vnni; then build=vnni
elif has_avx512_level; then build=avx512
elif has popcnt && has avx2; then build=avx2
else build=sse41
fi
cd build
exec "./korvel-$build" "$@"
