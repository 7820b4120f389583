#!/usr/bin/env bash
# zorvctl against the simulated bus as a process of its own: a scan of 126 ids
# (3 answering) at the defaults, with --timeout 30 and with --quick, params
# set on three nodes with --verify, and params set given each hostile file of
# bench_param_file (refused by name with nothing sent, the last accepted),
# from start to end against a target of one second. Prints ROW lines (figure,
# measured, floor, ratio, target) in the format of tools/bench.sh. The floor of a transaction is its
# 10 ms pause; a silent id adds its time-out waits: two for the plain scan (the
# driver waits again for the rest of a split reply), one for --quick, which
# gives up on an id that sent nothing.
#   bash bench/bench_zorvctl.sh BUILD_DIR
set -euo pipefail
BIN=${1:-build}
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
"$BIN/xqt518nw-sim" --nodes 1:1,2:1,3:1 --link "$work/bus" >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$work/bus" ] && break; sleep 0.1; done
ms() { echo $(( $(date +%s%N) / 1000000 )); }
row() { awk -v f="$1" -v m="$2" -v fl="$3" 'BEGIN { printf "ROW\t%s\t%.0f ms\t%.0f ms\t%.3f\n", f, m, fl, m / fl }'; }

for timeout in 200 30; do
  t0=$(ms)
  "$BIN/zorvctl" scan --port "$work/bus" --timeout "$timeout" >/dev/null
  t1=$(ms)
  # 123 silent probes, 3 answered probes with their name reads.
  row "zorvctl scan 126 ids, --timeout $timeout (floor: two waits per silent id)" $((t1 - t0)) $((123 * (10 + 2 * timeout) + 3 * 20))
done
t0=$(ms)
"$BIN/zorvctl" scan --port "$work/bus" --quick >/dev/null
t1=$(ms)
row "zorvctl scan --quick 126 ids (floor: one 30 ms wait per silent id)" $((t1 - t0)) $((123 * (10 + 30) + 3 * 20))

"$BIN/zorvctl" params get "$work/p.xqtparams" --port "$work/bus" --node 1
t0=$(ms)
"$BIN/zorvctl" params set "$work/p.xqtparams" --verify --port "$work/bus" --node 1,2,3 --trace 2>"$work/trace" >/dev/null
t1=$(ms)
frames=$(grep -c ' >>> ' "$work/trace")
row "zorvctl params set --verify, 3 nodes ($frames requests)" $((t1 - t0)) $((frames * 10))

# Hostile parameter files: the whole run, from start to end, in under a second
# whatever the file's size; the exit status and the requests sent are in the figure.
"$BIN/bench/bench_param_file" --files "$work/hostile"
for file in big unknown late_twice keys40k escaped_twice escaped_group null extra_118k; do
  path="$work/hostile/$file.xqtparams"
  t0=$(ms)
  code=0
  "$BIN/zorvctl" params set "$path" --port "$work/bus" --node 1 --trace >/dev/null 2>"$work/trace" || code=$?
  t1=$(ms)
  sent=$(grep -c ' >>> ' "$work/trace" || true)
  printf 'ROW\tzorvctl params set %s (%s bytes): exit %s, %s requests\t%s ms\t\t\t< 1000 ms\n' \
    "$file" "$(stat -c %s "$path")" "$code" "$sent" $((t1 - t0))
done
