#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the error report's texts that come from outside the
program: they keep the report's lines and cannot drive the terminal."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_run_test import CheckRunTest  # noqa: E402

# Clears the screen, turns the text red and sets the window title.
HOSTILE_NAME = "\x1b[2J\x1b[31mFAKE\x1b]0;pwned\x07"


class HostileCertificateTest(CheckRunTest):
    ADDRESS = "127.0.0.90"

    def test_certificate_name_in_the_library_message_is_escaped(self):
        # From the trusted CA, but named for no host: the name mismatch is
        # reported with the certificate's name in the library's text.
        self.start_service(common_name=HOSTILE_NAME, hosts_json="[]")
        completed = self.run_tool(*self.sign_in())
        self.assertEqual((completed.returncode, completed.stderr), (2, b""))
        lines = completed.stdout.decode("latin-1").split("\n")
        self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
        self.assertRegex(lines[1], r"^\| line info: 0x[0-9a-f]+$")
        self.assertEqual(lines[2:4], ["| $module: tarvix_vs_s_48909", "|"])
        self.assertIn("| error 0x226003c: SSL: certificate subject name "
                      "'\\x1B[2J\\x1B[31mFAKE\\x1B]0;pwned\\x07' does not match", lines[4])
        self.assertRegex(lines[5], r"^\| line info: 0x[0-9a-f]+$")
        self.assertEqual(lines[6:], ["| $module: tarvix_vs_s_48909", ""])
        for control in b"\x1b\x07\r":
            self.assertNotIn(control, completed.stdout)


if __name__ == "__main__":
    unittest.main()
