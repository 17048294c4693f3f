#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of tarvix-monitor's --output file across runs: a run
that ends before it signs in leaves the last report in place, so the age of
its tarvix_last_run_timestamp_seconds tells that the check stopped.

Environment: as monitor_test.py.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from monitor_test import MonitorTest  # noqa: E402


class MonitorOutputTest(MonitorTest):
    ADDRESS = "127.0.0.86"

    def test_run_without_a_password_leaves_the_last_report_in_place(self):
        self.start_service(hosts_json="[]")
        output = os.path.join(self.work, "tarvix.prom")
        completed = self.monitor("--format=prometheus", "--empty=ok", "--output", output)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        with open(output, "rb") as written:
            report = written.read()
        self.assertIn(b'\ntarvix_up{login="alice",service="127.0.0.86"} 1\n', report)
        completed = self.monitor("--format=prometheus", "--output", output, password=None)
        self.assertEqual((completed.returncode, completed.stdout),
                         (3, b"TARVIX UNKNOWN - no password: standard input holds no password\n"))
        self.assertEqual(completed.stderr, b"tarvix-monitor: standard input holds no password\n")
        with open(output, "rb") as kept:
            self.assertEqual(kept.read(), report)


if __name__ == "__main__":
    unittest.main()
