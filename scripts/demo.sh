#!/bin/sh
# Starts a visit on the sample BBS: builds it in a scratch folder, maps drive C onto it and
# runs node 1's door batch through trshell, with the caller at this terminal. With the
# argument "dropfile" the board is the sample drop-file board: node 1's batch
# C:\NODE1\TREVNTI gets the board's door32.sys, as such a board would start it.
set -e
kind="${1:-local}"
here=$(cd "$(dirname "$0")/.." && pwd)
bin="${TREVANTI_BIN:-$here/build/bin}"
root=$(mktemp -d "${TMPDIR:-/tmp}/trevanti-demo-XXXXXX")
trap 'rm -rf "$root"' EXIT
"$bin/sample_bbs" "$root" "$kind"
export DOSDRIVES="C=$root"
export PATH="$bin:$PATH" # the node batch starts TREVNTI by name
unset TREVNTI PCBDOOR TRLOGON TRCHARSET
if [ "$kind" = dropfile ]; then
    "$bin/trshell" 'C:\NODE1\TREVNTI' "$root/BBS/node1/door32.sys" || true
    log="$root/TREV/CALLERS.LOG"
else
    "$bin/trshell" 'C:\PCB\TREVNTI' || true
    log="$root/PCB/CALLER"
fi
echo
echo "The caller log of this visit:"
if [ -s "$log" ]; then tr -d '\r' < "$log"; else echo "(nothing logged)"; fi
