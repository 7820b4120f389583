#!/usr/bin/env bash
# Builds in Release (folder build-release) and runs the benchmarks of bench/,
# printing one table: each figure, its measured value (a median), its floor,
# the ratio of the two and the target, and for the transactions the floor and
# the estimate on a real line at 9600 baud. Details go to
# build-release/bench-details.txt.
#
#   bash tools/bench.sh           the whole suite (about 8 minutes)
#   bash tools/bench.sh --quick   fewer repetitions, a 20 s CPU window, 1,000 polls
set -euo pipefail
cd "$(dirname "$0")/.."
PROGRAM_ARGS=()
LOG_SAMPLES=100
STARTS=21
if [ "${1:-}" = "--quick" ]; then
  PROGRAM_ARGS=(--rounds 2 --runs 7 --cpu-seconds 20 --polls 1000)
  LOG_SAMPLES=50
  STARTS=7
fi
BUILD_TYPE=Release BUILD_DIR=build-release CMAKE_ARGS="-DZORV_BUILD_TESTS=OFF -DZORV_BUILD_BENCH=ON" \
  bash tools/setup.sh >/dev/null
cd build-release
details=bench-details.txt
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
{
  QT_QPA_PLATFORM=offscreen ./bench/bench_program "${PROGRAM_ARGS[@]}"
  QT_QPA_PLATFORM=offscreen ./bench/bench_log_view "$LOG_SAMPLES"
  ./bench/bench_startup "$STARTS"
  bash ../bench/bench_zorvctl.sh .
} 2>"$details" | grep '^ROW' | cut -f2- >"$rows"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average (1, 5, 15 min) at start: $load_before; at end: $load_after; $(nproc) cores"
awk -F'\t' '
  BEGIN { split("figure|measured|floor|ratio|target|floor at 9600 baud|estimate at 9600 baud", head, "|") }
  { n++; for (i = 1; i <= 7; i++) cell[n, i] = $i }
  END {
    for (i = 1; i <= 7; i++) { w[i] = length(head[i]); for (r = 1; r <= n; r++) if (length(cell[r, i]) > w[i]) w[i] = length(cell[r, i]) }
    line = ""; rule = ""
    for (i = 1; i <= 7; i++) { line = line sprintf("| %-" w[i] "s ", head[i]); s = ""; for (k = 0; k < w[i]; k++) s = s "-"; rule = rule "|-" s "-" }
    print line "|"; print rule "|"
    for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= 7; i++) line = line sprintf("| %-" w[i] "s ", cell[r, i]); print line "|" }
  }' "$rows"
echo "details: build-release/$details"
