#!/bin/sh
# Runs every fuzz target of the sanitizer build for the given seconds over its seed corpus,
# JOBS targets at a time. Usage: scripts/fuzz.sh SECONDS [JOBS]
set -e
seconds=${1:-10}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One target: its corpus copied to a scratch folder, its output kept for the report.
if [ "$3" = --one ]; then
    target=$4
    name=$(basename "$target")
    work="$logs/$name"
    mkdir -p "$work"
    corpus="$root/fuzz/corpus/${name#fuzz_}"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    # An input that fails is kept beside the build, to run the target on it again.
    artifacts="$root/build-sanitize/fuzz-artifacts"
    mkdir -p "$artifacts"
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/$name-" "$work" >"$work.log" 2>&1; then
        echo "fuzz $name: ok ($(grep -c . "$work.log") log lines)"
    else
        echo "fuzz $name: FAILED (its input in $artifacts)"; tail -40 "$work.log"; exit 1
    fi
    exit 0
fi

targets=$(ls "$root"/build-sanitize/bin/fuzz_* 2>/dev/null || true)
[ -n "$targets" ] || { echo "fuzz.sh: no fuzz targets in build-sanitize/bin"; exit 1; }
# Each target's report is printed whole, as it ends.
echo "$targets" | xargs -P "$jobs" -n 1 "$0" "$seconds" "$jobs" --one
