#!/usr/bin/env bash
# Builds the avx2 program and the black-box tests with ThreadSanitizer in
# build-tsan/ and runs the search sessions and the go/stop/ponderhit stress
# cycles (1 and 4 threads) against it. A data race reported by the sanitizer
# on the engine's standard error fails the tests. About a minute after the
# build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DKORVEL_SANITIZE=thread -DKORVEL_BUILDS=avx2 >/dev/null
cmake --build build-tsan -j"${JOBS:-8}" --target test_blackbox
exec build-tsan/tests/test_blackbox --gtest_filter='SearchStress*:SearchSession*'
