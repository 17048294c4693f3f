#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of the tarvix executable.

Each test runs a copy of the built executable as a process, with a side
archive beside it that trusts a CA generated for the test, against the local
HTTPS service (tests/support/quil_service.py) on port 443 of its own
loopback address and against real TCP listeners on loopback. Standard
output and standard error are compared byte for byte.

Environment: TARVIX_EXE (the built executable), TARVIX_SOURCE_DIR,
TARVIX_BINARY_DIR, and optionally TARVIX_RUN_PREFIX.
"""

import contextlib
import itertools
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import (  # noqa: E402
    BINARY_DIR, CONNECT_PROXY, EXECUTABLE, HOLD_SHIM, LOGIN, MAKE_SIDE_ARCHIVE, PASSWORD, SANITIZED, SOURCE_DIR,
    UNRESOLVABLE, CheckRunTest, Service, TerminalMixin, communicate_within, free_port, limits, listener,
    plain_scheme_urls, read_within, recording_listener, subject_hash, unaccepting_listener, wait_for_file)


class HostsReportTest(CheckRunTest):
    ADDRESS = "127.0.0.50"

    def test_host_with_one_listening_and_one_refused_address_in_byte_order(self):
        hosts_file = os.path.join(self.work, "hosts")
        with open(hosts_file, "w") as hosts:
            hosts.write("127.0.0.1 localhost\n::1 twofold.test\n127.0.0.1 twofold.test\n")
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([{"host": "twofold.test", "name": "n", "port": port}]))
            # The resolver lists ::1 first; the report sorts the address texts.
            completed = self.run_tool(*self.sign_in(), wrapper=(
                "unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"', hosts_file))
        self.assertRun(completed, f"Check for twofold.test {port} FAILED\n"
                                  f"\t127.0.0.1 Ok\n\t::1 FAILED\n".encode())

    def test_listening_refused_and_unresolvable_hosts(self):
        closed = free_port()
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([
                {"host": "127.0.0.1", "name": "up", "port": port},
                {"host": "127.0.0.1", "name": "down", "port": closed},
                {"host": UNRESOLVABLE, "name": "gone", "port": 7000},
            ]))
            completed = self.run_tool(*self.sign_in())
        # The resolution message lands on the open "Check for" line: standard
        # output is flushed before standard error is written.
        self.assertRun(completed,
                       f"Check for 127.0.0.1 {port} Ok\n\t127.0.0.1 Ok\n"
                       f"Check for 127.0.0.1 {closed} FAILED\n\t127.0.0.1 FAILED\n"
                       f"Check for {UNRESOLVABLE} 7000 FAILED\n".encode(),
                       f"ERROR: Can't resolve {UNRESOLVABLE}\n".encode())

    def test_resolution_message_lands_on_the_open_line_of_a_shared_pipe(self):
        self.start_service(hosts_json=json.dumps([{"host": UNRESOLVABLE, "name": "gone", "port": 7000}]))
        completed = self.run_tool(*self.sign_in(), one_pipe=True)
        self.assertRun(completed, f"Check for {UNRESOLVABLE} 7000ERROR: Can't resolve {UNRESOLVABLE}\n"
                                  " FAILED\n".encode(), None)

    def test_ports_outside_the_tcp_range_print_as_they_always_have(self):
        # Read as unsigned 32-bit numbers (a real one cut), printed signed.
        body_file = os.path.join(self.work, "hosts.json")
        with open(body_file, "w") as out:
            out.write("[" + ",".join(f'{{"host": "127.0.0.1", "port": {port}}}'
                                     for port in ("4294967295", "70000", "65536.9")) + "]")
        self.start_service(hosts_json=None, body_file=body_file)
        self.assertRun(self.run_tool(*self.sign_in()),
                       b"Check for 127.0.0.1 -1 FAILED\nCheck for 127.0.0.1 70000 FAILED\n"
                       b"Check for 127.0.0.1 65536 FAILED\n", b"ERROR: Can't resolve 127.0.0.1\n" * 3)

    def test_empty_host_list_prints_nothing(self):
        self.start_service(hosts_json="[]")
        self.assertRun(self.run_tool(*self.sign_in()), b"")


class HostileTextTest(CheckRunTest):
    """Host texts from the service cannot drive the terminal or forge lines."""
    ADDRESS = "127.0.0.73"

    def test_control_characters_in_host_texts_are_written_as_escapes(self):
        rows = [
            (b"\x1b]0;PWNED\x07\x1b[2J", b"\\x1B]0;PWNED\\x07\\x1B[2J"),
            (b"bad\r\nCheck for 10.0.0.1 443 Ok\n\t10.0.0.1",
             b"bad\\x0D\\x0ACheck for 10.0.0.1 443 Ok\\x0A\\x0910.0.0.1"),
            # C1 controls UTF-8 encoded and as a raw byte; a UTF-8 name as it is.
            (b"\xc2\x9b2J\x9b2J.invalid", b"\\xC2\\x9B2J\\x9B2J.invalid"),
            ("b\u00fccher.invalid".encode(), "b\u00fccher.invalid".encode()),
        ]
        # Raw bytes in the JSON strings, with only what JSON forbids escaped.
        body = json.dumps([{"host": f"HOST{i}", "port": 7000} for i in range(len(rows))]).encode()
        for i, (sent, _) in enumerate(rows):
            body = body.replace(b"HOST%d" % i, b"".join(b"\\u%04x" % c if c < 0x20 else bytes([c])
                                                          for c in sent))
        body_file = os.path.join(self.work, "hosts.json")
        with open(body_file, "wb") as out:
            out.write(body)
        self.start_service(hosts_json=None, body_file=body_file)
        completed = self.run_tool(*self.sign_in())
        self.assertRun(completed, b"".join(b"Check for " + shown + b" 7000 FAILED\n" for _, shown in rows),
                       b"".join(b"ERROR: Can't resolve " + shown + b"\n" for _, shown in rows))


class SignInTest(CheckRunTest):
    ADDRESS = "127.0.0.51"

    def test_prompted_password_continues_on_the_prompt_line(self):
        self.start_service(hosts_json="[]")
        # An empty -p= is no password: it is asked for too.
        for given in ([], ["-p="]):
            with self.subTest(given=given):
                completed = self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, *given,
                                          stdin=(PASSWORD + "\n").encode())
                self.assertRun(completed, b"Enter password: ")

    def test_slash_prefix_and_colon_separator(self):
        self.start_service(hosts_json="[]")
        self.assertRun(self.run_tool("/h:https://" + self.ADDRESS, "/u:" + LOGIN, "-p:" + PASSWORD), b"")

    def test_prompted_password_on_the_check_line(self):
        closed = free_port()
        self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "port": closed}]))
        completed = self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN,
                                  stdin=("  " + PASSWORD + " ignored\n").encode())
        self.assertRun(completed, f"Enter password: Check for 127.0.0.1 {closed} FAILED\n"
                                  f"\t127.0.0.1 FAILED\n".encode())

    def test_certificates_come_from_the_archive_even_beside_loose_resources(self):
        service = self.start_service(hosts_json="[]")
        # A loose catalog in the start directory turns loose resources on; the
        # loose files under the certificates' names are no certificates.
        shutil.copy(os.path.join(BINARY_DIR, "resources", "tarvix.msg"), self.work)
        name = subject_hash(os.path.join(service.cert_dir, "ca.pem"))
        for number in range(3):
            with open(os.path.join(self.work, f"{name}.{number}"), "w") as loose:
                loose.write("not a certificate\n")
        self.assertRun(self.run_tool(*self.sign_in()), b"")

    def test_proxy_from_the_environment_carries_the_request(self):
        self.start_service(hosts_json="[]")
        ready, record = os.path.join(self.work, "proxy_port"), os.path.join(self.work, "tunnels")
        proxy = subprocess.Popen([sys.executable, CONNECT_PROXY, "--address", "127.0.0.81", "--ready", ready,
                                  "--record", record], stdin=subprocess.DEVNULL)
        self.addCleanup(proxy.wait, 10)
        self.addCleanup(proxy.terminate)
        deadline = time.monotonic() + 20
        while not os.path.exists(ready) and proxy.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(ready) as port:
            proxy_url = "http://127.0.0.81:" + port.read()
        completed = self.run_tool(*self.sign_in(), env={"https_proxy": proxy_url, "no_proxy": "", "NO_PROXY": ""})
        self.assertRun(completed, b"")
        self.assertTrue(os.path.exists(record), "the request did not go through the proxy")
        with open(record) as tunnels:
            self.assertEqual(tunnels.read(), self.ADDRESS + ":443\n")

    def test_last_login_counts(self):
        self.start_service(login="bob", hosts_json="[]")
        self.assertRun(self.run_tool("-h=https://" + self.ADDRESS, "-u=alice", "-u=bob", "-p=" + PASSWORD), b"")

    def test_login_of_spaces_signs_in_with_an_empty_login(self):
        service = self.start_service(login=None, hosts_json="[]")
        completed = self.run_tool("-h=https://" + self.ADDRESS, "-u=   ", "-p=x")
        self.assertRun(completed, b"")
        self.assertNotIn("authorization", {k.lower() for k in service.requests()[0]["headers"]})

    def test_non_ascii_password_signs_in_the_same_typed_or_given(self):
        password = "p\u00e4ss\u20ac"
        self.start_service(password=password, hosts_json="[]")
        given = self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, "-p=" + password)
        self.assertRun(given, b"")
        typed = self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, stdin=password.encode() + b"\n")
        self.assertRun(typed, b"Enter password: ")


class ErrorReportTest(CheckRunTest):
    ADDRESS = "127.0.0.52"

    def report_lines(self, completed):
        self.assertEqual(completed.returncode, 2)
        self.assertEqual(completed.stderr, b"")
        self.assertTrue(completed.stdout.endswith(b"\n"))
        return completed.stdout.decode("latin-1").splitlines()

    def test_refused_credentials(self):
        self.start_service(hosts_json="[]")
        lines = self.report_lines(self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, "-p=wrong"))
        self.assertEqual(lines[0], "Error 0x640002: The credentials are incorrect. "
                                   "Ensure that you have not specified the administrator credentials.")
        self.assertRegex(lines[1], r"^\| line info: 0x[0-9a-f]+$")
        self.assertEqual(lines[2:], ["| $module: tarvix_vs_s_48909"])

    def test_service_unavailable(self):
        self.start_service(status=503)
        lines = self.report_lines(self.run_tool(*self.sign_in()))
        self.assertEqual(lines[0], "Error 0x640003: The service is unavailable.")

    def test_transfer_failure_carries_the_library_reason(self):
        # Nothing listens on 443 of this address.
        self.install_tool(self.make_unused_ca())
        lines = self.report_lines(self.run_tool("-h=https://127.0.0.53", "-u=" + LOGIN, "-p=x"))
        self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
        self.assertEqual(lines[3], "|")
        self.assertRegex(lines[4], r"^\| error 0x226[0-9a-f]{4}: .+")

    def test_schemes_other_than_https_end_in_the_transfer_error_and_send_nothing(self):
        self.install_tool(self.make_unused_ca())
        with recording_listener("127.0.0.2") as received:
            for url in plain_scheme_urls(self.work, "127.0.0.2"):
                with self.subTest(url=url):
                    lines = self.report_lines(self.run_tool("-h=" + url, "-u=" + LOGIN, "-p=" + PASSWORD))
                    self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
                    # libcurl's unsupported-protocol result, with its reason.
                    self.assertRegex(lines[4], r"^\| error 0x2260001: .+")
        self.assertEqual(received, [])

    def test_empty_service_url_is_not_the_default_host(self):
        self.install_tool(self.make_unused_ca())
        completed = self.run_tool("-h=", "-u=" + LOGIN, "-p=x")
        lines = self.report_lines(completed)
        self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
        self.assertNotIn(b"api.quil.example", completed.stdout)

    def make_unused_ca(self):
        service = Service(self.work, "127.0.0.53", lifetime=0.1)
        service.process.wait(20)
        return service.cert_dir

    def test_password_appears_nowhere(self):
        self.start_service(status=500)
        completed = self.run_tool(*self.sign_in())
        self.assertEqual(completed.returncode, 2)
        self.assertIn(b"An unexpected error has occurred. HTTP response code: 500.", completed.stdout)
        self.assertNotIn(PASSWORD.encode(), completed.stdout + completed.stderr)


class CommandLineTest(CheckRunTest):
    ADDRESS = "127.0.0.54"
    USAGE = (b"Usage: -u=<login> [ -h=<url> -p=<password> ]\n\nOptional parameters\n"
             b"\t-p=<password>\t You will be prompted for password if you don't specify this option\n"
             b"\t-h=<url>\t Url to rest api service (default: api.quil.example)\n")

    def setUp(self):
        super().setUp()
        self.tool = EXECUTABLE

    def test_usage_without_a_login(self):
        for arguments in ([], ["-u="], ["plain", "-p=x"]):
            with self.subTest(arguments=arguments):
                self.assertRun(self.run_tool(*arguments), self.USAGE, status=1)

    def test_parse_errors(self):
        for arguments in (["-x=1"], ["-u"], ["-U=alice"], ["--u=x"], ["-"]):
            with self.subTest(arguments=arguments):
                completed = self.run_tool(*arguments)
                self.assertEqual(completed.returncode, 2)
                self.assertTrue(completed.stdout.startswith(b"Error 0xa: Failed to parse command line.\n| line info: 0x"))

    def test_missing_catalog_exits_3_with_one_line_on_standard_error(self):
        bare = os.path.join(self.work, "bare")
        os.mkdir(bare)
        self.tool = os.path.join(bare, "tarvix")
        with open(EXECUTABLE, "rb") as source, open(self.tool, "wb") as target:
            target.write(source.read())
        # A side file that is not an archive takes the appended archive's place.
        with open(self.tool + ".dat", "wb") as side:
            side.write(b"not an archive")
        os.chmod(self.tool, 0o755)
        self.assertRun(self.run_tool("-u=alice"), b"", status=3,
                       stderr=b"tarvix: the message catalog tarvix.msg is missing or damaged (looked for in "
                       + self.work.encode() + b", " + bare.encode() + b" and " + self.tool.encode() + b".dat)\n")


class PrivateCaTest(CheckRunTest):
    """The operator's command for a service certified by a private CA."""
    ADDRESS = "127.0.0.100"

    def test_service_of_a_private_ca_is_refused_until_the_side_archive_trusts_it(self):
        closed = free_port()
        service = Service(self.work, self.ADDRESS, login=LOGIN, password=PASSWORD,
                          hosts_json=json.dumps([{"host": "127.0.0.1", "port": closed}]))
        self.services.append(service)
        os.mkdir(os.path.join(self.work, "tool"))
        self.tool = os.path.join(self.work, "tool", "tarvix")
        shutil.copy(EXECUTABLE, self.tool)

        refused = self.run_tool(*self.sign_in())
        self.assertEqual(refused.returncode, 2)
        lines = refused.stdout.decode("latin-1").splitlines()
        self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
        self.assertRegex(lines[4], r"^\| error 0x226003c: SSL certificate problem: ")

        made = subprocess.run([sys.executable, MAKE_SIDE_ARCHIVE, "--add-ca", os.path.join(service.cert_dir, "ca.pem"),
                               self.tool], capture_output=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertRun(self.run_tool(*self.sign_in()),
                       f"Check for 127.0.0.1 {closed} FAILED\n\t127.0.0.1 FAILED\n".encode())


def documented_recipe():
    """The monitoring recipe of the README, which the man page shows too."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        section = readme.read().split("## Scripts and monitoring\n", 1)[1].split("\n## ", 1)[0]
    blocks = [block.split("```", 1)[0] for block in section.split("```sh\n")[1:]]
    return next(block for block in blocks if "tarvix -u=" in block)


def man_page_recipe():
    with open(os.path.join(SOURCE_DIR, "docs", "tarvix.1.in")) as page:
        section = page.read().split(".SH SCRIPTS AND MONITORING\n", 1)[1].split("\n.SH ", 1)[0]
    return section.split(".EX\n", 1)[1].split(".EE", 1)[0].replace("\\-", "-")


class ScriptRecipeTest(CheckRunTest):
    """The documented monitoring recipe, run as written, and the facts it rests on."""
    ADDRESS = "127.0.0.101"

    def run_recipe(self, recipe, shell):
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".quil-password"), "w") as secret:
            secret.write(PASSWORD + "\n")
        # The recipe names no service: a function puts the local one in front
        # of the real executable's arguments.
        script = f'tarvix() {{ command tarvix -h=https://{self.ADDRESS} "$@"; }}\n' + recipe
        environment = dict(os.environ, PATH=self.tool_dir + os.pathsep + os.environ["PATH"], HOME=home,
                           TMPDIR=self.tmpdir, LANG="C")
        completed = subprocess.run([shell, "-c", script], capture_output=True, cwd=self.work,
                                   env=environment, timeout=60)
        self.assertEqual(os.listdir(self.tmpdir), [], "the run left its temporary directory behind")
        return completed

    def test_readme_and_man_page_show_the_same_recipe(self):
        self.assertIn("awk", documented_recipe())
        self.assertEqual(man_page_recipe(), documented_recipe())

    def test_recipe_counts_failed_hosts_and_fails_when_any_failed(self):
        recipe = documented_recipe()
        given = recipe.replace("< ~/.quil-password", "-p=" + PASSWORD)
        self.assertNotEqual(given, recipe)
        closed = free_port()
        with listener("127.0.0.1") as port:
            up = {"host": "127.0.0.1", "port": port}
            mixed = [up, {"host": "127.0.0.1", "port": closed}, {"host": UNRESOLVABLE, "port": 7000}]
            failed = (f"Check for 127.0.0.1 {closed} FAILED\n\t127.0.0.1 FAILED\n"
                      f"Check for {UNRESOLVABLE} 7000 FAILED\n2 host(s) FAILED\n")
            rows = [
                ("prompted, from the password file", recipe, mixed, PASSWORD, failed, 1),
                ("password given with -p=", given, mixed, PASSWORD, failed, 1),
                ("every host reached", recipe, [up], PASSWORD, "0 host(s) FAILED\n", 0),
                ("empty host list, the prompt alone on its line", recipe, [], PASSWORD, "0 host(s) FAILED\n", 0),
                ("sign-in refused", recipe, [up], "other", "Error 0x640002: ", 2),
            ]
            # dash is the /bin/sh of Debian's cron jobs.
            for (name, script, hosts, password, stdout, status), shell in itertools.product(rows, ("bash", "dash")):
                with self.subTest(name, shell=shell):
                    service = self.start_service(password=password, hosts_json=json.dumps(hosts))
                    completed = self.run_recipe(script, shell)
                    service.stop()
                    # The next service writes its CA and its readiness afresh.
                    shutil.rmtree(service.cert_dir)
                    self.assertEqual(completed.returncode, status, completed.stderr)
                    if status == 2:
                        self.assertTrue(completed.stdout.startswith(stdout.encode()), completed.stdout)
                        self.assertTrue(completed.stdout.endswith(b"\n0 host(s) FAILED\n"), completed.stdout)
                    else:
                        self.assertEqual(completed.stdout.decode(), stdout)

    def test_empty_standard_input_signs_in_with_an_empty_password(self):
        service = self.start_service(password="", hosts_json="[]")
        self.assertRun(self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, stdin=b""), b"Enter password: ")
        self.assertEqual(service.requests()[0]["basic_credentials_hex"], (LOGIN + ":").encode().hex())


class FaultTest(CheckRunTest):
    ADDRESS = "127.0.0.55"

    def test_interrupt_during_a_connect_stops_at_once(self):
        with unaccepting_listener() as port:
            service = self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "port": port}] * 2))
            for signal_number in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(signal=signal_number):
                    self.interrupt_during_probe(service, port, signal_number)

    def interrupt_during_probe(self, service, port, signal_number):
        process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
        # The "Check for" line shows while its address is tried, well before
        # the 10 s time-out ends.
        line = f"Check for 127.0.0.1 {port}".encode()
        shown = read_within(process.stdout, len(line), seconds=8)
        self.assertEqual(shown, line, "the line of the host being probed did not show")
        process.send_signal(signal_number)
        started = time.monotonic()
        output, errors = process.communicate(timeout=20)
        self.assertLess(time.monotonic() - started, 2.0, "the interrupted run kept waiting")
        self.assertEqual(process.returncode, 128 + signal_number)
        self.assertEqual(shown + output, line)
        self.assertEqual(errors, b"")
        self.assertEqual(os.listdir(self.tmpdir), [])

    def test_interrupt_while_waiting_for_the_service(self):
        self.start_service(delay=15, hosts_json="[]")
        process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
        deadline = time.monotonic() + 10
        while not self.services[0].requests() and time.monotonic() < deadline:
            time.sleep(0.05)
        process.send_signal(signal.SIGINT)
        started = time.monotonic()
        output, errors = process.communicate(timeout=20)
        self.assertLess(time.monotonic() - started, 2.0, "the interrupted run kept waiting")
        self.assertEqual((process.returncode, output, errors), (128 + signal.SIGINT, b"", b""))
        self.assertEqual(os.listdir(self.tmpdir), [])

    def test_temporary_directory_missing(self):
        self.start_service(hosts_json="[]")
        completed = self.run_tool(*self.sign_in(), env={"TMPDIR": os.path.join(self.work, "missing")})
        self.assertEqual(completed.returncode, 2)
        self.assertTrue(completed.stdout.startswith(b"Error 0x4000a: Error occurred while creating the file.\n"),
                        completed.stdout)

    def in_small_file_system(self, options):
        """Runs the tool with TMPDIR on a tmpfs of its own, mounted with options;
        what the run leaves there is listed in the file left_behind."""
        self.left_behind = os.path.join(self.work, "left_behind")
        return ("unshare", "-m", "sh", "-c",
                'listing=$1; shift; mount -t tmpfs -o "$0" tarvix-test "$TMPDIR" || exit 99; '
                '"$@"; status=$?; ls -A "$TMPDIR" > "$listing"; exit $status', options, self.left_behind)

    def assertNothingLeftBehind(self):
        with open(self.left_behind) as listing:
            self.assertEqual(listing.read(), "")

    def test_temporary_file_system_read_only(self):
        self.start_service(hosts_json="[]")
        completed = self.run_tool(*self.sign_in(), wrapper=self.in_small_file_system("ro"))
        self.assertEqual(completed.returncode, 2)
        self.assertTrue(completed.stdout.startswith(b"Error 0x4000c: The file is read-only.\n"), completed.stdout)
        self.assertNothingLeftBehind()

    def test_temporary_file_system_full_during_extraction(self):
        self.start_service(hosts_json="[]")
        # One page holds the first certificate; the second finds the disk full.
        completed = self.run_tool(*self.sign_in(), wrapper=self.in_small_file_system("size=4k"))
        self.assertEqual(completed.returncode, 2)
        self.assertTrue(completed.stdout.startswith(b"Error 0x40004: The disk is full.\n"), completed.stdout)
        self.assertNothingLeftBehind()

    def test_service_closing_in_the_middle_of_the_body(self):
        self.start_service(mode="cut-body", hosts_json="[]")
        completed = self.run_tool(*self.sign_in())
        self.assertEqual(completed.returncode, 2)
        lines = completed.stdout.decode("latin-1").splitlines()
        self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
        self.assertRegex(lines[4], r"^\| error 0x2260012: ")

    def test_password_is_wiped_from_the_process_arguments(self):
        self.start_service(delay=1.5, hosts_json="[]")
        process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, cwd=self.work,
                                   env=dict(os.environ, TMPDIR=self.tmpdir))
        time.sleep(0.7)
        with open(f"/proc/{process.pid}/cmdline", "rb") as cmdline:
            arguments = cmdline.read()
        process.communicate(timeout=20)
        self.assertIn(b"-u=" + LOGIN.encode(), arguments)
        self.assertIn(b"-p=", arguments)
        self.assertNotIn(PASSWORD.encode(), arguments)
        self.assertEqual(process.returncode, 0)


# Run as another user: moves the only entry of a directory aside and puts a
# directory of its own under that name, holding the certificate it reads
# from standard input under the hashed name given.
SWAP_DIRECTORY = ('cd "$1" && made=$(ls) && mv "$made" "$made.moved" && mkdir "$made" && '
                  'cat > "$made/$2" && echo "$made"')


class TrustDirectoryTest(CheckRunTest):
    """The certificates that verify the service are the ones the run extracted."""
    ADDRESS = "127.0.0.72"

    def test_directory_replaced_by_another_user_before_the_handshake_is_not_trusted(self):
        # A temporary directory that everyone may write, without the sticky
        # bit, reachable by the other user.
        os.chmod(self.work, 0o711)
        shared = os.path.join(self.work, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        release = os.path.join(self.work, "release")
        # The impostor's certificate comes from a CA the tool does not carry.
        service = self.start_service(cert="untrusted", hosts_json="[]", hold_handshake=release)
        impostor_ca = os.path.join(service.cert_dir, "issuer-ca.pem")
        process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=shared, LANG="C"))
        try:
            # Connected: the certificates are extracted and the handshake waits.
            self.assertTrue(wait_for_file(os.path.join(service.cert_dir, "held")))
            with open(impostor_ca, "rb") as certificate:
                swap = subprocess.run(["sh", "-c", SWAP_DIRECTORY, "swap", shared,
                                       subject_hash(impostor_ca) + ".0"],
                                      input=certificate.read(), capture_output=True, timeout=20,
                                      user="nobody", group="nogroup", extra_groups=[])
            self.assertEqual(swap.returncode, 0, swap.stderr)
            made = swap.stdout.decode().strip()
        finally:
            open(release, "w").close()
            output, errors = process.communicate(timeout=60)
        self.assertEqual(service.requests(), [], "the credentials reached the impostor")
        self.assertEqual(process.returncode, 2, output)
        lines = output.decode("latin-1").splitlines()
        self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
        self.assertRegex(lines[4], r"^\| error 0x226003c: ")
        self.assertEqual(errors, b"")
        # The run's own directory went, under the name it had been moved to;
        # the other user's stayed.
        self.assertEqual(os.listdir(shared), [made])


class AnswerBoundsTest(CheckRunTest):
    """No service can fill the memory or keep the credentials going round."""
    ADDRESS = "127.0.0.74"

    def test_endless_body_and_redirect_loop_end_the_run(self):
        rows = [("endless-body", "0x2260017", 1), ("redirect-loop", "0x226002f", 31)]
        for mode, reason, requests in rows:
            with self.subTest(mode=mode):
                service = self.start_service(mode=mode)
                completed = self.run_tool(*self.sign_in())
                service.stop()
                self.assertEqual(completed.returncode, 2)
                lines = completed.stdout.decode("latin-1").splitlines()
                self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
                self.assertRegex(lines[4], r"^\| error " + reason + ": .+")
                self.assertEqual(len(service.requests()), requests)
                # The next service starts afresh.
                os.remove(service.record)
                shutil.rmtree(service.cert_dir)


# A TLS client that verifies port 443 of the address in argv[1] against
# OpenSSL's default CA file and directory.
OPENSSL_DEFAULT_CLIENT = """
import socket, ssl, sys
context = ssl.create_default_context()
with socket.create_connection((sys.argv[1], 443), timeout=20) as connection:
    context.wrap_socket(connection, server_hostname=sys.argv[1]).close()
"""


class EnvironmentTrustTest(CheckRunTest):
    """Only the certificates the tool carries verify the service: none of the
    places a TLS client on this system may take a CA from is read."""
    ADDRESS = "127.0.0.75"

    def trusting_setups(self, impostor_ca):
        """(name, environment, wrapper, control) of each place, set up to
        trust the impostor's CA, with a client that does trust it then."""
        ca_dir = os.path.join(self.work, "ca-dir")
        os.mkdir(ca_dir)
        shutil.copy(impostor_ca, os.path.join(ca_dir, subject_hash(impostor_ca) + ".0"))
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        with open(os.path.join(home, ".curlrc"), "w") as curlrc:
            curlrc.write(f'cacert = "{impostor_ca}"\n')
        # The system's store, replaced in a private mount namespace by a copy
        # of its bundle with the CA added and the CA under its hashed name.
        system_store = os.path.join(self.work, "system-store")
        shutil.copytree(ca_dir, system_store)
        with open(os.path.join(system_store, "ca-certificates.crt"), "wb") as bundle:
            for part in ("/etc/ssl/certs/ca-certificates.crt", impostor_ca):
                with open(part, "rb") as source:
                    bundle.write(source.read())
        replace_store = ("unshare", "-m", "sh", "-c",
                         'mount --bind "$0" /etc/ssl/certs && exec "$@"', system_store)
        curl = ["curl", "-sS", "-o", "/dev/null", "https://" + self.ADDRESS + "/"]
        # OpenSSL's default places, which Python's default context loads.
        openssl = [sys.executable, "-c", OPENSSL_DEFAULT_CLIENT, self.ADDRESS]
        return [
            ("system store", {}, replace_store, curl),
            ("SSL_CERT_FILE", {"SSL_CERT_FILE": impostor_ca}, (), openssl),
            ("SSL_CERT_DIR", {"SSL_CERT_DIR": ca_dir}, (), openssl),
            ("CURL_CA_BUNDLE", {"CURL_CA_BUNDLE": impostor_ca}, (), curl),
            ("~/.curlrc", {"HOME": home}, (), curl),
        ]

    def test_ca_trusted_through_the_environment_is_refused(self):
        if shutil.which("curl") is None or not os.path.exists("/etc/ssl/certs/ca-certificates.crt"):
            self.skipTest("needs curl and the system's CA bundle")
        service = self.start_service(cert="untrusted", hosts_json="[]")
        impostor_ca = os.path.join(service.cert_dir, "issuer-ca.pem")
        for name, environment, wrapper, control in self.trusting_setups(impostor_ca):
            with self.subTest(place=name):
                before = len(service.requests())
                completed = self.run_tool(*self.sign_in(), env=environment, wrapper=wrapper)
                self.assertEqual(len(service.requests()), before, "the credentials reached the service")
                self.assertEqual(completed.returncode, 2, completed.stdout)
                lines = completed.stdout.decode("latin-1").splitlines()
                self.assertEqual(lines[0], "Error 0x2470001: HTTP transfer error")
                self.assertRegex(lines[4], r"^\| error 0x226003c: ")
                # The same place makes another client trust the service.
                control_environment = {key: value for key, value in os.environ.items()
                                       if key not in ("CURL_HOME", "XDG_CONFIG_HOME")}
                control_environment.update(environment)
                trusted = subprocess.run(list(wrapper) + control, capture_output=True,
                                         env=control_environment, timeout=60)
                self.assertEqual(trusted.returncode, 0, trusted.stderr)


class PromptTest(TerminalMixin, CheckRunTest):
    """The password prompt on a real pseudo-terminal."""
    ADDRESS = "127.0.0.57"

    def test_typed_password_is_not_echoed_and_echo_returns(self):
        self.start_service(hosts_json="[]")
        self.spawn_on_terminal("-h=https://" + self.ADDRESS, "-u=" + LOGIN)
        self.read_until(b"Enter password: ")
        self.assertFalse(self.echo_on())
        os.write(self.terminal, PASSWORD.encode() + b"\r")
        status = self.finish()
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertNotIn(PASSWORD.encode(), self.screen)
        self.assertTrue(self.echo_on())

    def test_ctrl_c_at_the_prompt_gives_the_echo_back(self):
        self.start_service(hosts_json="[]")
        self.spawn_on_terminal("-h=https://" + self.ADDRESS, "-u=" + LOGIN)
        self.read_until(b"Enter password: ")
        os.write(self.terminal, b"half")
        os.write(self.terminal, b"\x03")
        status = self.finish()
        self.assertEqual(os.waitstatus_to_exitcode(status), 128 + signal.SIGINT)
        self.assertTrue(self.echo_on())
        self.assertNotIn(b"half", self.screen)
        self.assertEqual(self.services[0].requests(), [])


class InterruptGapTest(TerminalMixin, CheckRunTest):
    """A signal that arrives after the last look for one and before a wait
    begins still ends the wait: the shim holds the tool in that gap."""
    ADDRESS = "127.0.0.60"

    def hold(self, what):
        self.mark = os.path.join(self.work, "held")
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.mark)
        return {"LD_PRELOAD": HOLD_SHIM, "TARVIX_HOLD": str(what), "TARVIX_HOLD_MARK": self.mark,
                "TARVIX_HOLD_MS": "1500", "ASAN_OPTIONS": "verify_asan_link_order=0"}

    def wait_until_held(self):
        self.assertTrue(wait_for_file(self.mark, seconds=10), "the tool never reached the held call")

    def test_signal_before_the_password_is_read(self):
        self.start_service(hosts_json="[]")
        for signal_number in (signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=signal_number):
                self.spawn_on_terminal("-h=https://" + self.ADDRESS, "-u=" + LOGIN, env=self.hold("stdin"))
                self.wait_until_held()
                os.kill(self.pid, signal_number)
                # Without the fix the read waits for typing that never comes.
                status = self.finish(seconds=8)
                self.assertEqual(os.waitstatus_to_exitcode(status), 128 + signal_number)
                self.assertTrue(self.echo_on())
                self.assertEqual(self.services[0].requests(), [])
                self.assertEqual(os.listdir(self.tmpdir), [])

    def test_signal_before_the_connect_wait(self):
        with unaccepting_listener() as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "port": port}]))
            for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGQUIT):
                with self.subTest(signal=signal_number):
                    process = subprocess.Popen([self.tool, *self.sign_in()], stdout=subprocess.PIPE,
                                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=self.work,
                                               env=dict(os.environ, TMPDIR=self.tmpdir, **self.hold(port)))
                    self.wait_until_held()
                    process.send_signal(signal_number)
                    # The shim holds the tool at the poll of the connect, after
                    # its last look for a signal: only the handler's mark on the
                    # interrupt pipe ends that poll before the 10 s time-out.
                    output, errors = communicate_within(self, process, 8)
                    self.assertEqual((process.returncode, output, errors),
                                     (128 + signal_number, f"Check for 127.0.0.1 {port}".encode(), b""))
                    self.assertEqual(os.listdir(self.tmpdir), [])


