#!/usr/bin/env python3
"""docs/architecture.md stays true to the tree: every file it names exists, and every folder of
the layer rule appears in it."""
import importlib.util
import os
import re
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOC = os.path.join(ROOT, "docs", "architecture.md")


def layer_rule():
    spec = importlib.util.spec_from_file_location("check_layers",
                                                  os.path.join(ROOT, "scripts", "check_layers.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.STANDS_ON


class ArchitectureDoc(unittest.TestCase):
    def setUp(self):
        with open(DOC, encoding="utf-8") as f:
            self.text = f.read()

    def test_every_file_named_exists(self):
        named = set(re.findall(r"`([a-z_]+(?:/[a-z_<>]+)*/[a-z0-9_]+\.(?:cpp|h|py))`", self.text))
        self.assertTrue(named)
        for path in sorted(named):
            with self.subTest(path=path):
                self.assertTrue(os.path.exists(os.path.join(ROOT, path)), path)

    def test_every_folder_of_the_rule_is_drawn(self):
        for folder in layer_rule():
            if folder.startswith("tests/") and folder not in ("tests/support", "tests/e2e"):
                continue  # drawn once, as tests/<layer>
            with self.subTest(folder=folder):
                self.assertRegex(self.text, re.escape(folder) + r"/?")


if __name__ == "__main__":
    unittest.main()
