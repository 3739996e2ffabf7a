#!/usr/bin/env bash
# Builds the benchmarks in a Release tree of their own (build/bench) and
# prints the ratio every benchmark of the project reports, in one table, so
# that a slowdown shows the day it lands. The full output of each benchmark
# is kept in build/bench/bench-logs/.
#   BENCH_SCRIPT_SCALE  scales the script workloads (1 = the full counts)
set -uo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF -DLUMI_BENCH=ON >/dev/null || exit 1
cmake --build "$build" --target bench_script bench_net_relay bench_carddata bench_lobby -j "${BENCH_JOBS:-2}" >/dev/null || exit 1
logs="$build/bench-logs"
mkdir -p "$logs"
bin="$build/bin"
run() { # name, command...
    local name=$1; shift
    "$@" >"$logs/$name.txt" 2>&1
    echo $? >"$logs/$name.status"
}
run script "$bin/bench_script" --scale "${BENCH_SCRIPT_SCALE:-1}"
run relay "$bin/bench_net_relay"
run carddata "$bin/bench_carddata" --benchmark_min_time=0.2s --benchmark_color=false
run lobby "$bin/bench_lobby"

printf '%-10s %-10s %s\n' benchmark item ratio
# The script benchmark prints a row per workload: ratios to Tcl and Python.
awk 'NR > 1 && $5 ~ /^[0-9.-]+$/ { printf "%-10s %-10s %s/tcl %s, /python %s, peak %s MiB\n", "script", $1, "kotodama", $5, $6, $7 }' "$logs/script.txt"
for name in relay carddata lobby; do
    line=$(sed 's/\x1b\[[0-9;]*m//g' "$logs/$name.txt" | grep -i 'ratio' | tail -1)
    status=$(cat "$logs/$name.status")
    printf '%-10s %-10s %s\n' "$name" "exit $status" "${line:-(no ratio printed; see $logs/$name.txt)}"
done
tail -1 "$logs/script.txt"
