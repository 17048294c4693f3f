#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the lines tarvix-monitor's resource lookups write to
standard error: they name tarvix-monitor, not tarvix, so that an operator
reading a log of both knows which one wrote them.

Each test runs a copy of the built executable from a directory of its own.
Environment: as tests/app/resources_test.py, and TARVIX_MONITOR_EXE (the
built executable).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "app"))
from resources_test import ANOTHER_USER, ResourcesTest  # noqa: E402


class MonitorResourcesTest(ResourcesTest):
    PROGRAM = os.environ["TARVIX_MONITOR_EXE"]

    def test_missing_catalog_is_status_3_with_one_line_naming_the_monitor(self):
        # The side file the monitor shares with tarvix, not an archive, takes
        # the appended archive's place.
        side = os.path.join(self.bin, "tarvix.dat")
        self.write(side, b"not an archive")
        completed = self.run_tool("--login=alice")
        self.assertEqual((completed.returncode, completed.stdout), (3, b""))
        self.assertEqual(completed.stderr.decode(),
                         "tarvix-monitor: the message catalog tarvix.msg is missing or damaged (looked for in "
                         f"{self.start}, {self.bin} and {side})\n")

    def test_catalog_planted_by_another_user_is_skipped_with_one_line_naming_the_monitor(self):
        os.chmod(self.start, 0o1777)
        planted = os.path.join(self.start, "tarvix.msg")
        self.write(planted, b"a catalog of the other user's choosing")
        os.chown(planted, ANOTHER_USER, -1)
        completed = self.run_tool("--version")
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stderr.decode(), f"tarvix-monitor: not using {planted}: it belongs to another user\n")


if __name__ == "__main__":
    unittest.main()
