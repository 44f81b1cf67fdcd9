#!/usr/bin/env bash
# Builds every program and every test and runs all tests; then runs the tests
# of the avx2 build again under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the threaded ones under ThreadSanitizer. The tests of a build whose
# extensions this processor lacks are skipped; the last line says which.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The build unpacks the default network with xz; the book test compares
# against Debian's polyglot. Install what is missing where we can.
missing=()
command -v xz >/dev/null 2>&1 || missing+=(xz-utils)
if ! command -v polyglot >/dev/null 2>&1 && [ ! -x /usr/games/polyglot ]; then missing+=(polyglot); fi
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
     apt-get install -y -qq --no-install-recommends "${missing[@]}") >/dev/null 2>&1 \
    || echo "note: could not install ${missing[*]}; without polyglot the book peer tests skip"
fi

echo "== release build: all four programs and their tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=ON -DKORVEL_BUILDS="vnni;avx512;sse41;avx2" >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== avx2 build under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DKORVEL_SANITIZE=address -DKORVEL_TESTS=ON -DKORVEL_BUILDS=avx2 >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure

echo "== avx2 build under ThreadSanitizer: pool, table, search and tablebase threads"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DKORVEL_SANITIZE=thread -DKORVEL_TESTS=ON -DKORVEL_BUILDS=avx2 >/dev/null
cmake --build build-tsan -j"$jobs"
ctest --test-dir build-tsan -j"$jobs" --output-on-failure -R 'test_(search|system|tablebases|blackbox)_?'

# The tests of a build this processor lacks an extension of were skipped.
build/gate --summary vnni avx512 sse41 avx2
