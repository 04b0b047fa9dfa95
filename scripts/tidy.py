#!/usr/bin/env python3
"""Runs clang-tidy (the committed .clang-tidy files) over every source file of a build directory,
once each and JOBS at a time.

A file whose own text, the project headers it includes, its compile command, the checks (every
.clang-tidy of the tree) and the clang-tidy version are all unchanged since it last passed is not
looked at again: the stamps live in BUILD/tidy-stamps. clang-tidy 22 is run for its speed:
unlike 14 it does not walk the system headers' declarations, whose findings were never shown
anyway. It reads a compile database of its own, BUILD/tidy/, with one command a file
(clang-tidy checks a file once for every command the build has for it), where the build's
precompiled header, which is GCC's, is one made again with clang 22.
--all checks every file without reading or writing the stamps, and without asking Ninja for
the headers, so it can run while the build does (make test).
Usage: scripts/tidy.py [--all] BUILD_DIR [JOBS]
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
TIDY = "clang-tidy-22"


CLANG = "clang++-22"


def without_pch(command):
    """The compile command without the build's (GCC's) precompiled header, and that header."""
    words, out, header, i = shlex.split(command), [], None, 0
    while i < len(words):
        if words[i] == "-Winvalid-pch":
            i += 1
        elif words[i] == "-include" and i + 1 < len(words) and "cmake_pch" in words[i + 1]:
            header = words[i + 1]
            i += 2
        else:
            out.append(words[i])
            i += 1
    return out, header


def language_flags(words):
    """A command's flags less its macros, its input, its output and its dependency file."""
    out, i = [], 1
    while i < len(words):
        w = words[i]
        if w in ("-o", "-c", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if not (w.startswith("-D") or w.startswith("-M")):
            out.append(w)
        i += 1
    return out


def with_clang_pch(entries, database):
    """The build's precompiled header made again with clang for the files that use it, one for
    each set of flags, so clang-tidy need not parse the test framework for every test file. A
    header clang cannot make is left out: those files are checked without one."""
    groups = {}
    for e in entries:
        if e.get("pch"):
            groups.setdefault((e["pch"], tuple(language_flags(e["words"]))), []).append(e)

    def make(item):
        (header, flags), members = item
        # Only the macros every file of the set has: clang takes more on a file's command line.
        macros = [w for w in members[0]["words"] if w.startswith("-D")]
        macros = [m for m in macros if all(m in x["words"] for x in members)]
        pch = os.path.join(database, hashlib.sha256(repr(item[0]).encode()).hexdigest()[:16] +
                           ".pch")
        # CMake's header marks itself a system header, which clang ignores in a main file.
        try:
            made = subprocess.run([CLANG, *flags, *macros,
                                   "-Wno-pragma-system-header-outside-header", "-x", "c++-header",
                                   header, "-o", pch], capture_output=True, text=True,
                                  cwd=members[0]["directory"]).returncode == 0
        except OSError:
            made = False
        if made:
            for e in members:
                e["words"][1:1] = ["-include-pch", pch]

    with concurrent.futures.ThreadPoolExecutor() as pool:
        list(pool.map(make, groups.items()))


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
    args = sys.argv[1:]
    every_file = bool(args) and args[0] == "--all"
    if every_file:
        args = args[1:]
    build = os.path.abspath(args[0] if args else "build")
    jobs = int(args[1]) if len(args) > 1 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if e["file"].startswith(ROOT + os.sep)]
    # A source that two targets compile (the tests' support in the benchmarks) is checked once.
    entries = list({e["file"]: e for e in reversed(entries)}.values())
    database = os.path.join(build, "tidy")
    os.makedirs(database, exist_ok=True)
    for e in entries:
        e["words"], e["pch"] = without_pch(e["command"])
    with_clang_pch(entries, database)
    for e in entries:
        e["command"] = shlex.join(e.pop("words"))
        e.pop("pch")
    with open(os.path.join(database, "compile_commands.json"), "w") as f:
        json.dump(entries, f, indent=1)
    deps = {} if every_file else header_deps(build)
    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True).stdout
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
        # An object not built yet has no known headers: its file is checked but not stamped.
        headers = deps.get(obj)
        key = digest([e["file"]] + (headers or []), version + config + e["command"])
        stamp = os.path.join(stamps, hashlib.sha256(e["file"].encode()).hexdigest())
        if every_file or headers is None:
            todo.append((e["file"], None, key))
            continue
        try:
            with open(stamp) as f:
                if f.read() == key:
                    continue
        except OSError:
            pass
        todo.append((e["file"], stamp, key))

    def check(item):
        source, stamp, key = item
        r = subprocess.run([TIDY, "-p", database, "--quiet", source], capture_output=True,
                           text=True)
        if r.returncode == 0 and stamp:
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
