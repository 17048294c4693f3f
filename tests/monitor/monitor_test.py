#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the tarvix-monitor executable.

Each test runs a copy of the built executable beside a side archive named
tarvix.dat (the one tarvix reads) that trusts a CA generated for the test,
against the local HTTPS service (tests/support/quil_service.py) on port 443
of its own loopback address and against real TCP listeners on loopback.
Every output format is read by a real consumer: promtool and the
prometheus_client parser for the textfile, a JSON parse checked against the
documented shape, and the plugin output grammar of the monitoring-plugins
guidelines.

Environment: TARVIX_MONITOR_EXE (the built executable), TARVIX_EXE (tarvix,
whose side archive the monitor shares), TARVIX_SOURCE_DIR, TARVIX_BINARY_DIR.
"""

import contextlib
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import (  # noqa: E402
    CheckRunTest, EXECUTABLE, LOGIN, MAKE_ARCHIVE, MAKE_SIDE_ARCHIVE, PASSWORD, Service, TerminalMixin, UNRESOLVABLE,
    free_port, listener, plain_scheme_urls, recording_listener, resource_files, unaccepting_listener)

MONITOR = os.environ["TARVIX_MONITOR_EXE"]
# The interpreter of Debian's python3-prometheus-client, which the build's
# interpreter may not be.
DEBIAN_PYTHON = "/usr/bin/python3"
STATUS = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}

# The first line of a plugin's output: text, then "|" and performance data,
# each 'label'=value[UOM];[warn];[crit];[min];[max], warn and crit ranges.
NUMBER = r"-?[0-9]+(?:\.[0-9]+)?"
RANGE = rf"@?(?:(?:~|{NUMBER}):)?(?:{NUMBER})?"
PERFORMANCE_DATUM = rf"[^=' |]+={NUMBER}(?:s|ms|us|%|B|KB|MB|TB|c)?(?:;{RANGE}(?:;{RANGE}(?:;(?:{NUMBER})?(?:;(?:{NUMBER})?)?)?)?)?"
STATUS_LINE = re.compile(rf"TARVIX (OK|WARNING|CRITICAL|UNKNOWN) - ([^|\n]+) \| ({PERFORMANCE_DATUM}(?: {PERFORMANCE_DATUM})*)")

# The file read in text mode, as a collector script would: a raw carriage
# return would end a line there.
PROMETHEUS_PARSE = """
import json, sys
from prometheus_client.parser import text_string_to_metric_families
families = {}
with open(sys.argv[1]) as textfile:
    text = textfile.read()
for family in text_string_to_metric_families(text):
    families[family.name] = {"type": family.type, "documentation": family.documentation,
                             "samples": [[s.name, s.labels, s.value] for s in family.samples]}
print(json.dumps(families))
"""


class MonitorTest(CheckRunTest):
    """Runs tarvix-monitor instead of tarvix, with tarvix's side archive beside it."""

    def install_tool(self, cert_dir):
        self.tool_dir = os.path.join(self.work, "tool")
        os.makedirs(self.tool_dir, exist_ok=True)
        self.tool = os.path.join(self.tool_dir, "tarvix-monitor")
        shutil.copy(MONITOR, self.tool)
        ca = os.path.join(cert_dir, "ca.pem")
        # The monitor's own appended archive does not trust the test CA: a
        # sign-in that succeeds has read tarvix.dat.
        subprocess.run([sys.executable, MAKE_ARCHIVE, os.path.join(self.tool_dir, "tarvix.dat"), *resource_files(),
                        "--certificate", ca, "--certificate", ca, "--certificate", ca], check=True)

    def monitor(self, *arguments, password=PASSWORD, env=None, wrapper=()):
        """Runs the monitor against the service with the password on standard input."""
        stdin = b"" if password is None else password.encode() + b"\n"
        return self.run_tool("--url=https://" + self.ADDRESS, "--login", LOGIN, *arguments, stdin=stdin, env=env,
                             wrapper=wrapper)

    def assertPluginOutput(self, completed):
        """The plugin output grammar; returns the status word, the text and the performance data."""
        lines = completed.stdout.decode().split("\n")
        self.assertEqual(lines[-1], "", "the output ends with a line end")
        match = STATUS_LINE.fullmatch(lines[0])
        self.assertIsNotNone(match, lines[0])
        for line in lines[1:]:
            self.assertNotIn("|", line, "long output holds no performance data")
        self.assertEqual(completed.returncode, STATUS[match.group(1)], completed.stderr)
        data = dict(datum.split("=", 1) for datum in match.group(3).split(" "))
        return match.group(1), match.group(2), data, lines[1:-1]

    def prometheus(self, text, login=LOGIN):
        """The families of the textfile as promtool and prometheus_client read it.

        Every series carries the account's labels, which the families returned leave out."""
        path = os.path.join(self.work, "checked.prom")
        with open(path, "w", newline="") as checked:
            checked.write(text)
        promtool = subprocess.run(["promtool", "check", "metrics"], input=text.encode(), capture_output=True,
                                  timeout=60)
        self.assertEqual(promtool.returncode, 0, promtool.stdout + promtool.stderr)
        parsed = subprocess.run([DEBIAN_PYTHON, "-c", PROMETHEUS_PARSE, path], capture_output=True, timeout=60)
        self.assertEqual(parsed.returncode, 0, parsed.stderr)
        families = json.loads(parsed.stdout)
        for family in families.values():
            for _, labels, _ in family["samples"]:
                self.assertEqual((labels.pop("login"), labels.pop("service")), (login, self.ADDRESS), family)
        return families

    def assertJsonShape(self, report):
        """The documented shape of the json format; returns the report."""
        self.assertEqual(report["format"], 1)
        self.assertIsInstance(report["service"], str)
        self.assertRegex(report["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$")
        self.assertIsInstance(report["duration_seconds"], (int, float))
        self.assertIn(report["status"], STATUS)
        self.assertIn(report["result"], ("ok", "failed", "error"))
        self.assertEqual((report["login"], report["service_host"]), (LOGIN, self.ADDRESS))
        if report["result"] == "error":
            error = report["error"]
            self.assertEqual(set(error), {"code", "class", "reason", "text", "reasons"})
            self.assertRegex(error["code"], r"^0x[0-9a-f]+$")
            self.assertEqual(error["reason"] is None, error["class"] != "tls", error)
            self.assertEqual(error["reasons"][0], {"code": error["code"], "text": error["text"]})
            for reason in error["reasons"]:
                self.assertRegex(reason["code"], r"^0x[0-9a-f]+$")
        else:
            self.assertIsNone(report["error"])
        for host in report["hosts"]:
            self.assertEqual(set(host), {"host", "port", "name", "ok", "outcome", "addresses"})
            self.assertIn(host["outcome"], ("ok", "failed", "unresolved", "timeout", "invalid-port", "not-tried"))
            self.assertEqual(host["ok"], host["outcome"] == "ok")
            for address in host["addresses"]:
                self.assertEqual(set(address), {"address", "ok", "outcome", "connect_seconds"})
                self.assertEqual(address["ok"], address["outcome"] == "ok")
                self.assertTrue(address["connect_seconds"] is None or address["connect_seconds"] >= 0)
        return report

    def json_report(self, completed):
        self.assertEqual(completed.stderr, b"")
        report = self.assertJsonShape(json.loads(completed.stdout))
        self.assertEqual(completed.returncode, STATUS[report["status"]])
        return report


class MonitorFormatsTest(MonitorTest):
    """One account, three hosts (listening, refused, unresolvable), in every format."""
    ADDRESS = "127.0.0.80"

    @contextlib.contextmanager
    def account(self):
        closed = free_port()
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([
                {"host": "127.0.0.1", "name": "up", "port": port},
                {"host": "127.0.0.1", "name": "down", "port": closed},
                {"host": UNRESOLVABLE, "name": "gone", "port": 7000},
            ]))
            yield port, closed

    def test_nagios_status_line_and_one_line_per_failed_host_and_address(self):
        with self.account() as (port, closed):
            completed = self.monitor()
        word, text, data, lines = self.assertPluginOutput(completed)
        self.assertEqual((word, text), ("CRITICAL", "2 of 3 hosts FAILED"))
        self.assertEqual(data["hosts"], "3;;;0")
        self.assertEqual(data["hosts_failed"], "2;;0;0;3")
        self.assertEqual(data["addresses_failed"], "1;;;0;2")
        self.assertRegex(data["time"], r"^[0-9.]+s;;;0$")
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[0], f"127.0.0.1 {closed} FAILED: 1 of 1 addresses FAILED")
        self.assertRegex(lines[1], r"^\t127\.0\.0\.1 refused [0-9.]+s$")
        self.assertEqual(lines[2], f"{UNRESOLVABLE} 7000 FAILED: unresolved")

    def test_nagios_verbose_lists_every_host_and_address(self):
        with self.account() as (port, closed):
            _, _, _, lines = self.assertPluginOutput(self.monitor("--verbose"))
        self.assertEqual(len(lines), 5, lines)
        self.assertEqual(lines[0], f"127.0.0.1 {port} Ok")
        self.assertRegex(lines[1], r"^\t127\.0\.0\.1 ok [0-9.]+s$")
        self.assertEqual(lines[4], f"{UNRESOLVABLE} 7000 FAILED: unresolved")

    def test_prometheus_textfile_written_atomically_and_read_by_its_consumers(self):
        output_dir = os.path.join(self.work, "collector")
        os.mkdir(output_dir)
        output = os.path.join(output_dir, "tarvix.prom")
        with self.account() as (port, closed):
            completed = self.monitor("--format", "prometheus", "-o", output)
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (2, b"", b""))
        self.assertEqual(os.listdir(output_dir), ["tarvix.prom"], "no temporary file is left behind")
        self.assertEqual(stat.S_IMODE(os.stat(output).st_mode) & 0o044, 0o044, "a collector can read it")
        with open(output) as written:
            families = self.prometheus(written.read())
        self.assertEqual(set(families), {
            "tarvix_up", "tarvix_status", "tarvix_host_up", "tarvix_address_up", "tarvix_address_connect_seconds", "tarvix_hosts",
            "tarvix_hosts_failed", "tarvix_run_duration_seconds", "tarvix_last_run_timestamp_seconds",
            "tarvix_certificate_expiry_timestamp_seconds", "tarvix_certificate_info", "tarvix_signin_seconds"})
        values = {(name, tuple(sorted(labels.items()))): value
                  for family in families.values() for name, labels, value in family["samples"]}
        self.assertEqual(values[("tarvix_up", ())], 1)
        self.assertEqual(values[("tarvix_status", ())], 2)
        self.assertEqual(values[("tarvix_hosts", ())], 3)
        self.assertEqual(values[("tarvix_hosts_failed", ())], 2)
        host_up = {labels["name"]: value for _, labels, value in families["tarvix_host_up"]["samples"]}
        self.assertEqual(host_up, {"up": 1, "down": 0, "gone": 0})
        address_up = {labels["port"]: value for _, labels, value in families["tarvix_address_up"]["samples"]}
        self.assertEqual(address_up, {str(port): 1, str(closed): 0})
        self.assertEqual(len(families["tarvix_address_connect_seconds"]["samples"]), 2)
        self.assertGreater(values[("tarvix_last_run_timestamp_seconds", ())], time.time() - 3600)

    def test_output_that_cannot_be_written_is_unknown(self):
        with self.account():
            target = os.path.join(self.work, "missing", "tarvix.prom")
            completed = self.monitor("--format=prometheus", "--output=" + target)
        line = f"cannot write {target} (No such file or directory)\n"
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (3, ("TARVIX UNKNOWN - " + line).encode(), ("tarvix-monitor: " + line).encode()))

    def test_json_report_in_list_order_with_outcomes(self):
        with self.account() as (port, closed):
            report = self.json_report(self.monitor("--format=json"))
        self.assertEqual((report["service"], report["result"], report["status"]),
                         ("https://" + self.ADDRESS, "failed", "CRITICAL"))
        self.assertEqual([(h["name"], h["port"], h["outcome"]) for h in report["hosts"]],
                         [("up", port, "ok"), ("down", closed, "failed"), ("gone", 7000, "unresolved")])
        up, down, gone = report["hosts"]
        self.assertEqual([(a["address"], a["outcome"]) for a in up["addresses"]], [("127.0.0.1", "ok")])
        self.assertEqual([(a["address"], a["outcome"]) for a in down["addresses"]], [("127.0.0.1", "refused")])
        self.assertIsInstance(down["addresses"][0]["connect_seconds"], (int, float))
        self.assertEqual(gone["addresses"], [])


class MonitorPortsTest(MonitorTest):
    """Ports the service writes outside 0..65535 or not whole are the host's
    fault, not looked up, and printed as written."""
    ADDRESS = "127.0.0.87"
    INVALID = ["4294967295", "70000", "65536.9", "-1", "80.9", "65536"]

    def start_ports_service(self, port):
        hosts = [f'{{"host": "127.0.0.1", "name": "p{text}", "port": {text}}}' for text in self.INVALID]
        hosts += ['{"host": "nowhere.invalid", "name": "named", "port": 70000}',
                  f'{{"host": "127.0.0.1", "name": "up", "port": {port}}}']
        body = os.path.join(self.work, "hosts.json")
        with open(body, "w") as answer:
            answer.write("[" + ",\n".join(hosts) + "]")
        self.start_service(body_file=body)

    def test_invalid_ports_in_every_format(self):
        with listener("127.0.0.1") as port:
            self.start_ports_service(port)
            report = self.json_report(self.monitor("--format=json"))
            _, _, _, lines = self.assertPluginOutput(self.monitor())
            families = self.prometheus(self.monitor("--format=prometheus").stdout.decode())
        expected = [("127.0.0.1", json.loads(text), "invalid-port") for text in self.INVALID]
        expected += [("nowhere.invalid", 70000, "invalid-port"), ("127.0.0.1", port, "ok")]
        self.assertEqual([(h["host"], h["port"], h["outcome"]) for h in report["hosts"]], expected)
        self.assertEqual([h["addresses"] for h in report["hosts"][:-1]], [[]] * (len(self.INVALID) + 1))
        self.assertEqual([line.rsplit(" ", 1)[0].split(" ")[:2] for line in lines],
                         [["127.0.0.1", text] for text in self.INVALID] + [["nowhere.invalid", "70000"]])
        for line in lines:
            self.assertIn("invalid-port", line)
        self.assertEqual([labels["port"] for _, labels, _ in families["tarvix_host_up"]["samples"]],
                         self.INVALID + ["70000", str(port)])


class MonitorStatusTest(MonitorTest):
    """The status of the plugin guidelines, the same in every format."""
    ADDRESS = "127.0.0.81"

    def assertStatuses(self, cases):
        """Each case's options give its status in the plugin line, the JSON report and tarvix_status.

        Returns each case's performance data."""
        performance_data = []
        for options, expected in cases:
            with self.subTest(options=options):
                completed = self.monitor(*options)
                word, _, data, _ = self.assertPluginOutput(completed)
                performance_data.append(data)
                self.assertEqual(word, expected, completed.stdout)
                self.assertEqual(self.json_report(self.monitor("--format=json", *options))["status"], expected)
                completed = self.monitor("--format=prometheus", *options)
                self.assertEqual(completed.returncode, STATUS[expected])
                status = self.prometheus(completed.stdout.decode())["tarvix_status"]["samples"]
                self.assertEqual(status, [["tarvix_status", {}, STATUS[expected]]])
        return performance_data

    def test_thresholds_are_ranges_of_failed_hosts_and_the_perfdata_gives_them_as_used(self):
        closed = free_port()
        with accepting_listener() as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "up", "port": port},
                                                      {"host": "127.0.0.1", "name": "down", "port": closed}]))
            # One of two hosts failed. Options, status, the warn and crit fields of hosts_failed.
            cases = [
                ((), "CRITICAL", "", "0"),
                (("-w", "0", "-c", "1"), "WARNING", "0", "1"),
                (("-w0", "-c1"), "WARNING", "0", "1"),
                (("--warning=0", "--critical=0:5"), "WARNING", "0", "5"),
                (("-c", "1"), "OK", "", "1"),
                (("-w", "1:", "-c", "5"), "OK", "1:", "5"),
                (("-w", "2:", "-c", "5"), "WARNING", "2:", "5"),
                (("-w", "@1:2", "-c", "5"), "WARNING", "@1:2", "5"),
                (("-c", "@0:1"), "CRITICAL", "", "@1"),
                (("-c", "@2:3"), "OK", "", "@2:3"),
                (("-c", "~:0"), "CRITICAL", "", "~:0"),
                (("-c", "10:"), "CRITICAL", "", "10:"),
                (("-c", "1:1"), "OK", "", "1:1"),
            ]
            performance_data = self.assertStatuses([(options, expected) for options, expected, _, _ in cases])
        for (options, _, warning, critical), data in zip(cases, performance_data):
            with self.subTest(options=options):
                self.assertEqual(data["hosts_failed"], f"1;{warning};{critical};0;2")

    def test_all_hosts_reached_is_ok(self):
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "up", "port": port}]))
            self.assertStatuses([((), "OK"), (("-w", "1"), "OK"), (("-c", "0"), "OK"), (("-w", "@0"), "WARNING")])

    def test_status_of_an_empty_host_list(self):
        self.start_service(hosts_json="[]")
        self.assertStatuses([((), "WARNING"), (("--empty=ok",), "OK"), (("--empty", "critical"), "CRITICAL")])

    def test_refused_sign_in_is_critical_with_its_class_in_every_format(self):
        self.start_service(hosts_json="[]")
        completed = self.monitor(password="wrong")
        word, text, data, _ = self.assertPluginOutput(completed)
        self.assertEqual(word, "CRITICAL")
        self.assertTrue(text.startswith("signin-refused error 0x640002: The credentials are incorrect."), text)
        # Without the host list there are no host counts to graph; the
        # sign-in's own times are still measured.
        self.assertEqual({name for name in data if not name.startswith("signin_")}, {"time"})
        self.assertEqual({name for name in data if name.startswith("signin_")}, {
            "signin_time", "signin_resolve", "signin_connect", "signin_tls", "signin_processing", "signin_transfer"})
        report = self.json_report(self.monitor("--format=json", password="wrong"))
        self.assertEqual((report["result"], report["error"]["code"], report["error"]["class"]),
                         ("error", "0x640002", "signin-refused"))
        self.assertTrue(report["error"]["text"].startswith("The credentials are incorrect."))
        completed = self.monitor("--format=prometheus", password="wrong")
        self.assertEqual(completed.returncode, 2)
        families = self.prometheus(completed.stdout.decode())
        self.assertEqual(families["tarvix_up"]["samples"][0][2], 0)
        self.assertEqual(families["tarvix_status"]["samples"][0][2], 2)
        self.assertEqual(families["tarvix_error_info"]["samples"][0][1], {"code": "0x640002", "class": "signin-refused"})
        self.assertNotIn("tarvix_hosts", families)
        self.assertNotIn("tarvix_hosts_failed", families)

    def test_error_status_of_the_service_is_critical(self):
        self.start_service(status=503)
        report = self.json_report(self.monitor("--format=json"))
        self.assertEqual((report["status"], report["error"]["class"], report["error"]["text"]),
                         ("CRITICAL", "service-status", "The service is unavailable."))

    def test_without_tarvix_side_archive_the_carried_roots_alone_are_trusted(self):
        self.start_service(hosts_json="[]")
        os.remove(os.path.join(self.tool_dir, "tarvix.dat"))
        report = self.json_report(self.monitor("--format=json"))
        self.assertEqual((report["status"], report["error"]["class"]), ("CRITICAL", "tls"))
        self.assertEqual(self.services[0].requests(), [])

    def test_refused_certificates_tell_why_in_every_format(self):
        cases = [  # the service's certificate, the reason, libcurl's words
            ("expired", "certificate-expired", "certificate has expired"),
            ("wrong-host", "name-mismatch", "127.0.0.81"),
            ("untrusted", "unknown-issuer", "self-signed certificate in certificate chain"),
        ]
        for certificate, reason, words in cases:
            with self.subTest(certificate=certificate):
                service = self.start_service(cert=certificate, hosts_json="[]")
                self.addCleanup(shutil.rmtree, service.cert_dir, True)
                self.addCleanup(service.stop)
                word, text, _, lines = self.assertPluginOutput(self.monitor())
                self.assertEqual(word, "CRITICAL")
                self.assertRegex(text, rf"^tls error 0x2470001 \({reason}\): .*{re.escape(words)}")
                self.assertEqual(lines[0], "reason 0x226003c: " + text.split(": ", 1)[1])
                error = self.json_report(self.monitor("--format=json"))["error"]
                self.assertEqual((error["class"], error["reason"]), ("tls", reason))
                self.assertEqual([r["code"] for r in error["reasons"]][:2], ["0x2470001", "0x226003c"])
                self.assertIn(words, error["reasons"][1]["text"])
                completed = self.monitor("--format=prometheus")
                info = self.prometheus(completed.stdout.decode())["tarvix_error_info"]["samples"]
                self.assertEqual(info[0][1], {"code": "0x2470001", "class": "tls", "reason": reason})
                self.assertEqual(service.requests(), [], "the credentials reached the service")
            self.doCleanups()

    def test_first_line_holds_the_innermost_reason_cut_at_its_length(self):
        self.start_service(hosts_json="[]")
        name = ".".join(["n" * 60] * 4) + ".invalid"
        completed = self.run_tool("--url=https://" + name, "-l", LOGIN, stdin=PASSWORD.encode() + b"\n")
        word, text, _, lines = self.assertPluginOutput(completed)
        self.assertEqual(word, "CRITICAL")
        prefix = "dns error 0x2470001: "
        self.assertTrue(text.startswith(prefix), text)
        cause = text[len(prefix):]
        self.assertEqual(len(cause), 200 + len("..."))
        self.assertTrue(cause.endswith("..."), cause)
        # The text follows whole on its own line.
        self.assertTrue(lines[0].startswith("reason 0x2260006: " + cause[:200]), lines)
        self.assertGreater(len(lines[0]), len("reason 0x2260006: ") + 200)

    def test_one_side_archive_made_for_tarvix_serves_the_monitor_beside_it(self):
        service = self.start_service(hosts_json="[]")
        os.remove(os.path.join(self.tool_dir, "tarvix.dat"))
        tarvix = os.path.join(self.tool_dir, "tarvix")
        shutil.copy(EXECUTABLE, tarvix)
        subprocess.run([sys.executable, MAKE_SIDE_ARCHIVE, "--add-ca", os.path.join(service.cert_dir, "ca.pem"), tarvix],
                       check=True, capture_output=True, timeout=60)
        self.assertEqual(self.json_report(self.monitor("--format=json", "--empty=ok"))["status"], "OK")

    def test_bad_options_are_unknown_with_one_line_naming_them_and_the_usage(self):
        self.start_service(hosts_json="[]")
        cases = [  # arguments, the line naming the fault
            (("--format=xml",), "option '--format' needs nagios, prometheus or json, not 'xml'"),
            (("--bogus",), "unknown option '--bogus'"),
            (("-x",), "unknown option '-x'"),
            (("--timeout",), "option '--timeout' needs a value"),
            (("--parallel", "0"), "option '--parallel' needs a whole number from 1, not '0'"),
            (("-t", "-1"), "option '--timeout' needs a number of seconds above 0, then maybe ':' and ok, "
                           "warning, critical or unknown, not '-1'"),
            (("stray",), "unexpected argument 'stray'"),
            (("--password=secret",), "unknown option '--password'"),
            (("--url=",), "option '--url' needs a URL or a host name, not ''"),
            (("-H", " / "), "option '--url' needs a URL or a host name, not ' / '"),
            (("-w", "3:1"), "option '--warning' needs a range such as 1, 2:, ~:3, 1:4 or @1:2, not '3:1'"),
            (("-c", "1.5"), "option '--critical' needs a range such as 1, 2:, ~:3, 1:4 or @1:2, not '1.5'"),
            (("-t", "5:maybe"), "option '--timeout' needs a number of seconds above 0, then maybe ':' and ok, "
                                "warning, critical or unknown, not '5:maybe'"),
            # Standard output carries the plugin line even where the report would be another format.
            (("--format=json", "stray"), "unexpected argument 'stray'"),
            (("--publish=/a",), "options '--publish' and '--publish-to' go together"),
            (("--publish-to=/b",), "options '--publish' and '--publish-to' go together"),
        ]
        for arguments, line in cases:
            with self.subTest(arguments=arguments):
                completed = self.monitor(*arguments)
                # Nagios shows standard output alone.
                self.assertEqual((completed.returncode, completed.stdout), (3, b"TARVIX UNKNOWN - " + line.encode() + b"\n"))
                lines = completed.stderr.decode().split("\n")
                self.assertEqual(lines[0], "tarvix-monitor: " + line)
                self.assertTrue(lines[1].startswith("Usage: tarvix-monitor -l LOGIN"), lines)
        completed = self.run_tool("--url=https://" + self.ADDRESS)
        self.assertEqual(completed.returncode, 3)
        self.assertTrue(completed.stderr.startswith(b"tarvix-monitor: option '--login' is required\nUsage: "))
        self.assertEqual(self.services[0].requests(), [])

    def test_schemes_other_than_https_are_unknown_and_send_nothing(self):
        self.start_service(hosts_json="[]")
        with recording_listener("127.0.0.2") as received:
            for url in plain_scheme_urls(self.work, "127.0.0.2"):
                with self.subTest(url=url):
                    completed = self.run_tool("--url=" + url, "--login", LOGIN, stdin=PASSWORD.encode() + b"\n")
                    status, text, _, _ = self.assertPluginOutput(completed)
                    self.assertNotEqual(status, "OK")
                    self.assertRegex(text, r"^transfer error 0x2470001: ")
        self.assertEqual(received, [])

    def test_help_and_version_are_printed_with_status_0(self):
        self.start_service(hosts_json="[]")
        for option in ("-h", "--help"):
            completed = self.run_tool(option)
            self.assertEqual(completed.returncode, 0)
            self.assertTrue(completed.stdout.startswith(b"Usage: tarvix-monitor -l LOGIN"))
            self.assertIn(b"Exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.", completed.stdout)
        for option in ("-V", "--version"):
            self.assertRegex(self.run_tool(option).stdout, rb"^tarvix-monitor \d+\.\d+\.\d+\n$")
        self.assertEqual(self.services[0].requests(), [])

    def test_missing_password_is_unknown_and_sends_nothing(self):
        self.start_service(hosts_json="[]")
        completed = self.monitor(password=None)
        self.assertEqual(completed.returncode, 3)
        self.assertEqual(completed.stdout, b"TARVIX UNKNOWN - no password: standard input holds no password\n")
        self.assertEqual(completed.stderr, b"tarvix-monitor: standard input holds no password\n")
        self.assertEqual(self.services[0].requests(), [])


class MonitorCollectorTest(MonitorTest):
    """Several accounts' textfiles in one directory, read by node_exporter's textfile collector."""
    ADDRESS = "127.0.0.88"
    EXPORTER = "127.0.0.89:9100"

    def write_account_report(self, directory, login, hosts, password=PASSWORD):
        """One account's run against a service of its own, its report in directory."""
        service = Service(os.path.join(self.work, login), self.ADDRESS, login=login, password=PASSWORD,
                          hosts_json=json.dumps(hosts))
        try:
            self.install_tool(service.cert_dir)
            output = os.path.join(directory, f"tarvix-{login}.prom")
            completed = self.run_tool("--url=https://" + self.ADDRESS, "-l", login, "--format=prometheus",
                                      "-o", output, stdin=password.encode() + b"\n")
        finally:
            service.stop()
        with open(output) as report:
            self.prometheus(report.read(), login=login)
        return completed.returncode

    def scrape(self, directory):
        """node_exporter's /metrics over the directory, and its log."""
        log_path = os.path.join(self.work, "node_exporter.log")
        with open(log_path, "wb") as log:
            exporter = subprocess.Popen(
                ["prometheus-node-exporter", "--web.listen-address=" + self.EXPORTER, "--collector.disable-defaults",
                 "--collector.textfile", "--collector.textfile.directory=" + directory],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            deadline = time.monotonic() + 20
            while True:
                try:
                    # Straight to it, whatever proxy the environment names.
                    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
                    with opener.open(f"http://{self.EXPORTER}/metrics", timeout=10) as answer:
                        metrics = answer.read().decode()
                    break
                except OSError:
                    if exporter.poll() is not None or time.monotonic() > deadline:
                        raise
                    time.sleep(0.1)
        finally:
            exporter.terminate()
            exporter.wait(10)
        with open(log_path) as log:
            return metrics, log.read()

    def test_five_accounts_share_one_directory_without_collision(self):
        directory = os.path.join(self.work, "textfiles")
        os.mkdir(directory)
        closed = free_port()
        with accepting_listener() as port:
            up = {"host": "127.0.0.1", "name": "up", "port": port}
            statuses = {
                "refused": self.write_account_report(directory, "refused", [up], password="wrong"),
                "broken": self.write_account_report(directory, "broken",
                                                    [up, {"host": "127.0.0.1", "name": "down", "port": closed}]),
                "empty": self.write_account_report(directory, "empty", []),
                "first": self.write_account_report(directory, "first", [up]),
                "second": self.write_account_report(directory, "second", [up]),
            }
        self.assertEqual(statuses, {"refused": 2, "broken": 2, "empty": 1, "first": 0, "second": 0})
        metrics, log = self.scrape(directory)
        self.assertNotIn("collected before", log)
        self.assertRegex(metrics, r"(?m)^node_textfile_scrape_error 0$")
        path = os.path.join(self.work, "scraped.prom")
        with open(path, "w") as scraped:
            scraped.write(metrics)
        parsed = subprocess.run([DEBIAN_PYTHON, "-c", PROMETHEUS_PARSE, path], capture_output=True, timeout=60)
        self.assertEqual(parsed.returncode, 0, parsed.stderr)
        families = json.loads(parsed.stdout)

        def by_login(name):
            return {labels["login"]: value for _, labels, value in families[name]["samples"]
                    if labels.get("service") == self.ADDRESS}
        self.assertEqual(by_login("tarvix_up"), {"refused": 0, "broken": 1, "empty": 1, "first": 1, "second": 1})
        self.assertEqual(by_login("tarvix_status"), statuses)
        # The host that two accounts list is two series.
        shared = [labels["login"] for _, labels, value in families["tarvix_host_up"]["samples"]
                  if labels["port"] == str(port)]
        self.assertEqual(sorted(shared), ["broken", "first", "second"])


class MonitorPasswordTest(TerminalMixin, MonitorTest):
    """Where the password comes from; never from the command line."""
    ADDRESS = "127.0.0.84"

    def password_file(self, mode, text=PASSWORD + "\n", name="password"):
        path = os.path.join(self.work, name)
        with open(path, "w") as secret:
            secret.write(text)
        os.chmod(path, mode)
        return path

    def test_password_file_readable_by_others_is_refused_before_anything_is_sent(self):
        self.start_service(hosts_json="[]")
        for mode in (0o644, 0o640, 0o604):
            with self.subTest(mode=oct(mode)):
                path = self.password_file(mode)
                # A group that is not the running user's own.
                os.chown(path, -1, 65534)
                completed = self.monitor("--password-file=" + path, password=None)
                self.assertEqual(completed.returncode, 3)
                self.assertIn(b"may be read by its group or others", completed.stderr)
        missing = os.path.join(self.work, "missing")
        completed = self.monitor("--password-file", missing, password=None)
        self.assertEqual((completed.returncode, completed.stderr),
                         (3, f"tarvix-monitor: cannot open the password file {missing} "
                             "(No such file or directory)\n".encode()))
        self.assertEqual(self.services[0].requests(), [])

    def test_password_file_is_judged_as_ssh_judges_a_private_key(self):
        self.start_service(hosts_json="[]")
        # Reached by nobody too, whose rows run the monitor as nobody:nogroup.
        os.chmod(self.work, 0o755)
        os.chmod(self.tmpdir, 0o1777)
        as_nobody = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups")
        nobody, nogroup = 65534, 65534
        rows = [  # owner, group, mode, run as, the refusal's words (None: accepted)
            (0, 0, 0o600, (), None),
            (0, 0, 0o400, (), None),
            # The group is the running user's own.
            (0, 0, 0o640, (), None),
            (0, nogroup, 0o640, as_nobody, None),
            (nobody, nogroup, 0o600, as_nobody, None),
            (0, nogroup, 0o640, (), b"may be read by its group or others"),
            (0, 0, 0o604, (), b"may be read by its group or others"),
            (nobody, nogroup, 0o600, (), b"belongs to neither root nor the running user"),
            (nobody, 0, 0o640, (), b"belongs to neither root nor the running user"),
            (0, 0, 0o602, (), b"may be written by its group or others"),
            (0, 0, 0o620, (), b"may be written by its group or others"),
            (0, nogroup, 0o660, as_nobody, b"may be written by its group or others"),
        ]
        for owner, group, mode, wrapper, refusal in rows:
            with self.subTest(owner=owner, group=group, mode=oct(mode), wrapper=wrapper):
                path = self.password_file(mode)
                os.chown(path, owner, group)
                before = len(self.services[0].requests())
                completed = self.monitor("--password-file=" + path, password=None, wrapper=wrapper)
                if refusal is None:
                    # An empty account is WARNING: the sign-in was made.
                    self.assertEqual(completed.returncode, 1, completed.stdout + completed.stderr)
                else:
                    self.assertEqual(completed.returncode, 3, completed.stdout)
                    self.assertIn(refusal, completed.stderr)
                    self.assertEqual(len(self.services[0].requests()), before)
                os.unlink(path)

    def test_password_file_that_is_no_regular_file_is_refused_at_once(self):
        self.start_service(hosts_json="[]")
        fifo = os.path.join(self.work, "fifo")
        os.mkfifo(fifo, 0o600)
        directory = os.path.join(self.work, "directory")
        os.mkdir(directory, 0o700)
        for path in (fifo, directory, "/dev/null"):
            with self.subTest(path=path):
                started = time.monotonic()
                completed = self.monitor("--password-file=" + path, "--timeout=2", password=None)
                self.assertLess(time.monotonic() - started, 3)
                self.assertEqual(completed.returncode, 3)
                self.assertEqual(completed.stderr, f"tarvix-monitor: the password file {path} is not a regular "
                                                   "file\n".encode())
        self.assertEqual(self.services[0].requests(), [])

    def test_password_file_path_is_escaped_in_the_messages(self):
        self.start_service(hosts_json="[]")
        completed = self.monitor("--password-file=/x|perf=1\nTARVIX OK", password=None)
        self.assertEqual(completed.returncode, 3)
        self.assertEqual(completed.stdout, b"TARVIX UNKNOWN - no password: cannot open the password file "
                                           b"/x\\x7Cperf=1\\x0ATARVIX OK (No such file or directory)\n")
        self.assertEqual(completed.stderr, b"tarvix-monitor: cannot open the password file /x|perf=1\\x0ATARVIX OK "
                                           b"(No such file or directory)\n")

    def test_sources_in_their_order(self):
        self.start_service(hosts_json="[]")
        credentials = os.path.join(self.work, "credentials")
        os.mkdir(credentials)
        with open(os.path.join(credentials, "password"), "w") as secret:
            secret.write(PASSWORD)
        private = self.password_file(0o600)
        cases = [  # arguments, environment, standard input, exit status
            (("--password-file", private), {}, "wrong", 1),
            (("--password-file", self.password_file(0o600, "wrong\n", "wrong-password")), {"CREDENTIALS_DIRECTORY": credentials},
             PASSWORD, 2),
            ((), {"CREDENTIALS_DIRECTORY": credentials}, "wrong", 1),
            ((), {}, PASSWORD, 1),
            ((), {}, "wrong", 2),
        ]
        for arguments, environment, stdin, status in cases:
            with self.subTest(arguments=arguments, environment=environment, stdin=stdin):
                # An empty account is WARNING (1); a refused sign-in CRITICAL (2).
                self.assertEqual(self.monitor(*arguments, password=stdin, env=environment).returncode, status)

    def test_prompt_on_the_terminal_without_echo(self):
        self.start_service(hosts_json="[]")
        self.spawn_on_terminal("--url=https://" + self.ADDRESS, "-l", LOGIN, "--empty=ok")
        self.read_until(b"Password: ")
        self.assertFalse(self.echo_on())
        os.write(self.terminal, PASSWORD.encode() + b"\r")
        status = self.finish()
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, self.screen)
        self.assertNotIn(PASSWORD.encode(), self.screen)
        self.assertIn(b"TARVIX OK - the account lists no hosts", self.screen)
        self.assertTrue(self.echo_on())

    def test_nothing_typed_at_the_prompt_sends_nothing(self):
        service = self.start_service(hosts_json="[]")
        self.spawn_on_terminal("--url=https://" + self.ADDRESS, "-l", LOGIN)
        self.read_until(b"Password: ")
        os.write(self.terminal, b"\r")
        status = self.finish()
        self.assertEqual(os.waitstatus_to_exitcode(status), STATUS["UNKNOWN"], self.screen)
        self.assertIn(b"tarvix-monitor: no password was typed\r\n", self.screen)
        self.assertIn(b"TARVIX UNKNOWN - no password: no password was typed\r\n", self.screen)
        self.assertEqual(service.requests(), [])
        self.assertTrue(self.echo_on())

    def test_prompt_reads_the_whole_line_as_every_other_source(self):
        password = "correct horse"
        self.start_service(password=password, hosts_json="[]")
        self.assertEqual(self.monitor("--empty=ok", password=password).returncode, 0)
        self.spawn_on_terminal("--url=https://" + self.ADDRESS, "-l", LOGIN, "--empty=ok")
        self.read_until(b"Password: ")
        os.write(self.terminal, password.encode() + b"\r")
        status = self.finish()
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, self.screen)
        self.assertIn(b"TARVIX OK - the account lists no hosts", self.screen)


@contextlib.contextmanager
def syn_dropping_listener(address, port):
    """A listener whose accept queue is full, so that the kernel drops every further SYN to it."""
    with socket.socket() as server:
        server.bind((address, port))
        server.listen(0)
        fillers = []
        try:
            while len(fillers) < 8:
                filler = socket.socket()
                filler.settimeout(0.1)
                fillers.append(filler)
                try:
                    filler.connect((address, port))
                except socket.timeout:
                    break
            yield
        finally:
            for filler in fillers:
                filler.close()


@contextlib.contextmanager
def accepting_listener(address="127.0.0.1"):
    """A port that accepts and closes every connection, however many runs probe it."""
    with socket.socket() as server:
        server.bind((address, 0))
        server.listen(64)
        server.settimeout(0.2)
        stop = threading.Event()

        def accept():
            while not stop.is_set():
                with contextlib.suppress(OSError):
                    server.accept()[0].close()
        thread = threading.Thread(target=accept, daemon=True)
        thread.start()
        try:
            yield server.getsockname()[1]
        finally:
            stop.set()
            thread.join(5)


def resolver_files(work, nameserver):
    """An /etc/resolv.conf that sends every look-up to a server that never answers."""
    resolv = os.path.join(work, "resolv.conf")
    with open(resolv, "w") as conf:
        conf.write(f"nameserver {nameserver}\noptions timeout:30 attempts:1\n")
    return ("unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolv)


class MonitorDeadlineTest(MonitorTest):
    """The whole run ends by --timeout, with a complete report."""
    ADDRESS = "127.0.0.82"
    GENEROUS_SECONDS = 15

    def timed(self, *arguments, **options):
        began = time.monotonic()
        completed = self.monitor(*arguments, **options)
        return completed, time.monotonic() - began

    def assertCutByTheDeadline(self):
        """Critical, or the state -t names, with class timeout and libcurl's words first."""
        cases = [  # -t, the status
            ("1", "CRITICAL"),
            ("1:unknown", "UNKNOWN"),
            ("1:OK", "OK"),
            ("1:Warning", "WARNING"),
        ]
        for limit, expected in cases:
            for form in ("nagios", "json"):
                with self.subTest(limit=limit, form=form):
                    completed, seconds = self.timed("-t", limit, "--format=" + form)
                    self.assertLess(seconds, self.GENEROUS_SECONDS)
                    if form == "json":
                        report = self.json_report(completed)
                        self.assertEqual((report["status"], report["error"]["class"]), (expected, "timeout"))
                    else:
                        word, text, _, _ = self.assertPluginOutput(completed)
                        self.assertEqual(word, expected)
                        self.assertRegex(text, r"^timeout error 0x2470001: (?i:.*time)")
                        self.assertNotIn("HTTP transfer error", text)

    def test_service_that_never_answers_the_handshake_is_cut_at_the_deadline(self):
        self.start_service(mode="stall-handshake")
        self.assertCutByTheDeadline()

    def test_service_that_never_answers_the_request_is_cut_at_the_deadline(self):
        self.start_service(hosts_json="[]", delay=60)
        self.assertCutByTheDeadline()

    def test_service_given_up_by_the_connect_timeout_is_critical_however_long_the_run(self):
        # --connect-timeout bounds the sign-in's connection too, TLS handshake included.
        self.start_service(mode="stall-handshake")
        for limit in ("40", "40:ok"):
            with self.subTest(limit=limit):
                completed, seconds = self.timed("-t", limit, "--connect-timeout=1", "--format=json")
                self.assertLess(seconds, self.GENEROUS_SECONDS)
                report = self.json_report(completed)
                self.assertEqual((report["status"], report["error"]["class"]), ("CRITICAL", "timeout"))
                self.assertRegex(report["error"]["reasons"][-1]["text"], r"(?i)timeout|timed out")

    def test_service_whose_syns_go_unanswered_is_critical_timeout(self):
        self.start_service(hosts_json="[]")
        silent = "127.0.0.87"
        with syn_dropping_listener(silent, 443):
            # The connect time-out, not the deadline, ends the second run: -t's state does not apply.
            for limit in ("1", "30:ok"):
                with self.subTest(limit=limit):
                    began = time.monotonic()
                    completed = self.run_tool("--url=https://" + silent, "-l", LOGIN, "-t", limit,
                                              "--connect-timeout=1", stdin=PASSWORD.encode() + b"\n")
                    self.assertLess(time.monotonic() - began, self.GENEROUS_SECONDS)
                    word, text, data, _ = self.assertPluginOutput(completed)
                    self.assertEqual(word, "CRITICAL")
                    self.assertRegex(text, r"^timeout error 0x2470001: (?i:.*time)")
                    # No connection was made: of the sign-in, its lookup alone.
                    self.assertEqual(set(data), {"time", "signin_time", "signin_resolve"})

    def test_standard_input_that_never_ends_its_line_is_waited_for_until_the_deadline(self):
        service = self.start_service(hosts_json="[]")
        reading, writing = os.pipe()
        try:
            process = subprocess.Popen([self.tool, "--url=https://" + self.ADDRESS, "-l", LOGIN, "-t", "1"],
                                       stdin=reading, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
            # The line never ends, and the pipe stays open.
            os.write(writing, b"half a passw")
            try:
                output, errors = process.communicate(timeout=self.GENEROUS_SECONDS)
            finally:
                process.kill()
        finally:
            os.close(reading)
            os.close(writing)
        self.assertEqual((process.returncode, errors), (3, b"tarvix-monitor: standard input holds no password\n"))
        self.assertEqual(service.requests(), [])

    def test_silent_address_and_silent_name_server_are_reported_as_timed_out(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as name_server, \
                unaccepting_listener() as silent, listener("127.0.0.1") as port:
            name_server.bind(("127.0.0.83", 53))
            closed = free_port()
            self.start_service(hosts_json=json.dumps([
                {"host": "127.0.0.1", "name": "silent", "port": silent},
                {"host": "lookup.test", "name": "unanswered", "port": port},
                {"host": "127.0.0.1", "name": "up", "port": port},
                {"host": "127.0.0.1", "name": "down", "port": closed},
            ]))
            completed, seconds = self.timed("-t", "2", "--connect-timeout=30", "--format=json",
                                            wrapper=resolver_files(self.work, "127.0.0.83"))
        self.assertLess(seconds, self.GENEROUS_SECONDS)
        report = self.json_report(completed)
        self.assertEqual(report["status"], "CRITICAL")
        outcomes = [(h["name"], h["outcome"], [a["outcome"] for a in h["addresses"]]) for h in report["hosts"]]
        self.assertEqual(outcomes, [("silent", "failed", ["timeout"]), ("unanswered", "timeout", []),
                                    ("up", "ok", ["ok"]), ("down", "failed", ["refused"])])

    def test_signal_during_the_probe_ends_the_run_at_once(self):
        with unaccepting_listener() as silent:
            service = self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "silent", "port": silent}]))
            process = subprocess.Popen(
                [self.tool, "--url=https://" + self.ADDRESS, "-l", LOGIN, "-t", "120", "--connect-timeout=120"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.work,
                env=dict(os.environ, TMPDIR=self.tmpdir))
            process.stdin.write(PASSWORD.encode() + b"\n")
            process.stdin.close()
            process.stdin = None  # communicate must not flush it
            deadline = time.monotonic() + 20
            while not service.requests() and time.monotonic() < deadline:
                time.sleep(0.05)
            process.send_signal(signal.SIGTERM)
            try:
                output, errors = process.communicate(timeout=self.GENEROUS_SECONDS)
            finally:
                process.kill()
        self.assertEqual((process.returncode, output, errors), (128 + signal.SIGTERM, b"", b""))
        self.assertEqual(os.listdir(self.tmpdir), [])

    def test_addresses_beyond_the_parallel_limit_wait_their_turn(self):
        with unaccepting_listener() as silent, listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps(
                [{"host": "127.0.0.1", "name": "silent", "port": silent}] * 2 +
                [{"host": "127.0.0.1", "name": "up", "port": port}]))
            completed, _ = self.timed("-t", "1", "--parallel=1", "--format=json")
        report = self.json_report(completed)
        # One attempt at a time: the first silent address to start holds the
        # only slot until the deadline, so the others are never started.
        self.assertEqual([(h["outcome"], [(a["outcome"], a["connect_seconds"] is None) for a in h["addresses"]])
                          for h in report["hosts"]],
                         [("failed", [("timeout", False)]), ("not-tried", [("not-tried", True)]),
                          ("not-tried", [("not-tried", True)])])

    def test_addresses_the_deadline_left_unstarted_are_not_tried_not_timed_out(self):
        with unaccepting_listener() as silent, listener("127.0.0.1") as port:
            up = {"host": "127.0.0.1", "name": "up", "port": port}
            quiet = {"host": "127.0.0.1", "name": "silent", "port": silent}
            self.start_service(hosts_json=json.dumps([up, quiet, up, quiet, quiet, up, up, quiet, up, up]))
            completed, seconds = self.timed("-t", "1", "--parallel=2", "--connect-timeout=10", "--format=json")
        self.assertLess(seconds, self.GENEROUS_SECONDS)
        report = self.json_report(completed)
        # Both slots are held by the first two silent addresses until the
        # deadline; nothing after them was tried, listening or not.
        self.assertEqual([(h["name"], h["outcome"], [a["outcome"] for a in h["addresses"]]) for h in report["hosts"]],
                         [("up", "ok", ["ok"]), ("silent", "failed", ["timeout"]), ("up", "ok", ["ok"]),
                          ("silent", "failed", ["timeout"])] +
                         [(name, "not-tried", ["not-tried"]) for name in ("silent", "up", "up", "silent", "up", "up")])
        for host in report["hosts"][4:]:
            self.assertIsNone(host["addresses"][0]["connect_seconds"])


# Runs the rest of its command line with the open-file limit set and the
# given number of descriptors open and inherited, as a process started by a
# parent that left them open would.
HOLD_DESCRIPTORS = """
import os, resource, sys
soft, hard, held = map(int, sys.argv[1:4])
for _ in range(held):
    os.set_inheritable(os.open(os.devnull, os.O_RDONLY), True)
resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
os.execvp(sys.argv[4], sys.argv[4:])
"""


@contextlib.contextmanager
def wide_listener(backlog):
    """A loopback port whose accept queue holds backlog connections, never accepted."""
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(backlog)
        yield server.getsockname()[1]


class MonitorOpenFilesTest(MonitorTest):
    """The open-file limit is the check's own: it never fails a host."""
    ADDRESS = "127.0.0.86"
    HOSTS = 300

    def test_parallel_within_the_limit_and_attempts_wait_for_a_free_descriptor(self):
        cases = [  # soft limit, hard limit, descriptors held open, --parallel, standard error
            (256, 4096, 0, 1000, b""),  # raised to the hard limit
            (256, 256, 0, 100, b""),
            (256, 256, 0, 1000, b"tarvix-monitor: --parallel cut to 192 by the open-file limit\n"),
            # Few descriptors are free beside the inherited ones: attempts wait.
            (256, 256, 180, 1000, b"tarvix-monitor: --parallel cut to 192 by the open-file limit\n"),
            (100, 100, 60, 16, b""),
        ]
        with wide_listener(len(cases) * self.HOSTS) as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": f"h{i}", "port": port}
                                                      for i in range(self.HOSTS)]))
            for soft, hard, held, parallel, errors in cases:
                with self.subTest(soft=soft, hard=hard, held=held, parallel=parallel):
                    self.assertLimitedRun(parallel, (soft, hard, held), errors)

    def assertLimitedRun(self, parallel, limits, errors):
        """Every host of the run under the limits is reached; standard error is errors."""
        completed = self.monitor(f"--parallel={parallel}", "--format=json",
                                 wrapper=(sys.executable, "-c", HOLD_DESCRIPTORS, *map(str, limits)))
        self.assertEqual(completed.stderr, errors)
        report = self.assertJsonShape(json.loads(completed.stdout))
        outcomes = {a["outcome"] for h in report["hosts"] for a in h["addresses"]}
        self.assertEqual((report["status"], len(report["hosts"]), outcomes), ("OK", self.HOSTS, {"ok"}))


@unittest.skipIf(os.environ.get("TARVIX_SANITIZE", "OFF") == "ON",
                 "a sanitizer build's time and memory are not the program's")
class MonitorLargeAnswerTest(MonitorTest):
    """The largest answer the service may send, a million hosts, is reported
    whole in every format by the deadline and in bounded memory."""
    ADDRESS = "127.0.0.88"
    HOSTS = 1000000
    TIMEOUT_SECONDS = 10
    # What a run may take beyond its deadline: the report of a million hosts
    # and its writing, on a loaded machine.
    LATE_SECONDS = 7
    PEAK_KIB = 512 * 1024

    def setUp(self):
        super().setUp()
        # Every host is tried and refused at once, so that every host and
        # address is in every report.
        closed = free_port()
        body = os.path.join(self.work, "hosts.json")
        with open(body, "w") as answer:
            answer.write("[")
            for first in range(0, self.HOSTS, 10000):
                answer.write(",".join(f'{{"host":"127.0.0.1","name":"n{i}","port":{closed}}}'
                                      for i in range(first, first + 10000)) + ("," if first + 10000 < self.HOSTS else ""))
            answer.write("]")
        self.start_service(body_file=body)
        self.password = os.path.join(self.work, "password")
        with open(self.password, "w") as secret:
            secret.write(PASSWORD + "\n")
        os.chmod(self.password, 0o600)

    def measured_run(self, form, *options):
        """The report's path, the exit status, the seconds the run took and
        its peak resident memory in KiB as the kernel counts it (which
        includes this small test process's own at the fork)."""
        report = os.path.join(self.work, "report." + form)
        with open(report, "wb") as output:
            began = time.monotonic()
            process = subprocess.Popen(
                [self.tool, "--url=https://" + self.ADDRESS, "-l", LOGIN, "--password-file", self.password,
                 f"--timeout={self.TIMEOUT_SECONDS}", "--format=" + form, *options],
                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL, cwd=self.work,
                env=dict(os.environ, TMPDIR=self.tmpdir, LANG="C"))
            while True:
                pid, status, usage = os.wait4(process.pid, os.WNOHANG)
                if pid != 0:
                    break
                if time.monotonic() - began > 120:
                    process.kill()
                    self.fail(f"the {form} run did not end")
                time.sleep(0.05)
            seconds = time.monotonic() - began
        process.returncode = os.waitstatus_to_exitcode(status)
        return report, process.returncode, seconds, usage.ru_maxrss

    def count(self, path, pattern):
        found = 0
        with open(path, "rb") as report:
            for line in report:
                found += len(pattern.findall(line))
        return found

    def test_every_format_by_the_deadline_within_512_mib(self):
        complete = [  # format and options; what the whole report holds, and how often
            (("nagios", "--verbose"), [(rb"^127\.0\.0\.1 \d+ ", self.HOSTS)]),
            # Hosts that were not tried have no sample; the last family
            # comes after all of them.
            (("prometheus",), [(rb"^tarvix_hosts(\{[^}]*\})? 1e\+06$", 1),
                               (rb"^tarvix_last_run_timestamp_seconds(\{[^}]*\})? ", 1)]),
            (("json",), [(rb'"name": ?"n\d+"', self.HOSTS)]),
        ]
        for (form, *options), marks in complete:
            with self.subTest(form=form):
                report, status, seconds, peak_kib = self.measured_run(form, *options)
                self.assertEqual(status, STATUS["CRITICAL"])
                self.assertLess(seconds, self.TIMEOUT_SECONDS + self.LATE_SECONDS)
                self.assertLess(peak_kib, self.PEAK_KIB)
                for pattern, times in marks:
                    self.assertEqual(self.count(report, re.compile(pattern)), times, pattern)
                os.remove(report)


