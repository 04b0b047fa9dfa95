#!/usr/bin/env python3
"""The naming rule's check fails on a wrongly named declaration of every kind: each case writes a
small file into a scratch copy of one folder (with every .clang-tidy of the tree at its place) and
runs clang-tidy on it. The rightly named form must pass, so the failure comes from the name alone."""
import concurrent.futures
import importlib.util
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tidy_program():
    """The clang-tidy that make tidy runs."""
    spec = importlib.util.spec_from_file_location("tidy", os.path.join(ROOT, "scripts", "tidy.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.TIDY


TIDY = tidy_program()

# (folder, the declaration named by the rule, the same named against it, what the check names)
CASES = [
    ("toolkit", "struct FormField {};", "struct form_field {};", "struct 'form_field'"),
    ("screen", "enum class Shade { Light };", "enum class Shade { light };",
     "scoped enum constant 'light'"),
    ("tests/kit", "enum Step { FIRST };", "enum Step { First };", "enum constant 'First'"),
    ("platform", "constexpr int MAX_NODES = 8;", "constexpr int max_nodes = 8;",
     "constexpr variable 'max_nodes'"),
    ("shell", "int words(int word_count) { return word_count; }",
     "int words(int WordCount) { return WordCount; }", "parameter 'WordCount'"),
    ("kit/terminal", "class Port { int handle_ = 0; public: int get() const { return handle_; } };",
     "class Port { int handle = 0; public: int get() const { return handle; } };",
     "private member 'handle'"),
    ("kit/caller", "void close_call();", "void CloseCall();", "global function 'CloseCall'"),
    ("editor", "struct Report { void write_line(); };", "struct Report { void WriteLine(); };",
     "method 'WriteLine'"),
    # The programs' operations, and the helpers inside their files.
    ("menu", "void LaunchDoor();", "void launch_door();", "global function 'launch_door'"),
    ("install", "namespace { int ask_text() { return 0; } } int RunInstaller() { return ask_text(); }",
     "namespace { int AskText() { return 0; } } int RunInstaller() { return AskText(); }",
     "function 'AskText'"),
    # A record's fields, and the kit's records.
    ("shared", "struct DoorRecord { int DoorSecurity = 0; };",
     "struct DoorRecord { int door_security = 0; };", "public member 'door_security'"),
    ("kit/core", "struct ConsoleState { bool chat_active = false; };",
     "struct ConsoleState { bool ChatActive = false; };", "member 'ChatActive'"),
    # A name listed as an exception passes; its neighbour does not.
    ("kit/core", "struct CallerState { bool CallEnded = false; };",
     "struct CallerState { bool CallOver = false; };", "member 'CallOver'"),
    ("platform", "int FindMasterEnvironment();", "int FindMasterBlock();",
     "global function 'FindMasterBlock'"),
]


def configs():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", ".clang-tidy", "*/.clang-tidy"],
                         capture_output=True, text=True, check=True).stdout.split()
    return out


def tidy(path):
    return subprocess.run([TIDY, "--quiet", path, "--", "-std=c++20", "-xc++"],
                          capture_output=True, text=True)


class NamingCheck(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="naming-")
        for config in configs():
            target = os.path.join(self.tree, config)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, config), target)

    def tearDown(self):
        shutil.rmtree(self.tree)

    def write(self, folder, name, text):
        path = os.path.join(self.tree, folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + "\n")
        return path

    def test_every_wrong_name_fails(self):
        runs = []
        for i, (folder, right, wrong, _) in enumerate(CASES):
            runs.append(self.write(folder, f"right{i}.cpp", right))
            runs.append(self.write(folder, f"wrong{i}.cpp", wrong))
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = list(pool.map(tidy, runs))
        for i, (folder, right, wrong, named) in enumerate(CASES):
            with self.subTest(folder=folder, wrong=wrong):
                passed, failed = results[2 * i], results[2 * i + 1]
                self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)
                self.assertNotEqual(failed.returncode, 0, failed.stdout)
                self.assertIn(f"invalid case style for {named}", failed.stdout)

    def test_every_folder_config_inherits_the_rule(self):
        folders = [c for c in configs() if c != ".clang-tidy"]
        self.assertTrue(folders)
        for config in folders:
            with self.subTest(config=config), open(os.path.join(ROOT, config)) as f:
                self.assertIn("InheritParentConfig: true", f.read())


if __name__ == "__main__":
    unittest.main()
