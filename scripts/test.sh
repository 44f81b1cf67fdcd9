#!/usr/bin/env bash
# Builds every program and every test, then runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The book test compares against Debian's polyglot; install it where we can.
if ! command -v polyglot >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends polyglot) >/dev/null 2>&1 \
    || echo "note: could not install polyglot; the book peer test will skip"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure
