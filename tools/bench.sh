#!/usr/bin/env bash
# Builds in Release (folder build-release) and runs the benchmarks of bench/,
# printing one table: each figure, its measured value (a median), its floor,
# the ratio of the two and the target, and for the transactions the floor and
# the estimate on a real line at 9600 baud. Details go to
# build-release/bench-details.txt.
#
# A ratio (or, for a row without a floor, a measured value) over its target
# is marked MISSED. Rows named "peer:" or "reference:" are the same figure
# measured for another program on the same machine in the same run.
#
#   bash tools/bench.sh           the whole suite (about 25 minutes, half of it the find sweep)
#   bash tools/bench.sh --quick   fewer repetitions, 20 s CPU windows, 1,000 polls, the sweep's fast speeds only
set -euo pipefail
cd "$(dirname "$0")/.."
PROGRAM_ARGS=()
BUS_ARGS=()
LOG_SAMPLES=100
STARTS=21
CPU_SECONDS=60
STOP_CLICKS=10
COMMISSION_ARGS=()
if [ "${1:-}" = "--quick" ]; then
  PROGRAM_ARGS=(--rounds 2 --runs 7 --cpu-seconds 20 --polls 1000)
  BUS_ARGS=(--reads 200 --scan-runs 3)
  LOG_SAMPLES=50
  STARTS=7
  CPU_SECONDS=20
  STOP_CLICKS=3
  COMMISSION_ARGS=(--quick)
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
  QT_QPA_PLATFORM=offscreen ./bench/bench_bus "${BUS_ARGS[@]}"
  QT_QPA_PLATFORM=offscreen ./bench/bench_log_view "$LOG_SAMPLES"
  ./bench/bench_startup "$STARTS"
  QT_QPA_PLATFORM=offscreen ./bench/bench_plot_live "$CPU_SECONDS"
  QT_QPA_PLATFORM=offscreen ./bench/bench_plot "$CPU_SECONDS" 3
  ./bench/bench_param_file
  bash ../bench/bench_zorvctl.sh .
  QT_QPA_PLATFORM=offscreen ./bench/bench_monitor "$CPU_SECONDS"
  QT_QPA_PLATFORM=offscreen ./bench/bench_stop "$STOP_CLICKS"
  ./bench/bench_commission "${COMMISSION_ARGS[@]}"
} 2>"$details" | grep '^ROW' | cut -f2- >"$rows"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average (1, 5, 15 min) at start: $load_before; at end: $load_after; $(nproc) cores"
awk -F'\t' '
  BEGIN { split("figure|measured|floor|ratio|target|floor at 9600 baud|estimate at 9600 baud", head, "|") }
  # The first number of a text ("<= 1.05", "4.2 % of a core", "1.87 MISSED").
  function num(t) { if (match(t, /-?[0-9]+(\.[0-9]+)?/)) return substr(t, RSTART, RLENGTH) + 0; return "" }
  # The number before the first "%" ("0.172 s (0.86 % of a core)" gives 0.86).
  function pct(t) { if (match(t, /[0-9]+(\.[0-9]+)? ?%/)) return num(substr(t, RSTART, RLENGTH)); return "" }
  {
    n++; for (i = 1; i <= 7; i++) cell[n, i] = $i
    limit = num($5); if (limit == "" || $4 ~ /MISSED/) next
    # A target in percent of a core is met by the measured share, others by the ratio.
    value = ($5 ~ /%/) ? pct($2) : ($4 != "") ? num($4) : num($2)
    if (value != "" && (($5 ~ /^</ && $5 !~ /^<=/ && value >= limit) || value > limit)) cell[n, 4] = (($4 != "") ? $4 : "-") " MISSED"
  }
  END {
    for (i = 1; i <= 7; i++) { w[i] = length(head[i]); for (r = 1; r <= n; r++) if (length(cell[r, i]) > w[i]) w[i] = length(cell[r, i]) }
    line = ""; rule = ""
    for (i = 1; i <= 7; i++) { line = line sprintf("| %-" w[i] "s ", head[i]); s = ""; for (k = 0; k < w[i]; k++) s = s "-"; rule = rule "|-" s "-" }
    print line "|"; print rule "|"
    for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= 7; i++) line = line sprintf("| %-" w[i] "s ", cell[r, i]); print line "|" }
  }' "$rows"
echo "details: build-release/$details"
