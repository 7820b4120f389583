#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs the whole test suite there. Any sanitizer report fails
# its test (LeakSanitizer's known system-library leaks: tests/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORV_SANITIZE=ON -DZORV_BUILD_BENCH=OFF
cmake --build build-asan --parallel "$(nproc)"
cd build-asan
ctest --output-on-failure --parallel 2 "$@"
