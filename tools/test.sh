#!/usr/bin/env bash
# Installs, builds and runs the whole test suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cd build
# The tests mostly wait on the line and on timers (a tenth of their time is
# CPU): two to a core halve the run.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" "$@"
