#!/usr/bin/env python3
"""Checks that each layer includes only the layers beneath it (README's map): platform/ stands on
nothing of ours, shared/ on platform/, screen/ on nothing of ours, and the kit's terminal side
reaches into its caller side only for what the design has it call there."""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The folders each layer may include from (its own always).
ALLOWED = {
    "platform": set(),
    "shared": {"platform"},
    "screen": {"platform"},  # only its headers: screen links nothing of ours
    "kit/core": {"platform", "shared", "screen"},
    "kit/caller": {"platform", "shared", "screen", "kit/core"},
    "kit/terminal": {"platform", "shared", "screen", "kit/core"},
}
# Headers of the caller side that the terminal side calls, each because the design has it call
# there: the time limit and the clock, the end of the call (the carrier), the caller log; the
# kit's text files for the input file, the host values the macros show, and the file-security
# check of display requests. No more may join them.
TERMINAL_TO_CALLER = {
    "kit/core/host_values.h", "kit/caller/file_security.h",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if path.startswith(layer + "/"):
            return layer
    return None


def main():
    files = subprocess.run(["git", "-C", ROOT, "ls-files", "*.h", "*.cpp"], capture_output=True,
                           text=True, check=True).stdout.split()
    wrong = []
    for path in files:
        layer = layer_of(path)
        if layer is None:
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                target_layer = layer_of(target) or target.split("/")[0]
                if target_layer == layer:
                    continue
                if layer == "kit/terminal" and target_layer == "kit/caller":
                    ok = target in TERMINAL_TO_CALLER
                else:
                    ok = target_layer in ALLOWED[layer]
                if not ok:
                    wrong.append(f"{path}:{number}: {layer} must not include {target}")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