class StandardStreamTest(CheckRunTest):
    ADDRESS = "127.0.0.61"

    def test_word_without_white_space_is_cut(self):
        # 4096 bytes are kept, the rest of the word is read and dropped.
        self.start_service(password="a" * 4096, hosts_json="[]")
        completed = self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, stdin=b"a" * 100000 + b" b\n")
        self.assertRun(completed, b"Enter password: ")

    def test_endless_input_ends_on_a_signal(self):
        self.start_service(hosts_json="[]")
        with open("/dev/zero", "rb") as zero:
            process = subprocess.Popen([self.tool, "-h=https://" + self.ADDRESS, "-u=" + LOGIN],
                                       stdin=zero, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.work,
                                       env=dict(os.environ, TMPDIR=self.tmpdir),
                                       preexec_fn=None if SANITIZED else limits(address_space=256 << 20))
        self.assertEqual(read_within(process.stdout, 16, seconds=10), b"Enter password: ")
        time.sleep(0.5)
        process.send_signal(signal.SIGTERM)
        output, errors = communicate_within(self, process, 8)
        self.assertEqual((process.returncode, output, errors), (128 + signal.SIGTERM, b"", b""))

    def test_closed_standard_descriptors(self):
        self.start_service(password="", hosts_json=json.dumps([{"host": UNRESOLVABLE, "port": 7000}]))
        check = f"Check for {UNRESOLVABLE} 7000 FAILED\n".encode()
        unresolved = f"ERROR: Can't resolve {UNRESOLVABLE}\n".encode()
        rows = [
            # A closed standard input reads as empty: the password is empty.
            ("<&-", b"Enter password: " + check, unresolved),
            (">&-", b"", unresolved),
            ("2>&-", b"Enter password: " + check, b""),
        ]
        for redirection, stdout, stderr in rows:
            with self.subTest(redirection=redirection):
                wrapper = ("sh", "-c", 'exec "$@" ' + redirection, "sh")
                completed = self.run_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, stdin=b"", wrapper=wrapper)
                self.assertRun(completed, stdout, stderr)
        # Left closed, the number would go to the first file the run opens
        # (its resource archive, read-only), and every report on standard
        # error would be lost without a trace.
        self.assertEqual(self.descriptor_at_the_prompt("2>&-", 2), "/dev/null")

    def descriptor_at_the_prompt(self, redirection, descriptor):
        """What the descriptor of a run started with the redirection refers to
        while its password prompt waits; None when it is closed."""
        process = subprocess.Popen(["sh", "-c", 'exec "$@" ' + redirection, "sh", self.tool,
                                    "-h=https://" + self.ADDRESS, "-u=" + LOGIN],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
        try:
            self.assertEqual(read_within(process.stdout, 16, seconds=10), b"Enter password: ")
            try:
                return os.readlink(f"/proc/{process.pid}/fd/{descriptor}")
            except FileNotFoundError:
                return None
        finally:
            try:
                process.communicate(b"", timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                self.fail("the run did not end once its standard input ended")

    def test_output_that_cannot_be_written_stops_the_run(self):
        with counting_listener() as (port, reached), counting_listener() as (second, reached_second):
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "port": port},
                                                       {"host": "127.0.0.1", "port": second}]))
            rows = [
                ("closed pipe", self.sign_in(), "Error 0x40003: Error occurred while writing the file. "
                                                "(standard output: Broken pipe)\n"),
                ("/dev/full", self.sign_in(), "Error 0x40004: The disk is full. "
                                              "(standard output: No space left on device)\n"),
                ("/dev/full", (), "Error 0x40004: The disk is full. "
                                  "(standard output: No space left on device)\n"),
            ]
            for target, arguments, stderr in rows:
                with self.subTest(target=target, arguments=arguments):
                    if target == "closed pipe":
                        reader, output = os.pipe()
                        os.close(reader)
                    else:
                        output = os.open(target, os.O_WRONLY)
                    try:
                        completed = subprocess.run([self.tool, *arguments], stdout=output, stderr=subprocess.PIPE,
                                                   stdin=subprocess.DEVNULL, cwd=self.work, timeout=60,
                                                   env=dict(os.environ, TMPDIR=self.tmpdir))
                    finally:
                        os.close(output)
                    self.assertEqual((completed.returncode, completed.stderr.decode()), (2, stderr))
                    self.assertEqual(os.listdir(self.tmpdir), [])
        # The first line could not be shown, so no host was probed.
        self.assertEqual(reached + reached_second, [])


