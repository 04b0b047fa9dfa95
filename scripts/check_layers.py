#!/usr/bin/env python3
"""Checks the layer rule (docs/architecture.md): every folder with code includes only from its own
folder and the folders it stands on, directly or through them. Folders beside each other (the two
halves of the kit, the three programs, the toolkit and the menu) never include each other. A folder
with code that has no rule here, or an include that names no folder of the tree, is an error.
POSIX calls live in platform/: a POSIX or Linux system header anywhere else is an error, except in
the tests and benchmarks, which drive real terminals, sockets and processes from outside.

Usage: check_layers.py [--root DIR] [FILE...]  (default: every tracked .h and .cpp under the root)"""
import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The folders each folder stands on directly; it may include from them and from whatever they stand on.
STANDS_ON = {
    "platform": [],
    "screen": ["platform"],
    "shared": ["platform"],
    "toolkit": ["screen"],
    "kit/core": ["shared", "screen"],
    "kit/caller": ["kit/core"],
    "kit/terminal": ["kit/core"],
    "menu": ["kit/caller", "kit/terminal"],
    "editor": ["toolkit", "shared"],
    "install": ["toolkit", "shared"],
    "shell": ["screen"],  # the node's console under CTTY is the screen layer's local console
    "hostfiles": ["kit/core"],  # the host files' record layouts are the kit's
    "dos": ["screen"],  # the node's console shows the door through the screen layer's local console
    "demo": ["install", "hostfiles"],
    "tests/support": ["kit/core"],
    "tests/platform": ["platform", "tests/support"],
    "tests/creating_open": ["platform", "tests/support"],
    "tests/screen": ["screen", "tests/support"],
    "tests/shared": ["shared", "tests/support"],
    "tests/toolkit": ["toolkit", "tests/support"],
    "tests/kit": ["kit/caller", "kit/terminal", "tests/support"],
    "tests/menu": ["menu", "tests/kit"],
    "tests/editor": ["editor", "tests/toolkit"],
    "tests/install": ["install", "tests/toolkit"],
    "tests/shell": ["shell", "tests/support"],
    "tests/hostfiles": ["hostfiles", "tests/support"],
    "tests/dos": ["dos", "tests/support"],
    "tests/e2e": ["menu", "editor", "install", "shell", "hostfiles", "dos", "tests/kit", "tests/toolkit"],
    "bench": ["kit/caller", "kit/terminal", "tests/support"],
    "fuzz": ["menu", "editor", "install", "shell", "hostfiles", "dos", "tests/support"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')

# The system headers that only platform/ includes: POSIX's and Linux's own (the C and C++ standard
# headers, ncursesw's and the test libraries' are everyone's).
POSIX_HEADERS = {
    "aio.h", "csignal", "dirent.h", "dlfcn.h", "fcntl.h", "fnmatch.h", "ftw.h", "glob.h", "grp.h",
    "iconv.h", "langinfo.h", "libgen.h", "mqueue.h", "netdb.h", "nl_types.h", "poll.h", "pthread.h",
    "pty.h", "pwd.h", "sched.h", "semaphore.h", "signal.h", "spawn.h", "strings.h", "syslog.h",
    "termios.h", "ucontext.h", "unistd.h", "utime.h", "utmp.h", "utmpx.h", "wordexp.h",
}
POSIX_HEADER_FOLDERS = ("sys/", "arpa/", "net/", "netinet/", "linux/", "asm/")
# The folders that may include them.
POSIX_ALLOWED = ("platform", "tests", "bench")


def is_posix_header(name):
    return name in POSIX_HEADERS or name.startswith(POSIX_HEADER_FOLDERS)


def may_include_posix(folder):
    return any(folder == f or folder.startswith(f + "/") for f in POSIX_ALLOWED)


def allowed(folder):
    """The folder itself and everything it stands on, directly or not."""
    seen, todo = {folder}, list(STANDS_ON[folder])
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(STANDS_ON[f])
    return seen


def folder_of(path):
    """The longest folder of the rule that holds path, or None."""
    best = None
    for folder in STANDS_ON:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "*.h", "*.cpp"], capture_output=True,
                             text=True, check=True).stdout.split()
        if out:
            return out
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in files:
            if name.endswith((".h", ".cpp")):
                found.append(os.path.relpath(os.path.join(base, name), root))
    return sorted(found)


def check(root, paths):
    wrong = []
    for path in paths:
        folder = folder_of(path)
        if folder is None:
            wrong.append(f"{path}: its folder has no layer rule in scripts/check_layers.py")
            continue
        may = allowed(folder)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                system = SYSTEM_INCLUDE.match(line)
                if system and is_posix_header(system.group(1)) and not may_include_posix(folder):
                    wrong.append(f"{path}:{number}: {folder} must not include <{system.group(1)}>: "
                                 "POSIX calls live in platform/")
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                target_folder = folder_of(target)
                if target_folder is None:
                    wrong.append(f"{path}:{number}: {target} is in no folder of the layer rule")
                elif target_folder not in may:
                    wrong.append(f"{path}:{number}: {folder} must not include {target}")
    return wrong


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=ROOT)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    wrong = check(args.root, args.files or sources(args.root))
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
