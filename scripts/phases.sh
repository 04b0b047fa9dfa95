#!/bin/bash
# Runs the phases of make test, each as its own make target, and shows each phase's wall time
# as it ends and all of them at the end. The phases before "--" run one after another; after
# it, each argument is a lane of phases that runs beside the other lanes, its phases one after
# another. A lane's output is shown whole when each of its phases ends. "PHASE:N" runs the
# phase at nice N, so the tests, at nice 0, keep the processor they wait for while the
# builds and clang-tidy take what the tests leave. The first phase that fails stops the run.
# Usage: scripts/phases.sh MAKE PHASE... [-- "LANE-PHASE..." ...]
make_command=$1
shift
started=$(date +%s)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One phase: its output on standard output, its wall and processor times into $logs/times.
TIMEFORMAT='%U %S'
run_phase() {
    local phase=${1%%:*} nice=0 begun took status cpu
    [ "$1" != "$phase" ] && nice=${1#*:}
    begun=$(date +%s)
    exec 4>&1
    cpu=$({ time nice -n "$nice" $make_command "$phase" >&4 2>&4; } 2>&1)
    status=$?
    cpu=$(echo "$cpu" | tail -1 | awk '{printf "%d", $1 + $2 + 0.5}')
    took=$(($(date +%s) - begun))
    printf '%d\t%d\t  %-15s %4d s %6d s  (from %d s to %d s)\n' $((begun - started)) "$cpu" \
        "$phase" "$took" "$cpu" $((begun - started)) $((begun + took - started)) >>"$logs/times"
    echo "== $phase: $took s"
    return $status
}

# Each phase's wall time and the processor time it took (user and system, all cores).
report() {
    printf '%s\n  %-15s %6s %8s\n' "$1" phase wall processor
    sort -n "$logs/times" | cut -f3-
    printf '  %-15s %4d s %6d s\n' total "$(($(date +%s) - started))" \
        "$(awk -F'\t' '{s += $2} END {print s}' "$logs/times")"
}

while [ $# -gt 0 ] && [ "$1" != -- ]; do
    if ! run_phase "$1"; then
        report "make test: ${1%%:*} failed"
        exit 1
    fi
    shift
done
[ "$1" = -- ] && shift

# Each lane in a process group of its own (job control), so a failure can stop the others whole.
set -m
lanes=()
for lane in "$@"; do
    (
        out=$(mktemp -p "$logs")
        for phase in $lane; do
            run_phase "$phase" >"$out" 2>&1
            status=$?
            cat "$out"
            [ $status -eq 0 ] || { echo "${phase%%:*}" >>"$logs/failed"; exit 1; }
        done
    ) &
    lanes+=($!)
done
set +m
failed=""
for _ in "${lanes[@]}"; do
    wait -n
    if [ -s "$logs/failed" ] && [ -z "$failed" ]; then
        failed=$(head -1 "$logs/failed")
        for pid in "${lanes[@]}"; do kill -- -"$pid" 2>/dev/null; done
    fi
done
if [ -n "$failed" ]; then
    report "make test: $failed failed"
    exit 1
fi
report "make test: wall time per phase"