class MemoryTest(CheckRunTest):
    ADDRESS = "127.0.0.62"

    def test_exhausted_memory_is_reported(self):
        if SANITIZED:
            self.skipTest("the sanitizers reserve more address space than the limit allows")
        # The most hosts an answer may list, with names too long to be held
        # inside their strings, in just under 64 MiB: reading them takes
        # more memory than the limit leaves once the answer has arrived.
        body = os.path.join(self.work, "hosts.json")
        with open(body, "w") as hosts:
            json.dump([{"host": f"h{i:07d}-memory-test-host.invalid", "name": "n", "port": 1} for i in range(1000000)],
                      hosts, separators=(",", ":"))
        self.start_service(body_file=body)
        completed = subprocess.run([self.tool, *self.sign_in()], capture_output=True, stdin=subprocess.DEVNULL,
                                   cwd=self.work, timeout=60, env=dict(os.environ, TMPDIR=self.tmpdir),
                                   preexec_fn=limits(address_space=190 << 20, core=1 << 30))
        self.assertEqual((completed.returncode, completed.stderr), (2, b""))
        self.assertEqual(completed.stdout.decode().splitlines()[0], "Error 0xfff2")
        self.assertEqual(os.listdir(self.tmpdir), [])
        self.assertNotIn("core", os.listdir(self.work))

    def test_no_core_dump_once_the_password_is_held(self):
        # A process that does not switch core dumps off leaves a core here.
        probe = subprocess.Popen(["sleep", "10"], cwd=self.work, preexec_fn=limits(core=1 << 20))
        probe.send_signal(signal.SIGABRT)
        probe.wait(10)
        if not os.path.exists(os.path.join(self.work, "core")):
            self.skipTest("this system writes no core file into the working directory")
        os.remove(os.path.join(self.work, "core"))
        self.tool = EXECUTABLE
        process = subprocess.Popen([self.tool, "-u=" + LOGIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir),
                                   preexec_fn=limits(core=1 << 20))
        self.assertEqual(read_within(process.stdout, 16, seconds=10), b"Enter password: ")
        process.send_signal(signal.SIGABRT)
        communicate_within(self, process, 10)
        self.assertEqual(process.returncode, -signal.SIGABRT)
        self.assertNotIn("core", os.listdir(self.work))


@contextlib.contextmanager
def counting_listener():
    """A listening port, and then how many connections reached it."""
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(16)
        counted = []
        yield server.getsockname()[1], counted
        server.setblocking(False)
        with contextlib.suppress(BlockingIOError):
            while True:
                server.accept()[0].close()
                counted.append(1)


if __name__ == "__main__":
    unittest.main()
