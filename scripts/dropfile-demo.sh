#!/bin/sh
# Starts a visit on the sample drop-file board: builds it in a scratch folder, maps drive C
# onto it and runs node 1's batch C:\NODE1\TREVNTI through trshell with the board's
# door32.sys, as such a board would, the caller on this terminal's standard I/O.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
bin="${TREVANTI_BIN:-$here/build/bin}"
root=$(mktemp -d "${TMPDIR:-/tmp}/trevanti-dropfile-XXXXXX")
trap 'rm -rf "$root"' EXIT
"$bin/sample_bbs" "$root" dropfile
export DOSDRIVES="C=$root"
export PATH="$bin:$PATH" # the node batch starts TREVNTI by name
unset TREVNTI PCBDOOR TRLOGON TRCHARSET
"$bin/trshell" 'C:\NODE1\TREVNTI' "$root/BBS/node1/door32.sys" || true
echo
echo "The caller log of this visit:"
tr -d '\r' < "$root/TREV/CALLERS.LOG" 2>/dev/null || true
