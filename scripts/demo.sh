#!/bin/sh
# Starts a visit on the sample BBS: builds it in a scratch folder, maps drive C onto it and
# runs node 1's door loop with the caller at this terminal. The loop does what the node's
# door batch does: run the menu, run the door it chose, start the menu again.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
bin="${TREVANTI_BIN:-$here/build/bin}"
root=$(mktemp -d "${TMPDIR:-/tmp}/trevanti-demo-XXXXXX")
trap 'rm -rf "$root"' EXIT
"$bin/sample_bbs" "$root" local
export DOSDRIVES="C=$root"
unset TREVNTI

# The lines of RUNDOOR.BAT: CD changes directory, anything else runs as a program found in
# the current directory (the sample doors are shell scripts).
run_door_batch() {
    dir="$root/PCB"
    tr -d '\r' < "$1" | while IFS= read -r line; do
        case "$line" in
        CD*|cd*)
            sub=$(printf '%s' "${line#??}" | tr '\\' '/' | tr -d ' ')
            [ -d "$root$sub" ] && dir="$root$sub" ;;
        '') ;;
        *)
            prog=${line%% *}
            args=${line#"$prog"}
            [ "$args" = "$line" ] && args=
            if [ -f "$dir/$prog" ]; then
                (cd "$dir" && sh "./$prog" $args) < /dev/tty > /dev/tty || true
            fi ;;
        esac
    done
}

while :; do
    rm -f "$root/PCB/RUNDOOR.BAT"
    (cd "$root/TREV" && "$bin/TREVNTI" TR1.CNF 'C:\PCB') || true
    [ -f "$root/PCB/RUNDOOR.BAT" ] || break
    run_door_batch "$root/PCB/RUNDOOR.BAT"
    export TREVNTI=N
done
echo
echo "Back at the BBS. The caller log of this visit:"
tr -d '\r' < "$root/PCB/CALLER" 2>/dev/null || true
