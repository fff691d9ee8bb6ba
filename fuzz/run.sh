#!/usr/bin/env bash
# Runs every harness of a fuzz build for the given seconds each, on a corpus kept in the build folder
# (started from fuzz/seeds/<harness>), and prints per harness the inputs it ran and what it found.
# Usage: fuzz/run.sh BUILD_FOLDER [SECONDS]
set -uo pipefail

build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
harnesses=()
for file in "$build"/fuzz/fuzz_*; do
    [ -f "$file" ] && [ -x "$file" ] && harnesses+=("$file")
done
[ ${#harnesses[@]} -gt 0 ] || { echo "no harnesses under $build/fuzz" >&2; exit 1; }

printf '%-24s %12s %9s %9s  %s\n' harness executions "exec/s" corpus findings
total=0
for binary in "${harnesses[@]}"; do
    name=${binary##*/fuzz_}
    corpus=$build/fuzz-corpus/$name
    findings=$build/fuzz-findings/$name
    log=$build/fuzz-logs/$name.log
    mkdir -p "$corpus" "$findings" "${log%/*}"
    seeds=()
    [ -d "$here/seeds/$name" ] && seeds=("$here/seeds/$name")
    "$binary" -max_total_time="$seconds" -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    found=("$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*)
    total=$((total + ${#found[@]}))
    list=none
    [ ${#found[@]} -gt 0 ] && list="${#found[@]}: ${found[*]} (see $log)"
    printf '%-24s %12s %9s %9s  %s\n' "$name" "${executions:-?}" "${speed:-?}" "$(ls "$corpus" | wc -l)" "$list"
done
[ "$total" -eq 0 ]
