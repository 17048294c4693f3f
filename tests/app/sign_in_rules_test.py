#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the rules that guard the credentials and the checks:
where the credentials may go, what stays of them in the process, how the
login is trimmed, how long an address is waited for, and how a hang-up ends
the run."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import (  # noqa: E402
    LOGIN, MAKE_ARCHIVE, PASSWORD, CheckRunTest, Service, full_listener, read_within, resource_files,
    unaccepting_listener)
from check_run_test import FaultTest  # noqa: E402


class SignInRulesTest(CheckRunTest):
    ADDRESS = "127.0.0.94"
    OTHER_ADDRESS = "127.0.0.95"

    def start_other_service(self, address, **options):
        """A second service with a CA of its own, which the tool trusts too."""
        work = os.path.join(self.work, "other-" + address + "-" + str(options.get("port", 443)))
        os.mkdir(work)
        service = Service(work, address, ca_name="Tarvix other origin CA", **options)
        self.services.append(service)
        cas = [os.path.join(self.services[0].cert_dir, "ca.pem"), os.path.join(service.cert_dir, "ca.pem")]
        subprocess.run([sys.executable, MAKE_ARCHIVE, self.tool + ".dat", *resource_files(),
                        "--certificate", cas[0], "--certificate", cas[1], "--certificate", cas[0]], check=True)
        return service

    def test_redirect_to_another_origin_carries_no_credentials(self):
        rows = [("another host", self.OTHER_ADDRESS, 443, f"https://{self.OTHER_ADDRESS}/moved/hosts"),
                ("another port", self.ADDRESS, 8443, f"https://{self.ADDRESS}:8443/moved/hosts")]
        for origin, address, port, location in rows:
            with self.subTest(origin=origin):
                first = self.start_service(redirect_to=location, hosts_json="[]")
                other = self.start_other_service(address, port=port, login=None, hosts_json="[]")
                self.assertRun(self.run_tool(*self.sign_in()), b"")
                self.assertIn("Authorization", first.requests()[0]["headers"])
                self.assertEqual(len(other.requests()), 1)
                self.assertNotIn("authorization", {name.lower() for name in other.requests()[0]["headers"]})
                for service in (other, first):
                    service.stop()
                self.services.clear()

    def test_https_written_in_any_case_follows_no_redirect_to_plain_http(self):
        service = self.start_service(redirect_to=f"http://{self.ADDRESS}:8080/moved/hosts", plain_port=8080,
                                     hosts_json="[]")
        for scheme in ("HTTPS", "Https"):
            with self.subTest(scheme=scheme):
                completed = self.run_tool(f"-h={scheme}://{self.ADDRESS}", "-u=" + LOGIN, "-p=" + PASSWORD)
                self.assertEqual(completed.returncode, 2)
                lines = completed.stdout.decode("latin-1").splitlines()
                self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
                self.assertRegex(lines[4], r"^\| error 0x2260001: ")
        self.assertEqual({request["scheme"] for request in service.requests()}, {"https"})

    def test_every_password_option_is_wiped_to_its_last_byte(self):
        service = self.start_service(delay=30, hosts_json="[]")
        arguments = ["-h=https://" + self.ADDRESS, "-u=" + LOGIN, "/p:first-secret", "-p=" + PASSWORD]
        process = subprocess.Popen([self.tool, *arguments], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
        try:
            # The arguments are wiped before the sign-in, which the service holds.
            deadline = time.monotonic() + 20
            while not service.requests() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(service.requests(), "the request never arrived")
            with open(f"/proc/{process.pid}/cmdline", "rb") as cmdline:
                shown = cmdline.read()
        finally:
            process.kill()
            process.communicate()
        wiped = [self.tool.encode(), arguments[0].encode(), arguments[1].encode(),
                 b"/p:" + b"\0" * len("first-secret"), b"-p=" + b"\0" * len(PASSWORD)]
        self.assertEqual(shown, b"\0".join(wiped) + b"\0")

    def test_login_with_blanks_at_either_end_signs_in_trimmed(self):
        service = self.start_service(hosts_json="[]")
        for login in ("  " + LOGIN, LOGIN + "\t ", " \n\v" + LOGIN + "\f\r "):
            with self.subTest(login=login):
                self.assertRun(self.run_tool("-h=https://" + self.ADDRESS, "-u=" + login, "-p=" + PASSWORD), b"")
        self.assertEqual({request["basic_credentials_hex"] for request in service.requests()},
                         {f"{LOGIN}:{PASSWORD}".encode().hex()})


class ProbeWaitTest(CheckRunTest):
    ADDRESS = "127.0.0.96"

    def test_address_that_answers_after_seconds_is_reached(self):
        with full_listener() as (port, release):
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "port": port}]))
            process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=self.work,
                                       env=dict(os.environ, TMPDIR=self.tmpdir))
            line = f"Check for 127.0.0.1 {port}".encode()
            shown = read_within(process.stdout, len(line), seconds=20)
            # Two seconds into the attempt: its SYN of the third second gets in,
            # which a wait of one second would not see.
            releaser = threading.Timer(2.0, release)
            releaser.start()
            try:
                output, errors = process.communicate(timeout=30)
            finally:
                releaser.cancel()
                releaser.join()
        self.assertEqual((process.returncode, shown + output, errors),
                         (0, line + b" Ok\n\t127.0.0.1 Ok\n", b""))


class HangUpTest(CheckRunTest):
    ADDRESS = "127.0.0.97"

    def test_hang_up_during_a_check_ends_the_run_like_an_interrupt(self):
        with unaccepting_listener() as port:
            service = self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "port": port}]))
            FaultTest.interrupt_during_probe(self, service, port, signal.SIGHUP)


if __name__ == "__main__":
    unittest.main()
