#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the largest answers the service may send: reading
them stays within a small machine's memory."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import SANITIZED, CheckRunTest, limits  # noqa: E402

BODY_BOUND = 64 << 20


class LargeAnswerTest(CheckRunTest):
    ADDRESS = "127.0.0.91"

    def test_answer_of_empty_hosts_up_to_the_body_bound_is_refused_within_the_memory_limit(self):
        if SANITIZED:
            self.skipTest("the sanitizers reserve more address space than the limit allows")
        # [{},{},...,{}] of exactly the body bound: 22369621 hosts.
        body = os.path.join(self.work, "hosts.json")
        with open(body, "wb") as hosts:
            hosts.write(b"[{}" + b",{}" * ((BODY_BOUND - 4) // 3) + b"]")
        self.assertEqual(os.path.getsize(body), BODY_BOUND)
        self.start_service(body_file=body)
        # Reading every host's values would take about 6 GB.
        completed = subprocess.run([self.tool, *self.sign_in()], capture_output=True, stdin=subprocess.DEVNULL,
                                   cwd=self.work, timeout=120, env=dict(os.environ, TMPDIR=self.tmpdir),
                                   preexec_fn=limits(address_space=1 << 30))
        self.assertEqual((completed.returncode, completed.stderr), (2, b""))
        self.assertEqual(completed.stdout.decode().splitlines()[0],
                         "Error 0x640004: Failed to parse json: the answer lists more than 1000000 hosts")
        self.assertEqual(os.listdir(self.tmpdir), [])


if __name__ == "__main__":
    unittest.main()
