#!/bin/sh
# Opens TRConfig on the sample BBS: builds it in a scratch folder, maps drive C onto it and
# runs the editor in its product directory. What it changed is listed at the end.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
bin="${TREVANTI_BIN:-$here/build/bin}"
root=$(mktemp -d "${TMPDIR:-/tmp}/trevanti-config-XXXXXX")
trap 'rm -rf "$root"' EXIT
"$bin/sample_bbs" "$root" local
export DOSDRIVES="C=$root"
(cd "$root/TREV" && "$bin/TRConfig") || true
ls -l "$root/TREV"
