#!/usr/bin/env bash
# Builds every program and every test and runs all tests; then runs the tests
# of the avx2 build again under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the threaded ones under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The book test compares against Debian's polyglot; install it where we can.
if ! command -v polyglot >/dev/null 2>&1 && [ ! -x /usr/games/polyglot ] \
   && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
     apt-get install -y -qq --no-install-recommends polyglot) >/dev/null 2>&1 \
    || echo "note: could not install polyglot; the book peer tests will skip"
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
