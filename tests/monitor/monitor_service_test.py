#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of what tarvix-monitor watches of the service itself:
the certificate chain it presents (made by the local service for each test:
valid 100, 9 or 1 day, or with an intermediate that expires first), the
times of the sign-in's phases, a CA file trusted for one run, and the port
the URL names. Every format is read as its consumers read it.

Environment: as tests/monitor/monitor_test.py.
"""

import datetime
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from monitor_test import MonitorTest, STATUS  # noqa: E402
from e2e_fixture import EXECUTABLE, LOGIN, PASSWORD  # noqa: E402

DAY = 86400
PHASES = ["resolve", "connect", "tls", "processing", "transfer"]


def expiry_date(days):
    """The UTC date a certificate made now for days expires on."""
    return (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days)).strftime("%Y-%m-%d")


class MonitorCertificateTest(MonitorTest):
    """The earliest expiry of the presented chain, with --certificate-days."""
    ADDRESS = "127.0.0.86"

    def restart_service(self, **options):
        """A service with certificates of its own, made from nothing."""
        for service in self.services:
            service.stop()
            shutil.rmtree(service.cert_dir, ignore_errors=True)
        self.services = []
        return self.start_service(**options)

    def reports(self, *options):
        """The plugin line's word and text, the JSON report and the textfile's families of one service."""
        word, text, data, lines = self.assertPluginOutput(self.monitor("--empty=ok", *options))
        report = self.json_report(self.monitor("--format=json", "--empty=ok", *options))
        completed = self.monitor("--format=prometheus", "--empty=ok", *options)
        return word, text, lines, report, self.prometheus(completed.stdout.decode())

    def test_days_left_give_the_state_combined_with_the_hosts_by_the_worst(self):
        # The days carry half a day more, so the whole days left are the
        # ones named whenever the check runs.
        cases = [  # leaf days, intermediate days, expected word, the days left, whose certificate
            (100.5, None, "OK", 100, "CN = " + self.ADDRESS),
            (9.5, None, "WARNING", 9, "CN = " + self.ADDRESS),
            (1.5, None, "CRITICAL", 1, "CN = " + self.ADDRESS),
            (100.5, 9.5, "WARNING", 9, "CN = Tarvix test CA intermediate"),
        ]
        for leaf, intermediate, expected, days_left, subject in cases:
            with self.subTest(leaf=leaf, intermediate=intermediate):
                self.restart_service(hosts_json="[]", valid_days=leaf, intermediate_days=intermediate)
                word, text, lines, report, families = self.reports("--certificate-days=30,7")
                self.assertEqual(word, expected)
                self.assertEqual(report["status"], expected)
                unit = "day" if days_left == 1 else "days"
                named = f"certificate expires in {days_left} {unit} ({expiry_date(days_left + 0.5)})"
                if expected == "OK":
                    self.assertEqual((text, lines), ("the account lists no hosts", []))
                else:
                    self.assertEqual(text, named + ", the account lists no hosts")
                    self.assertEqual(len(lines), 1, lines)
                    self.assertRegex(lines[0], rf"^certificate {subject} issued by CN = \S.* expires "
                                               r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
                certificate = report["certificate"]
                self.assertEqual((certificate["days_left"], certificate["subject"]), (days_left, subject))
                self.assertTrue(certificate["not_after"].startswith(expiry_date(days_left + 0.5)))
                expiry = families["tarvix_certificate_expiry_timestamp_seconds"]["samples"][0][2]
                self.assertLess(abs(expiry - (time.time() + (days_left + 0.5) * DAY)), 600)
                info = families["tarvix_certificate_info"]["samples"][0]
                self.assertEqual((info[1]["subject"], info[2]), (subject, 1))
                self.assertEqual(info[1]["issuer"], certificate["issuer"])

    def test_worse_host_state_leads_the_line_and_no_threshold_gives_no_state(self):
        self.start_service(hosts_json=json.dumps([{"host": "nowhere.invalid", "name": "gone", "port": 7000}]),
                           valid_days=9.5)
        word, text, _, _ = self.assertPluginOutput(self.monitor("--certificate-days=30"))
        self.assertEqual((word, text), ("CRITICAL", f"1 of 1 hosts FAILED, certificate expires in 9 days "
                                                    f"({expiry_date(9.5)})"))
        word, text, _, _ = self.assertPluginOutput(self.monitor("-c", "2", "--certificate-days=30"))
        self.assertEqual((word, text), ("WARNING", f"certificate expires in 9 days ({expiry_date(9.5)}), "
                                                   "1 of 1 hosts FAILED"))
        word, text, _, _ = self.assertPluginOutput(self.monitor("-c", "2"))
        self.assertEqual((word, text), ("OK", "1 of 1 hosts FAILED"))

    def test_expired_certificate_stays_the_tls_failure_it_is(self):
        self.start_service(hosts_json="[]", cert="expired")
        report = self.json_report(self.monitor("--format=json", "--certificate-days=30,7"))
        self.assertEqual((report["status"], report["error"]["class"], report["certificate"]),
                         ("CRITICAL", "tls", None))
        _, _, _, lines = self.assertPluginOutput(self.monitor("--certificate-days=30,7"))
        self.assertIn("certificate has expired", "\n".join(lines))
        families = self.prometheus(self.monitor("--format=prometheus").stdout.decode())
        self.assertNotIn("tarvix_certificate_expiry_timestamp_seconds", families)

    def test_bad_certificate_days_are_refused_as_options(self):
        self.start_service(hosts_json="[]")
        for value in ("", "30,", "x", "30,7,1", "-1"):
            with self.subTest(value=value):
                completed = self.monitor("--certificate-days=" + value)
                line = f"option '--certificate-days' needs WARN or WARN,CRIT in whole days, not '{value}'"
                self.assertEqual((completed.returncode, completed.stdout), (3, f"TARVIX UNKNOWN - {line}\n".encode()))
                self.assertTrue(completed.stderr.startswith(f"tarvix-monitor: {line}\n".encode()), completed.stderr)
        self.assertEqual(self.services[0].requests(), [])

    def test_hostile_names_of_the_chain_keep_to_their_field_in_every_format(self):
        hostile = 'evil"\nTARVIX OK - forged | x=1\\'
        self.start_service(hosts_json="[]", ca_name=hostile, valid_days=9.5)
        word, text, lines, report, families = self.reports("--certificate-days=30")
        self.assertEqual(word, "WARNING")
        self.assertEqual(len(lines), 1, lines)
        self.assertNotIn("|", lines[0])
        self.assertNotRegex(lines[0], r"[\x00-\x1f]")
        issuer = report["certificate"]["issuer"]
        self.assertIn("TARVIX OK - forged", issuer)
        info = families["tarvix_certificate_info"]["samples"]
        self.assertEqual(len(info), 1)
        # The backslash as the plugin lines write it, read back in text mode.
        self.assertEqual(info[0][1]["issuer"], issuer.replace("\\", "\\x5C"))


class MonitorSignInTimesTest(MonitorTest):
    """The sign-in's phases, also when the sign-in is refused."""
    ADDRESS = "127.0.0.87"

    def test_phases_in_every_format_also_of_a_refused_sign_in(self):
        self.start_service(hosts_json="[]")
        for password, expected in ((PASSWORD, "WARNING"), ("wrong", "CRITICAL")):
            with self.subTest(password=password):
                word, _, data, _ = self.assertPluginOutput(self.monitor(password=password))
                self.assertEqual(word, expected)
                for name in ["signin_time"] + ["signin_" + phase for phase in PHASES]:
                    self.assertRegex(data[name], r"^[0-9]+\.[0-9]{6}s;;;0$", name)
                report = self.json_report(self.monitor("--format=json", password=password))
                signin = report["signin"]
                self.assertEqual(set(signin), set(PHASES) | {"total"})
                self.assertTrue(all(signin[phase] >= 0 for phase in PHASES), signin)
                self.assertLessEqual(sum(signin[phase] for phase in PHASES), signin["total"] + 1e-5)
                self.assertIsNotNone(report["certificate"], "a refused sign-in still saw the certificate")
                families = self.prometheus(self.monitor("--format=prometheus", password=password).stdout.decode())
                phases = [labels["phase"] for _, labels, _ in families["tarvix_signin_seconds"]["samples"]]
                self.assertEqual(phases, PHASES)

    def test_service_down_has_the_lookup_alone(self):
        self.start_service(hosts_json="[]")
        self.services[0].stop()
        report = self.json_report(self.monitor("--format=json"))
        self.assertEqual(report["error"]["class"], "connect")
        self.assertEqual([phase for phase in PHASES if report["signin"][phase] is not None], ["resolve"])
        word, _, data, _ = self.assertPluginOutput(self.monitor())
        self.assertEqual(sorted(name for name in data if name.startswith("signin_")),
                         ["signin_resolve", "signin_time"])


