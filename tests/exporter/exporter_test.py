#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of tarvix-monitor --serve, the Prometheus exporter.

Each test starts a copy of the built executable (beside a side archive that
trusts the test CA) serving on a loopback address of the test's own network
namespace, with an accounts directory of NAME.conf and NAME.password files,
against the local HTTPS service (tests/support/quil_service.py), which
records every sign-in. Scrapes come from http.client, from raw sockets for
the requests a client library would not send, and from a real Prometheus
running the example scrape job.

Environment: TARVIX_MONITOR_EXE, and those of tests/monitor/monitor_test.py.
"""

import concurrent.futures
import contextlib
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

SOURCE_DIR = os.environ["TARVIX_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "monitor"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from monitor_test import DEBIAN_PYTHON, PROMETHEUS_PARSE, MonitorTest  # noqa: E402
from e2e_fixture import LOGIN, PASSWORD, listener  # noqa: E402
import quil_service  # noqa: E402

PORT = 9934
EXAMPLE_JOB = os.path.join(SOURCE_DIR, "packaging", "prometheus", "tarvix-monitor-exporter.yml")
# "scrape-pa55" at bcrypt cost 4, as htpasswd -B writes it.
SCRAPER, SCRAPER_PASSWORD = "prometheus", "scrape-pa55"
SCRAPER_HASH = "$2y$04$ni5vSxpENX7SuNWj7FLDuulEaHVhUSI1GOf.Lz4f9qoIDh3BL6zVG"
# Every series of a scrape carries the account's login and service labels.
UP = re.compile(rb"(?m)^tarvix_up\{[^}]*\} 1$")
DOWN = re.compile(rb"(?m)^tarvix_up\{[^}]*\} 0$")
TEXTFILE_FAMILIES = {"tarvix_up", "tarvix_status", "tarvix_host_up", "tarvix_address_up", "tarvix_address_connect_seconds",
                     "tarvix_hosts", "tarvix_hosts_failed", "tarvix_run_duration_seconds",
                     "tarvix_last_run_timestamp_seconds", "tarvix_certificate_info",
                     "tarvix_certificate_expiry_timestamp_seconds", "tarvix_signin_seconds"}


def wait_until(condition, seconds=20, what="the condition"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(f"{what} did not come within {seconds} s")


def accepts(address, port):
    try:
        with socket.create_connection((address, port), timeout=1):
            return True
    except OSError:
        return False


def raw_request(address, data, port=PORT, seconds=20):
    """Sends the bytes and returns the status of the answer, or None when the
    connection ended without one."""
    with socket.create_connection((address, port), timeout=seconds) as connection:
        try:
            connection.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the server answered and closed before taking it all
        answer = b""
        try:
            while b"\r\n" not in answer:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except ConnectionResetError:
            pass
    return int(answer.split(b" ")[1]) if answer.startswith(b"HTTP/1.") else None


class ExporterTest(MonitorTest):
    """An accounts directory, the exporter over it, and requests to it."""

    def setUp(self):
        super().setUp()
        self.accounts = os.path.join(self.work, "accounts")
        os.mkdir(self.accounts)
        self.exporter = None

    def tearDown(self):
        if self.exporter is not None and self.exporter.poll() is None:
            self.exporter.kill()
            self.exporter.wait(10)
        super().tearDown()

    def add_account(self, name, login=LOGIN, password=PASSWORD, options="--timeout=10"):
        with open(os.path.join(self.accounts, name + ".conf"), "w") as conf:
            conf.write(f"LOGIN={login}\nURL=https://{self.ADDRESS}\nOPTIONS={options}\n")
        secret = os.path.join(self.accounts, name + ".password")
        with open(secret, "w") as file:
            file.write(password + "\n")
        os.chmod(secret, 0o600)

    def start_exporter(self, *arguments, address=None, scheme="http", env=None):
        address = address or self.ADDRESS
        self.stderr_path = os.path.join(self.work, "exporter.stderr")
        with open(self.stderr_path, "wb") as stderr:
            self.exporter = subprocess.Popen(
                [self.tool, f"--serve={address}:{PORT}", "--accounts=" + self.accounts, *arguments],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr, cwd=self.work,
                env=dict(os.environ, TMPDIR=self.tmpdir, LANG="C", **(env or {})))
        wait_until(lambda: self.exporter.poll() is not None or b"serving" in self.stderr(), what="the exporter")
        self.assertIsNone(self.exporter.poll(), self.stderr())
        self.assertIn(f"on {scheme}://{address}:{PORT}".encode(), self.stderr())

    def stderr(self):
        with open(self.stderr_path, "rb") as stderr:
            return stderr.read()

    def stop_exporter(self):
        self.exporter.send_signal(signal.SIGTERM)
        self.assertEqual(self.exporter.wait(30), 0, self.stderr())

    def connection(self, seconds=30):
        return http.client.HTTPConnection(self.ADDRESS, PORT, timeout=seconds)

    def get(self, path, method="GET", headers=None, connection=None):
        """The status, the headers and the body of one request."""
        connection = connection or self.connection()
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def scrape(self, account, timeout_header="10", **options):
        return self.get("/probe?account=" + urllib.parse.quote(account),
                        headers={"X-Prometheus-Scrape-Timeout-Seconds": timeout_header}, **options)

    def families(self, body):
        path = os.path.join(self.work, "scraped.prom")
        with open(path, "wb") as scraped:
            scraped.write(body)
        parsed = subprocess.run([DEBIAN_PYTHON, "-c", PROMETHEUS_PARSE, path], capture_output=True, timeout=60)
        self.assertEqual(parsed.returncode, 0, parsed.stderr)
        return json.loads(parsed.stdout)

    def sign_ins(self, service):
        return len(service.requests())


class ExporterRequestsTest(ExporterTest):
    ADDRESS = "127.0.0.120"

    def test_probe_answers_the_textfile_s_families_for_the_account(self):
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "up", "port": port}]))
            self.add_account("alice")
            self.start_exporter()
            status, headers, body = self.scrape("alice")
            head_status, _, head_body = self.scrape("alice", method="HEAD")
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["Content-Type"], "text/plain; version=0.0.4; charset=utf-8")
        promtool = subprocess.run(["promtool", "check", "metrics"], input=body, capture_output=True, timeout=60)
        self.assertEqual(promtool.returncode, 0, promtool.stdout + promtool.stderr)
        families = self.families(body)
        self.assertEqual(set(families), TEXTFILE_FAMILIES)
        self.assertEqual(families["tarvix_up"]["samples"][0][2], 1)
        self.assertEqual(families["tarvix_host_up"]["samples"][0][1]["name"], "up")
        self.assertEqual((head_status, head_body), (200, b""))

    def test_bad_requests_get_their_status_and_leave_the_exporter_serving(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice", options="--timeout=10 --empty=ok")
        # Settings outside the directory's names are never looked up.
        with open(os.path.join(self.work, "x.conf"), "w") as outside:
            outside.write(f"LOGIN={LOGIN}\n")
        self.start_exporter()
        cases = [
            ("account=../x", b"GET /probe?account=../x HTTP/1.1\r\nHost: e\r\n\r\n", 404),
            ("account=..%2Fx", b"GET /probe?account=..%2Fx HTTP/1.1\r\nHost: e\r\n\r\n", 404),
            ("unknown account", b"GET /probe?account=nobody HTTP/1.1\r\nHost: e\r\n\r\n", 404),
            ("no account", b"GET /probe HTTP/1.1\r\nHost: e\r\n\r\n", 400),
            ("empty account", b"GET /probe?account= HTTP/1.1\r\nHost: e\r\n\r\n", 400),
            ("other path", b"GET /probe/alice HTTP/1.1\r\nHost: e\r\n\r\n", 404),
            ("POST", b"POST /probe?account=alice HTTP/1.1\r\nHost: e\r\nContent-Length: 3\r\n\r\nabc", 405),
            ("PUT", b"PUT / HTTP/1.1\r\nHost: e\r\nContent-Length: 0\r\n\r\n", 405),
            ("10 MB URL", b"GET /probe?account=" + b"a" * (10 << 20) + b" HTTP/1.1\r\nHost: e\r\n\r\n", 414),
            ("10 MB header", b"GET / HTTP/1.1\r\nHost: e\r\nX-Long: " + b"b" * (10 << 20) + b"\r\n\r\n", 431),
            # Bytes that are no request line get no answer: the connection closes.
            ("not HTTP", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", None),
        ]
        for name, request, expected in cases:
            with self.subTest(name):
                self.assertEqual(raw_request(self.ADDRESS, request), expected)
                status, _, body = self.scrape("alice")
                self.assertEqual(status, 200, body)
                self.assertRegex(body, UP)
        self.assertEqual(self.exporter.poll(), None)

    def test_front_page_and_own_metrics(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice", options="--timeout=10 --empty=ok")
        # A login is data: it reaches the page escaped.
        self.add_account("mallory", login="<script>alert(1)</script>&", password="wrong")
        self.add_account("broken", options="--format=json")
        self.start_exporter()
        self.assertEqual(self.scrape("alice")[0], 200)
        self.assertEqual(self.scrape("alice")[0], 200)
        self.assertEqual(self.scrape("mallory")[0], 200)
        status, headers, page = self.get("/")
        self.assertEqual((status, headers["Content-Type"]), (200, "text/html; charset=utf-8"))
        text = page.decode()
        self.assertIn('<a href="/probe?account=alice">alice</a>', text)
        self.assertIn("OK: 0 of 0 hosts failed", text)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;&amp;", text)
        self.assertNotIn("<script>", text)
        self.assertIn("CRITICAL: signin-refused", text)
        self.assertIn("account broken left out: broken.conf: OPTIONS: option &#39;--format&#39;", text)
        self.assertIn(b"account broken left out", self.stderr())

        status, headers, body = self.get("/metrics")
        self.assertEqual(status, 200)
        promtool = subprocess.run(["promtool", "check", "metrics"], input=body, capture_output=True, timeout=60)
        self.assertEqual(promtool.returncode, 0, promtool.stdout + promtool.stderr)
        values = {(name, labels.get("account")): value
                  for family in self.families(body).values() for name, labels, value in family["samples"]}
        self.assertEqual(values[("tarvix_exporter_checks_total", "alice")], 2)
        self.assertEqual(values[("tarvix_exporter_checks_failed_total", "alice")], 0)
        self.assertEqual(values[("tarvix_exporter_checks_failed_total", "mallory")], 1)
        self.assertEqual(values[("tarvix_exporter_scrape_duration_seconds_count", "alice")], 2)
        self.assertEqual(values[("tarvix_exporter_checks_in_flight", None)], 0)
        self.assertEqual(values[("tarvix_exporter_accounts", None)], 2)
        self.assertEqual(values[("tarvix_exporter_accounts_left_out", None)], 1)
        self.assertIn(("tarvix_exporter_build_info", None), values)

    def test_passwords_come_from_the_credentials_of_the_directory_under_systemd(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice", password="not-this-one", options="--timeout=10 --empty=ok")
        self.add_account("bob", options="--timeout=10 --empty=ok")
        # As LoadCredential=accounts:DIR names the directory's files.
        credentials = os.path.join(self.work, "credentials")
        os.mkdir(credentials)
        with open(os.path.join(credentials, "accounts_alice.password"), "w") as secret:
            secret.write(PASSWORD + "\n")
        self.start_exporter(env={"CREDENTIALS_DIRECTORY": credentials})
        status, _, body = self.scrape("alice")
        self.assertRegex(body, UP)
        # No credential, no account: the file beside the settings is not read.
        self.assertEqual(self.scrape("bob")[0], 404)
        self.assertIn(b"account bob left out: cannot open the password file " +
                      credentials.encode() + b"/accounts_bob.password", self.stderr())

    def test_sighup_reads_the_accounts_directory_again(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice")
        self.start_exporter()
        self.assertEqual(self.scrape("bob")[0], 404)
        self.add_account("bob")
        os.remove(os.path.join(self.accounts, "alice.conf"))
        for _ in range(2):  # and again: every signal is taken
            self.exporter.send_signal(signal.SIGHUP)
            wait_until(lambda: self.scrape("bob")[0] == 200, what="the new account")
            self.assertEqual(self.scrape("alice")[0], 404)
        self.assertIsNone(self.exporter.poll())

    def test_sigterm_closes_the_socket_and_lets_the_scrape_under_way_end(self):
        self.start_service(hosts_json="[]", delay=1.5)
        self.add_account("alice", options="--timeout=10 --empty=ok")
        self.start_exporter()
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            scrape = pool.submit(self.scrape, "alice")
            wait_until(lambda: self.sign_ins(self.services[0]) == 1, what="the sign-in")
            self.exporter.send_signal(signal.SIGTERM)
            wait_until(lambda: not accepts(self.ADDRESS, PORT), what="the closed socket")
            self.assertIsNone(self.exporter.poll(), "the exporter waits for the scrape under way")
            status, _, body = scrape.result(30)
        self.assertEqual(status, 200)
        self.assertRegex(body, UP)
        self.assertEqual(self.exporter.wait(30), 0, self.stderr())

    def test_what_cannot_serve_ends_the_start_with_status_3(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice")
        with listener(self.ADDRESS, PORT + 1):
            cases = [
                ("address other than loopback", ["--serve=0.0.0.0:"], "needs --web-config with tls_server_config"),
                ("IPv6 any address", ["--serve=[::]:9934"], "needs --web-config with tls_server_config"),
                ("a name, not an address", ["--serve=localhost:9934"], "--serve=localhost:9934: the address must be numeric"),
                ("bad port", ["--serve=:99999"], "the port must be a number from 1 to 65535"),
                ("port taken", [f"--serve={self.ADDRESS}:{PORT + 1}"], "(Address already in use)"),
                ("accounts directory missing", [f"--serve={self.ADDRESS}:", "--accounts=/nonexistent"],
                 "cannot read the accounts directory /nonexistent"),
            ]
            for name, arguments, reason in cases:
                with self.subTest(name):
                    completed = self.run_tool("--accounts=" + self.accounts, *arguments)
                    self.assertEqual(completed.returncode, 3, completed.stderr)
                    self.assertIn(reason.encode(), completed.stderr)
                    self.assertEqual(completed.stdout, b"")
        # A command line that does not parse gets the plugin's UNKNOWN line too.
        for name, arguments, reason in [
                ("a check option", ["--serve=:", "--timeout=5"], "option '--timeout' does not go with '--serve'"),
                ("serving option alone", ["--login=a"], "option '--accounts' needs '--serve'")]:
            with self.subTest(name):
                completed = self.run_tool("--accounts=" + self.accounts, *arguments)
                self.assertEqual(completed.returncode, 3, completed.stderr)
                self.assertIn(reason.encode(), completed.stderr)
                self.assertEqual(completed.stdout, b"TARVIX UNKNOWN - " + reason.encode() + b"\n")


class ExporterConcurrencyTest(ExporterTest):
    ADDRESS = "127.0.0.121"

    def test_a_hundred_scrapes_at_once_sign_in_once(self):
        # The sign-in takes long enough for every scrape to arrive during it.
        service = self.start_service(hosts_json="[]", delay=3)
        self.add_account("alice", options="--timeout=20 --empty=ok")
        self.start_exporter()
        barrier = threading.Barrier(100)

        def scrape(_):
            connection = self.connection()
            connection.connect()
            barrier.wait(30)
            return self.scrape("alice", connection=connection)
        with concurrent.futures.ThreadPoolExecutor(100) as pool:
            answers = list(pool.map(scrape, range(100)))
        self.assertEqual([status for status, _, _ in answers], [200] * 100)
        self.assertTrue(all(UP.search(body) for _, _, body in answers))
        self.assertEqual(self.sign_ins(service), 1)
        self.assertIn(b"tarvix_exporter_checks_total{account=\"alice\"} 1\n", self.get("/metrics")[2])

    def test_a_client_sending_a_byte_a_second_holds_up_no_other_account(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice", options="--timeout=10 --empty=ok")
        self.add_account("bob", options="--timeout=10 --empty=ok")
        self.start_exporter("--max-checks=1")
        request = b"GET /probe?account=alice HTTP/1.1\r\nHost: e\r\n\r\n"
        sent = threading.Event()
        slow = socket.create_connection((self.ADDRESS, PORT), timeout=60)
        self.addCleanup(slow.close)

        def drip():
            for byte in request[:8]:
                slow.sendall(bytes([byte]))
                time.sleep(1)
            sent.set()
        dripping = threading.Thread(target=drip)
        dripping.start()
        time.sleep(1.5)
        status, _, body = self.scrape("bob")
        still_sending = not sent.is_set()
        dripping.join(30)
        self.assertEqual(status, 200)
        self.assertRegex(body, UP)
        self.assertTrue(still_sending, "the other account's scrape waited for the slow client")

    def test_a_check_under_way_holds_up_no_other_page(self):
        service = self.start_service(hosts_json="[]", delay=3)
        self.add_account("alice", options="--timeout=20 --empty=ok")
        self.start_exporter()
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            scrape = pool.submit(self.scrape, "alice")
            wait_until(lambda: self.sign_ins(service) == 1, what="the sign-in")
            pages = [self.get(path) for path in ("/metrics", "/", "/probe?account=nobody")]
            check_still_running = not scrape.done()
            self.assertEqual(scrape.result(30)[0], 200)
        self.assertEqual([status for status, _, _ in pages], [200, 200, 404])
        self.assertIn(b"\ntarvix_exporter_checks_in_flight 1\n", pages[0][2])
        self.assertIn(b"not checked yet", pages[1][2])
        self.assertTrue(check_still_running, "the pages waited for the check")

    def test_no_check_slot_within_the_scrape_s_time_is_a_resources_error(self):
        service = self.start_service(hosts_json="[]", delay=3)
        self.add_account("alice", options="--timeout=20 --empty=ok")
        self.add_account("bob", options="--timeout=20 --empty=ok")
        self.start_exporter("--max-checks=1")
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            first = pool.submit(self.scrape, "alice")
            wait_until(lambda: self.sign_ins(service) == 1, what="the first sign-in")
            status, _, body = self.scrape("bob", timeout_header="1.5")
            self.assertEqual(first.result(30)[0], 200)
        self.assertEqual(status, 200)
        self.assertRegex(body, DOWN)
        self.assertRegex(body.decode(), r'(?m)^tarvix_error_info\{[^}]*code="0x670001",class="resources"\} 1$')
        # Its series are the account's, labelled as a checked scrape's are.
        self.assertRegex(body.decode(), r'(?m)^tarvix_up\{login="alice",service="%s"\} 0$' % self.ADDRESS)
        self.assertEqual(self.sign_ins(service), 1, "the refused scrape signed in nowhere")


class ExporterWebConfigTest(ExporterTest):
    ADDRESS = "127.0.0.122"

    def web_config(self, text, name="web.yml"):
        path = os.path.join(self.work, name)
        with open(path, "w") as config:
            config.write(text)
        return path

    def test_tls_and_basic_authentication(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice", options="--timeout=10 --empty=ok")
        tls_dir = os.path.join(self.work, "exporter-tls")
        quil_service.write_certificates(tls_dir, self.ADDRESS, "valid", ca_name="Exporter test CA")
        # Relative file names are read from the configuration's directory.
        config = self.web_config("tls_server_config:\n  cert_file: server.pem\n  key_file: server-key.pem\n"
                                 f"basic_auth_users:\n  {SCRAPER}: '{SCRAPER_HASH}'\n", name="exporter-tls/web.yml")
        self.start_exporter("--web-config=" + config, scheme="https")
        context = ssl.create_default_context(cafile=os.path.join(tls_dir, "ca.pem"))

        def over_tls(credentials):
            connection = http.client.HTTPSConnection(self.ADDRESS, PORT, timeout=30, context=context)
            headers = {}
            if credentials is not None:
                headers["Authorization"] = "Basic " + __import__("base64").b64encode(credentials.encode()).decode()
            return self.get("/probe?account=alice", headers=headers, connection=connection)
        status, _, body = over_tls(f"{SCRAPER}:{SCRAPER_PASSWORD}")
        self.assertEqual(status, 200, body)
        self.assertRegex(body, UP)
        for name, credentials in [("wrong password", f"{SCRAPER}:{SCRAPER_PASSWORD}x"), ("no credentials", None),
                                  ("unknown user", f"other:{SCRAPER_PASSWORD}"), ("empty", ":")]:
            with self.subTest(name):
                status, headers, _ = over_tls(credentials)
                self.assertEqual(status, 401)
                self.assertTrue(headers.get("WWW-Authenticate", "").startswith("Basic "), headers)
        with self.subTest("plain HTTP"):
            with self.assertRaises((http.client.HTTPException, ConnectionError, OSError)):
                self.get("/")
        self.assertIsNone(self.exporter.poll())
        self.stop_exporter()

    def test_a_configuration_it_cannot_use_ends_the_start_with_status_3(self):
        self.start_service(hosts_json="[]")
        self.add_account("alice")
        tls_dir = os.path.join(self.work, "exporter-tls")
        quil_service.write_certificates(tls_dir, self.ADDRESS, "valid")
        garbage = self.web_config("not a certificate\n", name="garbage.pem")
        cases = [
            ("missing file", None, "--web-config: cannot open"),
            ("not a bcrypt hash", "basic_auth_users:\n  prometheus: secret\n", "is not a bcrypt hash"),
            ("unknown key", "tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: TLS13\n",
             "min_version is not supported"),
            ("certificate missing", f"tls_server_config:\n  cert_file: {tls_dir}/none.pem\n"
                                    f"  key_file: {tls_dir}/server-key.pem\n", "cannot open"),
            ("certificate unusable", f"tls_server_config:\n  cert_file: {garbage}\n"
                                     f"  key_file: {tls_dir}/server-key.pem\n", ""),
            ("not YAML", "basic_auth_users: {a: [\n", "not YAML"),
        ]
        for name, text, reason in cases:
            with self.subTest(name):
                path = os.path.join(self.work, "absent.yml") if text is None else self.web_config(text)
                completed = self.run_tool(f"--serve={self.ADDRESS}:", "--accounts=" + self.accounts,
                                          "--web-config=" + path)
                self.assertEqual(completed.returncode, 3, completed.stderr)
                self.assertIn(reason.encode(), completed.stderr)
                self.assertEqual(completed.stderr.count(b"\n"), 1, completed.stderr)


@unittest.skipUnless(shutil.which("prometheus"), "prometheus is not installed (Debian package prometheus)")
class ExporterPrometheusTest(ExporterTest):
    """A real Prometheus runs the example job against the exporter."""
    ADDRESS = "127.0.0.123"
    PROMETHEUS_PORT = 9090

    def prometheus_config(self, accounts):
        with open(EXAMPLE_JOB) as example:
            text = example.read()
        targets = "".join(f"          - {account}\n" for account in accounts)
        text = text.replace("          - alice\n          - bob\n", targets)
        text = text.replace("127.0.0.1:9934", f"{self.ADDRESS}:{PORT}")
        text = text.replace("scrape_interval: 5m", "scrape_interval: 1s").replace("scrape_timeout: 30s",
                                                                                 "scrape_timeout: 1s")
        self.assertIn(f"{self.ADDRESS}:{PORT}", text)
        path = os.path.join(self.work, "prometheus.yml")
        with open(path, "w") as config:
            config.write("global:\n  scrape_interval: 1s\n" + text)
        return path

    def query(self, expression):
        url = "/api/v1/query?" + urllib.parse.urlencode({"query": expression})
        connection = http.client.HTTPConnection(self.ADDRESS, self.PROMETHEUS_PORT, timeout=10)
        try:
            connection.request("GET", url)
            response = connection.getresponse()
            body = response.read()
        finally:
            connection.close()
        if response.status != 200:
            return {}  # still starting: 503 until its storage is open
        answer = json.loads(body)
        self.assertEqual(answer["status"], "success", answer)
        return {sample["metric"].get("account"): float(sample["value"][1]) for sample in answer["data"]["result"]}

    def test_prometheus_scrapes_every_account_through_the_example_job(self):
        with listener("127.0.0.1") as port:
            self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "up", "port": port}]))
            self.add_account("alice")
            self.add_account("bob")
            self.add_account("carol", password="not-the-password")
            self.start_exporter()
            prometheus = subprocess.Popen(
                ["prometheus", "--config.file=" + self.prometheus_config(["alice", "bob", "carol"]),
                 "--storage.tsdb.path=" + os.path.join(self.work, "tsdb"),
                 f"--web.listen-address={self.ADDRESS}:{self.PROMETHEUS_PORT}"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.work)
            try:
                wait_until(lambda: accepts(self.ADDRESS, self.PROMETHEUS_PORT), what="Prometheus")
                wait_until(lambda: len(self.query('tarvix_up{job="tarvix"}')) == 3
                           and len(self.query('tarvix_exporter_checks_total')) == 3, seconds=30,
                           what="three accounts' scrapes")
                up = self.query('tarvix_up{job="tarvix"}')
                scrape_up = self.query('up{job="tarvix"}')
                errors = self.query('tarvix_error_info{job="tarvix"}')
                hosts = self.query('tarvix_host_up{job="tarvix"}')
                error_class = self.query('tarvix_error_info{job="tarvix",class="signin-refused"}')
            finally:
                prometheus.terminate()
                prometheus.wait(30)
        self.assertEqual(up, {"alice": 1, "bob": 1, "carol": 0})
        self.assertEqual(scrape_up, {"alice": 1, "bob": 1, "carol": 1}, "every scrape itself succeeded")
        self.assertEqual(set(errors), {"carol"})
        self.assertEqual(set(error_class), {"carol"})
        self.assertEqual(hosts, {"alice": 1, "bob": 1})


if __name__ == "__main__":
    unittest.main()
