#!/usr/bin/env python3
"""Runs clang-tidy (the committed .clang-tidy files) over every source file of a build directory,
once each and JOBS at a time.

A file whose own text, the project headers it includes, its compile command, the checks (every
.clang-tidy of the tree) and the clang-tidy version are all unchanged since it last passed is not
looked at again: the stamps live in BUILD/tidy-stamps. Usage: scripts/tidy.py BUILD_DIR [JOBS]
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def header_deps(build):
    """Each object file's project headers, from Ninja's dependency log."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line[0].isspace():
            current = os.path.normpath(os.path.join(build, line.split(":")[0]))
            deps[current] = []
        elif current and line.strip():
            path = os.path.normpath(os.path.join(build, line.strip()))
            if path.startswith(ROOT + os.sep) and not path.startswith(build + os.sep):
                deps[current].append(path)
    return deps


def digest(paths, extra):
    h = hashlib.sha256(extra.encode())
    for p in sorted(set(paths)):
        h.update(p.encode())
        try:
            with open(p, "rb") as f:
                h.update(f.read())
        except OSError:
            h.update(b"missing")
    return h.hexdigest()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if e["file"].startswith(ROOT + os.sep)]
    # A source that two targets compile (the tests' support in the benchmarks) is checked once.
    entries = list({e["file"]: e for e in reversed(entries)}.values())
    deps = header_deps(build)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    # The root .clang-tidy and every folder's own (InheritParentConfig): a change to any of them
    # looks at every file again, since a header's names are checked by its own folder's options.
    config = ""
    for top, dirs, names in os.walk(ROOT):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        if ".clang-tidy" in names:
            with open(os.path.join(top, ".clang-tidy")) as f:
                config += os.path.relpath(top, ROOT) + "\n" + f.read()
    stamps = os.path.join(build, "tidy-stamps")
    os.makedirs(stamps, exist_ok=True)

    todo = []
    for e in entries:
        words = shlex.split(e["command"])
        output = e.get("output") or words[words.index("-o") + 1]
        obj = os.path.normpath(os.path.join(e["directory"], output))
        key = digest([e["file"]] + deps.get(obj, []), version + config + e["command"])
        stamp = os.path.join(stamps, hashlib.sha256(e["file"].encode()).hexdigest())
        try:
            with open(stamp) as f:
                if f.read() == key:
                    continue
        except OSError:
            pass
        todo.append((e["file"], stamp, key))

    def check(item):
        source, stamp, key = item
        r = subprocess.run(["clang-tidy", "-p", build, "--quiet", source], capture_output=True,
                           text=True)
        if r.returncode == 0:
            with open(stamp, "w") as f:
                f.write(key)
        return source, r.returncode, r.stdout

    started = time.monotonic()
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, output in pool.map(check, todo):
            if code != 0:
                failed += 1
                sys.stdout.write(output)
    print(f"clang-tidy: {len(todo)} of {len(entries)} files checked, {failed} failed, "
          f"{time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