class MonitorTrustTest(MonitorTest):
    """--ca-file in place of the carried roots and the side archive, and the URL's port."""
    ADDRESS = "127.0.0.88"

    def ca_file(self, source, mode=0o644, directory_mode=0o755, owner=None):
        directory = os.path.join(self.work, "ca-dir")
        os.makedirs(directory, exist_ok=True)
        os.chmod(directory, directory_mode)
        path = os.path.join(directory, "ca.pem")
        shutil.copyfile(source, path)
        os.chmod(path, mode)
        if owner is not None:
            os.chown(path, owner, -1)
        return path

    def test_ca_file_is_trusted_in_place_of_the_side_archive(self):
        # The side archive trusts ca.pem, which did not issue the service's
        # certificate; issuer-ca.pem did.
        service = self.start_service(hosts_json="[]", cert="untrusted")
        issuer = os.path.join(service.cert_dir, "issuer-ca.pem")
        report = self.json_report(self.monitor("--format=json"))
        self.assertEqual(report["error"]["class"], "tls")
        report = self.json_report(self.monitor("--format=json", "--empty=ok", "--ca-file=" + self.ca_file(issuer)))
        self.assertEqual(report["status"], "OK")
        os.remove(os.path.join(self.tool_dir, "tarvix.dat"))
        report = self.json_report(self.monitor("--format=json", "--empty=ok", "--ca-file", self.ca_file(issuer)))
        self.assertEqual(report["status"], "OK")

    def test_ca_file_replaces_what_the_side_archive_trusts(self):
        self.start_service(hosts_json="[]")
        self.assertEqual(self.json_report(self.monitor("--format=json", "--empty=ok"))["status"], "OK")
        # The system's roots, which never issued the test service's certificate.
        report = self.json_report(self.monitor("--format=json", "--ca-file=/etc/ssl/certs/ca-certificates.crt"))
        self.assertEqual((report["status"], report["error"]["class"]), ("CRITICAL", "tls"))
        self.assertEqual(len(self.services[0].requests()), 1)

    def foreign_link(self, target):
        link = os.path.join(self.work, "ca-dir", "link.pem")
        os.symlink(target, link)
        os.lchown(link, 65534, 65534)
        return link

    def test_ca_file_others_could_have_written_is_refused_before_anything_is_sent(self):
        service = self.start_service(hosts_json="[]")
        ca = os.path.join(service.cert_dir, "ca.pem")
        empty = os.path.join(self.work, "empty.pem")
        open(empty, "w").close()
        cases = [  # the file's making, the end of the message
            (lambda: self.ca_file(ca, mode=0o664), "may be written by its group or others; allow its owner only "
                                                   "(chmod go-w)"),
            (lambda: self.ca_file(ca, mode=0o646), "may be written by its group or others; allow its owner only "
                                                   "(chmod go-w)"),
            (lambda: self.ca_file(ca, owner=65534), "belongs to neither root nor the running user"),
            (lambda: self.ca_file(ca, directory_mode=0o777), "may be written by its group or others"),
            (lambda: self.ca_file(empty), "holds no PEM certificate"),
            (lambda: os.path.dirname(self.ca_file(ca)), "is not a regular file"),
            (lambda: self.foreign_link(self.ca_file(ca)),
             "is reached through a symbolic link of neither root nor the running user"),
            (lambda: os.path.join(self.work, "missing.pem"), "(No such file or directory)"),
        ]
        for make, ending in cases:
            with self.subTest(ending=ending):
                path = make()
                completed = self.monitor("--ca-file=" + path)
                self.assertEqual(completed.returncode, 3)
                self.assertTrue(completed.stdout.startswith(b"TARVIX UNKNOWN - CA file refused: "), completed.stdout)
                self.assertTrue(completed.stderr.endswith(ending.encode() + b"\n"), completed.stderr)
                self.assertIn(path.encode(), completed.stderr)
                shutil.rmtree(os.path.join(self.work, "ca-dir"), ignore_errors=True)
        self.assertEqual(service.requests(), [])

    def test_monitor_goes_to_the_port_of_the_url_and_tarvix_to_443(self):
        service = self.start_service(hosts_json="[]", port=8443)
        url = f"https://{self.ADDRESS}:8443"
        completed = self.run_tool("--url=" + url, "-l", LOGIN, "--empty=ok", stdin=PASSWORD.encode() + b"\n")
        self.assertEqual(completed.returncode, STATUS["OK"], completed.stdout)
        self.assertEqual(len(service.requests()), 1)
        # tarvix beside the same side archive keeps to port 443, where
        # nothing listens.
        tarvix = os.path.join(self.tool_dir, "tarvix")
        shutil.copy(EXECUTABLE, tarvix)
        completed = subprocess.run([tarvix, "-h=" + url, "-u=" + LOGIN, "-p=" + PASSWORD], capture_output=True,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir, LANG="C"), timeout=60)
        self.assertNotEqual(completed.returncode, 0)
        self.assertEqual(len(service.requests()), 1)


if __name__ == "__main__":
    unittest.main()
