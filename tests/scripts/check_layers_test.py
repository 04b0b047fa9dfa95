#!/usr/bin/env python3
"""The layer check fails on a scratch include across every forbidden pair: each case copies one real
file of the including folder into a scratch tree, adds the include and runs scripts/check_layers.py
on it. The unchanged copy must pass, so the failure comes from the include alone."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check_layers.py")

# (folder whose file gets the include, the header it must not include; <...> a system header)
FORBIDDEN = [
    ("kit/caller", "kit/terminal/output.h"),        # the kit's two halves
    ("kit/terminal", "kit/caller/closing.h"),
    ("kit/core", "kit/caller/start.h"),             # the core stands beneath both halves
    ("kit/core", "kit/terminal/output.h"),
    ("kit/core", "menu/menu.h"),
    ("toolkit", "kit/core/kit.h"),                  # the toolkit and the kit are peers
    ("toolkit", "menu/menu.h"),
    ("menu", "toolkit/colour_schemes.h"),
    ("editor", "kit/core/kit.h"),
    ("editor", "install/installer.h"),              # the programs are peers
    ("install", "editor/categories.h"),
    ("shell", "menu/menu.h"),
    ("menu", "shell/batch.h"),
    ("menu", "editor/categories.h"),
    ("shared", "kit/core/kit.h"),                   # nothing includes upward
    ("platform", "shared/dos_io.h"),
    ("platform", "screen/keys.h"),
    ("screen", "toolkit/colour_schemes.h"),
    ("screen", "shared/dos_io.h"),
    ("tests/support", "tests/kit/kit_fixture.h"),   # the support beneath every test
    ("tests/support", "kit/terminal/output.h"),
    ("tests/platform", "shell/batch.h"),
    ("tests/toolkit", "tests/kit/kit_fixture.h"),
    ("tests/kit", "menu/menu.h"),
    ("bench", "editor/categories.h"),
    ("bench", "tests/kit/kit_fixture.h"),
    ("fuzz", "bench/harness.h"),
    ("demo", "menu/menu.h"),
    ("shell", "<unistd.h>"),                        # POSIX calls live in platform/
    ("shell", "<sys/stat.h>"),
    ("dos", "<csignal>"),
    ("screen", "<termios.h>"),
    ("toolkit", "<poll.h>"),
    ("kit/core", "<fcntl.h>"),
    ("kit/terminal", "<sys/ioctl.h>"),
    ("kit/caller", "<signal.h>"),
    ("menu", "<pthread.h>"),
    ("editor", "<dirent.h>"),
    ("install", "<pwd.h>"),
    ("shared", "<netinet/in.h>"),
    ("hostfiles", "<langinfo.h>"),
    ("fuzz", "<sys/socket.h>"),
    ("demo", "<unistd.h>"),
]


def tracked(folder):
    out = subprocess.run(["git", "-C", ROOT, "ls-files", f"{folder}/*.cpp", f"{folder}/*.h"],
                         capture_output=True, text=True, check=True).stdout.split()
    return [p for p in out if os.path.dirname(p) == folder or folder.count("/") == 0]


def quoted(header):
    return header if header.startswith("<") else f'"{header}"'


def run_check(tree, path):
    return subprocess.run([sys.executable, CHECK, "--root", tree, path], capture_output=True,
                          text=True)


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="layers-")

    def tearDown(self):
        shutil.rmtree(self.tree)

    def copy(self, path, extra=""):
        target = os.path.join(self.tree, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, path), target)
        if extra:
            with open(target, "a", encoding="utf-8") as f:
                f.write(extra)

    def test_every_forbidden_pair_fails(self):
        for folder, header in FORBIDDEN:
            with self.subTest(folder=folder, header=header):
                if not header.startswith("<"):
                    self.assertTrue(os.path.exists(os.path.join(ROOT, header)), header)
                files = tracked(folder)
                self.assertTrue(files, f"no file in {folder}")
                path = files[0]
                self.copy(path)
                self.assertEqual(run_check(self.tree, path).returncode, 0, path)
                self.copy(path, f'\n#include {quoted(header)}\n')
                result = run_check(self.tree, path)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{folder} must not include {header}", result.stdout)

    def test_an_include_from_beneath_passes(self):
        for folder, header in [("kit/terminal", "kit/core/kit.h"), ("menu", "kit/caller/start.h"),
                               ("editor", "toolkit/colour_schemes.h"), ("tests/menu", "tests/kit/kit_fixture.h"),
                               # the POSIX headers where they belong, and the standard ones anywhere
                               ("platform", "<unistd.h>"), ("tests/shell", "<pty.h>"),
                               ("bench", "<sys/wait.h>"), ("shell", "<cerrno>"),
                               ("screen", "<curses.h>")]:
            with self.subTest(folder=folder, header=header):
                path = tracked(folder)[0]
                self.copy(path, f'\n#include {quoted(header)}\n')
                self.assertEqual(run_check(self.tree, path).returncode, 0)

    def test_a_folder_without_a_rule_and_a_header_outside_every_folder_fail(self):
        os.makedirs(os.path.join(self.tree, "newfolder"))
        with open(os.path.join(self.tree, "newfolder", "x.cpp"), "w", encoding="utf-8") as f:
            f.write('#include "platform/clock.h"\n')
        result = run_check(self.tree, "newfolder/x.cpp")
        self.assertEqual(result.returncode, 1)
        self.assertIn("no layer rule", result.stdout)
        path = tracked("shared")[0]
        self.copy(path, '\n#include "nowhere/thing.h"\n')
        result = run_check(self.tree, path)
        self.assertEqual(result.returncode, 1)
        self.assertIn("in no folder", result.stdout)

    def test_the_tree_itself_keeps_the_rule(self):
        result = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
