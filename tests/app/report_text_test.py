#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the error report's texts that come from outside the
program: they keep the report's lines and cannot drive the terminal."""

import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import CheckRunTest  # noqa: E402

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

    def test_line_ends_in_the_library_message_cannot_forge_a_record(self):
        rows = [  # the certificate's name, as the report shows it
            ("x\n\nerror 0x640002: Credentials incorrect", "x\\x0A\\x0Aerror 0x640002: Credentials incorrect"),
            ("x\r\n| error 0x640002: y", "x\\x0D\\x0A| error 0x640002: y"),
            ("x\u2028error 0x640002\u2029y", "x\\u2028error 0x640002\\u2029y"),
        ]
        for name, shown in rows:
            with self.subTest(name=name):
                service = self.start_service(common_name=name, hosts_json="[]")
                completed = self.run_tool(*self.sign_in())
                service.stop()
                self.services.clear()
                shutil.rmtree(service.cert_dir)
                self.assertEqual((completed.returncode, completed.stderr), (2, b""))
                lines = completed.stdout.decode().split("\n")
                self.assertEqual(len(lines), 8, lines)
                self.assertEqual(len(completed.stdout.decode().splitlines()), 7)
                self.assertIn(f"'{shown}' does not match", lines[4])
                self.assertEqual([line for line in lines if "error 0x" in line.lower()],
                                 ["Error 0x2470001: HTTP transfer error", lines[4]])


class HostileHostTest(CheckRunTest):
    ADDRESS = "127.0.0.98"

    def test_unicode_line_ends_bidirectional_controls_and_backslashes_in_host_texts_are_escaped(self):
        rows = [
            ("127.0.0.1 1 Ok\u2028\tfake Ok\u2029Check for bank.example 443 Ok",
             "127.0.0.1 1 Ok\\u2028\\x09fake Ok\\u2029Check for bank.example 443 Ok"),
            ("db.example\u202ekO", "db.example\\u202EkO"),
            ("\u061c\u200e\u200f\u202a\u2066\u2069x", "\\u061C\\u200E\\u200F\\u202A\\u2066\\u2069x"),
            # A name that holds a written escape, and one that holds ESC.
            ("a\\x1Bb", "a\\x5Cx1Bb"),
            ("a\x1bb", "a\\x1Bb"),
        ]
        self.start_service(hosts_json=json.dumps([{"host": sent, "port": 7000} for sent, _ in rows]))
        completed = self.run_tool(*self.sign_in())
        self.assertRun(completed, "".join(f"Check for {shown} 7000 FAILED\n" for _, shown in rows).encode(),
                       "".join(f"ERROR: Can't resolve {shown}\n" for _, shown in rows).encode())
        # Not even a reader that splits on Unicode line ends finds a line more.
        self.assertEqual(len(completed.stdout.decode().splitlines()), len(rows))


if __name__ == "__main__":
    unittest.main()
