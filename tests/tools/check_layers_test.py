#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The layer check against a small tree of three libraries: clean it passes,
and each planted wrong edge is refused with the file and the edge named.

Environment: TARVIX_SOURCE_DIR (for tools/check_layers.py).
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tools", "check_layers.py")

TABLE = """| Layer | Library | Sources | May use |
|---|---|---|---|
| 0 | `tarvix_low` | `low/` | |
| 1 | `tarvix_mid` | `mid/` | `tarvix_low` |
| 2 | `tarvix_top` | `top/` | `tarvix_mid` `tarvix_low` |
"""

CLEAN = {
    "docs/layers.md": TABLE,
    "low/CMakeLists.txt": "add_library(tarvix_low STATIC low.cpp)\n",
    "low/low.h": "#pragma once\n",
    "low/low.cpp": '#include "low/low.h"\n',
    "mid/CMakeLists.txt": "add_library(tarvix_mid STATIC mid.cpp)\n"
                          "target_link_libraries(tarvix_mid PUBLIC tarvix_low ZLIB::ZLIB)\n",
    "mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "mid/mid.cpp": '#include "mid/mid.h"\n',
    "top/CMakeLists.txt": "add_library(tarvix_top STATIC top.cpp)\n"
                          "target_link_libraries(tarvix_top\n  PUBLIC tarvix_mid\n  PRIVATE tarvix_low)\n",
    "top/top.cpp": '#include "mid/mid.h"\n#include "low/low.h"\n',
    "tests/CMakeLists.txt": "target_link_libraries(any_test PRIVATE tarvix_top tarvix_low)\n",
}


def run_check(changes):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**CLEAN, **changes}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=30)


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        result = run_check({})
        self.assertEqual((result.returncode, result.stdout), (0, result.stdout), result.stdout)
        self.assertIn("every edge goes down", result.stdout)

    def test_wrong_edges_are_named(self):
        cases = [
            ("upward include", {"low/low.cpp": '#include "low/low.h"\n#include "mid/mid.h"\n'},
             'low/low.cpp:2: #include "mid/mid.h": docs/layers.md does not allow '
             "tarvix_low (layer 0) -> tarvix_mid (layer 1)"),
            ("include of a library not linked",
             {"top/CMakeLists.txt": "add_library(tarvix_top STATIC top.cpp)\n"
                                    "target_link_libraries(tarvix_top PUBLIC tarvix_mid)\n"},
             'top/top.cpp:2: #include "low/low.h": tarvix_top does not link tarvix_low'),
            ("upward link", {"low/CMakeLists.txt": "add_library(tarvix_low STATIC low.cpp)\n"
                                                   "target_link_libraries(tarvix_low PUBLIC tarvix_top)\n"},
             "low/CMakeLists.txt: tarvix_low links tarvix_top: docs/layers.md does not allow "
             "tarvix_low -> tarvix_top"),
            ("link multiplicity",
             {"mid/CMakeLists.txt": CLEAN["mid/CMakeLists.txt"] +
              "set_property(TARGET tarvix_mid PROPERTY LINK_INTERFACE_MULTIPLICITY 3)\n"},
             "mid/CMakeLists.txt: sets LINK_INTERFACE_MULTIPLICITY: a library graph without a cycle needs none"),
            ("table with an upward edge", {"docs/layers.md": TABLE.replace(
                "| `low/` | |", "| `low/` | `tarvix_top` |")},
             "docs/layers.md: tarvix_low (layer 0) may use tarvix_top (layer 2): "
             "edges go only to lower layers"),
            ("library without a row",
             {"mid/CMakeLists.txt": CLEAN["mid/CMakeLists.txt"] + "add_library(tarvix_extra STATIC x.cpp)\n"},
             "mid/CMakeLists.txt: target tarvix_extra has no row in docs/layers.md"),
            ("lower row inside a higher folder", {
                "docs/layers.md": TABLE + "| 0 | `tarvix_inner` | `top/inner/` | |\n",
                "top/inner/CMakeLists.txt": "add_library(tarvix_inner STATIC inner.cpp)\n"},
             "docs/layers.md: tarvix_inner (layer 0) lies inside top/ of tarvix_top (layer 2): "
             "a folder holds only rows above its own"),
            ("include from outside the libraries", {"mid/mid.cpp": '#include "tests/support.h"\n'},
             'mid/mid.cpp:1: #include "tests/support.h": names no library of docs/layers.md'),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                result = run_check(changes)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected + "\n", result.stdout)
                self.assertIn("1 edge(s) not allowed by docs/layers.md", result.stdout)


if __name__ == "__main__":
    unittest.main()
