#!/bin/sh
# Starts a visit on the sample BBS: builds it in a scratch folder, maps drive C onto it and
# runs node 1's door batch C:\PCB\TREVNTI through trshell, with the caller at this terminal.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
bin="${TREVANTI_BIN:-$here/build/bin}"
root=$(mktemp -d "${TMPDIR:-/tmp}/trevanti-demo-XXXXXX")
trap 'rm -rf "$root"' EXIT
"$bin/sample_bbs" "$root" local
export DOSDRIVES="C=$root"
export PATH="$bin:$PATH" # the node batch starts TREVNTI by name
unset TREVNTI PCBDOOR TRLOGON TRCHARSET
"$bin/trshell" 'C:\PCB\TREVNTI' || true
echo
echo "The caller log of this visit:"
if [ -s "$root/PCB/CALLER" ]; then tr -d '\r' < "$root/PCB/CALLER"; else echo "(nothing logged)"; fi