class MonitorHostileTextTest(MonitorTest):
    """Host texts that try to forge a line, a label or a field."""
    ADDRESS = "127.0.0.85"
    HOSTILE = [
        "evil\nTARVIX OK - forged | hosts=1",
        'quote" ,address="forged\\',
        "pipe|line\r\x1b[2J",
        "bytes\xff\xfe\u00e9",
    ]

    def start_hostile_service(self):
        # The last one repeats the first: the textfile may hold one series of
        # a label set only.
        hosts = [{"host": text, "name": text, "port": 7000} for text in self.HOSTILE + self.HOSTILE[:1]]
        body = os.path.join(self.work, "hosts.json")
        with open(body, "wb") as answer:
            # Bytes beyond UTF-8 reach the tool as the service sends them.
            answer.write(json.dumps(hosts, ensure_ascii=False).encode("utf-8").replace(
                "\xff\xfe".encode("utf-8"), b"\xff\xfe"))
        self.start_service(body_file=body)

    def test_nagios_keeps_one_status_line_and_one_line_per_host(self):
        self.start_hostile_service()
        word, text, data, lines = self.assertPluginOutput(self.monitor())
        self.assertEqual((word, text, data["hosts"]), ("CRITICAL", "5 of 5 hosts FAILED", "5;;;0"))
        self.assertEqual(len(lines), 5, lines)
        self.assertEqual(lines[0], "evil\\x0ATARVIX OK - forged \\x7C hosts=1 7000 FAILED: unresolved")
        for line in lines:
            self.assertTrue(line.endswith(" 7000 FAILED: unresolved"), line)
            self.assertNotRegex(line, r"[\x00-\x1f\x7f]")

    def test_prometheus_labels_keep_their_values(self):
        self.start_hostile_service()
        completed = self.monitor("--format=prometheus")
        families = self.prometheus(completed.stdout.decode())
        names = [labels["name"] for _, labels, _ in families["tarvix_host_up"]["samples"]]
        hosts = [labels["host"] for _, labels, _ in families["tarvix_host_up"]["samples"]]
        # Control characters and the backslash as the plugin lines write them, read back in text mode.
        expected = [
            "evil\\x0ATARVIX OK - forged | hosts=1",
            'quote" ,address="forged\\x5C',
            "pipe|line\\x0D\\x1B[2J",
            "bytes\ufffd\ufffd\u00e9",
        ]
        self.assertEqual(names, expected)
        self.assertEqual(hosts, expected)
        self.assertNotIn("address", families["tarvix_host_up"]["samples"][1][1])

    def test_json_strings_keep_their_values(self):
        self.start_hostile_service()
        report = self.json_report(self.monitor("--format=json"))
        expected = [text.replace("\xff\xfe", "\ufffd\ufffd") for text in self.HOSTILE + self.HOSTILE[:1]]
        self.assertEqual([h["host"] for h in report["hosts"]], expected)
        self.assertEqual([h["name"] for h in report["hosts"]], expected)


if __name__ == "__main__":
    unittest.main()
