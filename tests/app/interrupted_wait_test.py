#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""An interrupt signal sent while the tool waits ends the wait and the run.

Each test sends the signal once the wait is under way, and allows the run a
generous deadline to end; a wait that does not watch for the signal lasts
far longer than that.
"""

import contextlib
import json
import os
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import HOLD_SHIM, CheckRunTest, communicate_within, wait_for_file  # noqa: E402


class SignInWaitTest(CheckRunTest):
    ADDRESS = "127.0.0.142"

    def test_interrupt_while_the_transfer_waits_for_the_answer(self):
        # The answer comes long after the deadline.
        service = self.start_service(delay=120, hosts_json="[]")
        mark = os.path.join(self.work, "held")
        # Every wait on the service's socket lasts until the socket or another
        # polled descriptor is ready, as a wait for a slow answer does.
        held = {"LD_PRELOAD": HOLD_SHIM, "TARVIX_HOLD": "wait:443", "TARVIX_HOLD_MARK": mark,
                "ASAN_OPTIONS": "verify_asan_link_order=0"}
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(mark)
                asked = len(service.requests())
                process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=self.work,
                                           env=dict(os.environ, TMPDIR=self.tmpdir, **held))
                self.assertTrue(wait_for_file(mark), "the transfer never waited on the service's socket")
                self.assertTrue(self.wait_until(lambda: len(service.requests()) > asked),
                                "the request never reached the service")
                process.send_signal(signal_number)
                output, errors = communicate_within(self, process, 10)
                self.assertEqual((process.returncode, output, errors), (128 + signal_number, b"", b""))
                self.assertEqual(os.listdir(self.tmpdir), [])

    def wait_until(self, condition, seconds=20):
        deadline = time.monotonic() + seconds
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.05)
        return condition()


@contextlib.contextmanager
def silent_name_server(address):
    """A DNS server on UDP port 53 of the address that takes every query and
    answers none; yields the socket the queries arrive on."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as server:
        try:
            server.bind((address, 53))
        except PermissionError:
            raise unittest.SkipTest("binding port 53 needs root")
        yield server


class NameLookupWaitTest(CheckRunTest):
    ADDRESS = "127.0.0.143"
    NAME_SERVER = "127.0.0.144"

    def test_interrupt_during_a_name_lookup_that_gets_no_answer(self):
        self.start_service(hosts_json=json.dumps([{"host": "slow.example", "port": 7000}]))
        resolv_conf = os.path.join(self.work, "resolv.conf")
        with open(resolv_conf, "w") as conf:
            # One try that outlasts the deadline many times.
            conf.write(f"nameserver {self.NAME_SERVER}\noptions timeout:30 attempts:1\n")
        with silent_name_server(self.NAME_SERVER) as server:
            for signal_number in (signal.SIGINT, signal.SIGHUP):
                with self.subTest(signal=signal_number):
                    process = subprocess.Popen(
                        ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"',
                         resolv_conf, self.tool, *self.sign_in()],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                        cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
                    server.settimeout(20)
                    try:
                        query, _ = server.recvfrom(512)
                    except socket.timeout:
                        process.kill()
                        process.communicate()
                        self.fail("the tool never asked the name server")
                    self.assertIn(b"\x04slow\x07example\x00", query)
                    process.send_signal(signal_number)
                    output, errors = communicate_within(self, process, 10)
                    self.assertEqual((process.returncode, output, errors),
                                     (128 + signal_number, b"Check for slow.example 7000", b""))
                    self.assertEqual(os.listdir(self.tmpdir), [])
                    self.drain(server)

    @staticmethod
    def drain(server):
        server.setblocking(False)
        with contextlib.suppress(BlockingIOError):
            while True:
                server.recvfrom(512)


if __name__ == "__main__":
    unittest.main()
