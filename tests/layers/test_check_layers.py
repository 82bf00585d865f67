#!/usr/bin/env python3
"""The layering check catches what it is there for: each planted fault, in a copy of the sources,
makes it fail naming the fault, and the sources as they are pass.

Usage: test_check_layers.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")
SOURCE = None


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp(prefix="morvi-layers-")
        for top in ("app", "script", "shell", "graphics", "music", "platform"):
            shutil.copytree(os.path.join(SOURCE, top), os.path.join(cls.tree, top), symlinks=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def plant(self, path, text):
        full = os.path.join(self.tree, path)
        self.addCleanup(os.remove, full)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def test_the_sources_pass(self):
        status, out = run_check(SOURCE)
        self.assertEqual(status, 0, out)

    def test_each_planted_fault_fails_naming_it(self):
        cases = [
            # (file planted, its text, words the finding must hold)
            ("app/Planted.cpp", '#include <fstream>\nstd::ifstream f("dat/story.txt");\n',
             "app/Planted.cpp:1: opens or asks about files by itself"),
            ("app/reader/Planted.cpp", 'void f() { std::FILE* x = fopen("a", "r"); }\n',
             "app/reader/Planted.cpp:1: opens or asks about files"),
            ("script/Planted.cpp", "bool f() { return std::filesystem::exists(\"a\"); }\n",
             "script/Planted.cpp:1: opens or asks about files"),
            ("platform/midi/Planted.cpp", 'void f() { std::ofstream("x") << 1; }\n',
             "platform/midi/Planted.cpp:1: opens or asks about files"),
            ("graphics/Planted.cpp", "#include <SDL.h>\n",
             "graphics/Planted.cpp:1: includes the system's <SDL.h>"),
            ("app/author/Planted.cpp", "#include <sys/stat.h>\n",
             "includes the system's <sys/stat.h>"),
            ("app/reader/Planted.h", '#pragma once\n#include "app/UnitCommon.h"\n',
             "units include each other round a circle"),
            ("platform/text/Planted.h", '#pragma once\n#include "platform/sdl/SdlBackend.h"\n',
             "libraries include each other round a circle"),
        ]
        for path, text, words in cases:
            with self.subTest(path=path, words=words):
                self.plant(path, text)
                # The circles need an include back: the unit cycle goes through a header that
                # the planted one's includer already includes; the library cycle through sdl,
                # which uses text.
                if "UnitCommon" in text:
                    self.plant("app/reader/PlantedBack.h", '#pragma once\n#include "app/reader/Planted.h"\n')
                    with open(os.path.join(self.tree, "app/UnitCommon.h"), encoding="utf-8") as f:
                        original = f.read()
                    self.addCleanup(self.restore, "app/UnitCommon.h", original)
                    with open(os.path.join(self.tree, "app/UnitCommon.h"), "a", encoding="utf-8") as f:
                        f.write('#include "app/reader/PlantedBack.h"\n')
                status, out = run_check(self.tree)
                self.assertEqual(status, 1, out)
                self.assertIn(words, out)
            self.doCleanups()

    def test_a_picture_of_the_layers_that_is_not_the_trees_fails(self):
        with open(os.path.join(SOURCE, "docs", "architecture.md"), encoding="utf-8") as f:
            doc = f.read()
        os.makedirs(os.path.join(self.tree, "docs"), exist_ok=True)
        self.plant("docs/architecture.md", doc)
        status, out = run_check(self.tree)
        self.assertEqual(status, 0, out)
        with open(os.path.join(self.tree, "docs", "architecture.md"), "w", encoding="utf-8") as f:
            f.write(doc.replace("shell       uses  components", "shell       uses  components, sdl"))
        status, out = run_check(self.tree)
        self.assertEqual(status, 1, out)
        self.assertIn("docs/architecture.md: the picture of the layers is not the tree's", out)

    def test_comments_strings_and_tests_are_not_findings(self):
        self.plant("app/Quiet.cpp",
                   '// std::ifstream in a comment\nconst char* s = "fopen(x)";\n/* #include <SDL.h> */\n')
        os.makedirs(os.path.join(self.tree, "app/tests"), exist_ok=True)
        self.plant("app/tests/QuietTest.cpp", '#include <fstream>\n#include <unistd.h>\n')
        status, out = run_check(self.tree)
        self.assertEqual(status, 0, out)

    def restore(self, path, text):
        with open(os.path.join(self.tree, path), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
