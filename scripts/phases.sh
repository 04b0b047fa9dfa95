#!/bin/sh
# Runs the phases of make test one after another, each as its own make target, and shows each
# phase's wall time as it ends and all of them at the end. The first phase that fails stops
# the run, as make would. Usage: scripts/phases.sh MAKE PHASE...
make_command=$1
shift
times=""
started=$(date +%s)
for phase in "$@"; do
    begun=$(date +%s)
    $make_command "$phase"
    status=$?
    took=$(($(date +%s) - begun))
    times="$times$(printf '  %-14s %4d s' "$phase" "$took")
"
    echo "== $phase: $took s"
    if [ $status -ne 0 ]; then
        printf 'make test: %s failed after %d s\n%s' "$phase" "$(($(date +%s) - started))" "$times"
        exit $status
    fi
done
printf 'make test: wall time per phase\n%s  %-14s %4d s\n' "$times" total "$(($(date +%s) - started))"
