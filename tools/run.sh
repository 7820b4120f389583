#!/usr/bin/env bash
# Installs the packages, builds, and starts the program from the build folder
# (where ./resources resolves). Without hardware (the default) a simulated bus
# of three controllers (node 1 type 1, node 2 type 0, node 5 type 3) is started
# first, and stopped when the program closes.
#   --no-sim      talk to a real serial adapter; start no simulated bus
#   --link PATH   where the simulated bus's port appears (default /tmp/xqt518nw-sim)
set -euo pipefail
cd "$(dirname "$0")/.."

use_sim=1
link=/tmp/xqt518nw-sim
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sim) use_sim=0 ;;
    --link) [ $# -ge 2 ] || { echo "run.sh: --link needs a path" >&2; exit 2; }; link="$2"; shift ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

bash tools/setup.sh
cd build

sim_pid=""
sim_out=""
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  [ -n "$sim_out" ] && rm -f "$sim_out"
  return 0
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

if [ "$use_sim" = 1 ]; then
  sim_out=$(mktemp)
  ./xqt518nw-sim --nodes 1:1,2:0,5:3 --link "$link" >"$sim_out" &
  sim_pid=$!
  # The bus's first line of output is its pseudo-terminal.
  for _ in $(seq 100); do
    [ -s "$sim_out" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { echo "run.sh: the simulated bus did not start" >&2; exit 1; }
    sleep 0.1
  done
  pty=$(head -n 1 "$sim_out")
  [ -n "$pty" ] || { echo "run.sh: the simulated bus did not report its port" >&2; exit 1; }
  echo "Simulated bus on $pty (nodes 1, 2 and 5)."
  echo "Type $link into Serial port settings → Port (串口设置 → 串口), then Connect (连接)."
fi

status=0
./zorvmodbus || status=$?
exit "$status"
