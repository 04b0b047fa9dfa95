#!/bin/sh
# Runs every fuzz target in build-fuzz/fuzz for the given seconds over its seed corpus.
set -e
seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in "$root"/build-fuzz/bin/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$root/fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$work" \
        >"$work.log" 2>&1; then
        echo "fuzz $name: ok ($(grep -c . "$work.log") log lines)"
    else
        echo "fuzz $name: FAILED"; tail -40 "$work.log"; status=1
    fi
    rm -rf "$work" "$work.log"
done
exit $status
