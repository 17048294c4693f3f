# SPDX-License-Identifier: Apache-2.0
"""What the end-to-end tests of both programs stand on: the local HTTPS
service (quil_service.py) on port 443 of a loopback address, real TCP
listeners on loopback, a copy of the built tarvix with a side archive that
trusts the service's CA, and a pseudo-terminal for runs at a prompt.

Environment: TARVIX_EXE (the built executable), TARVIX_SOURCE_DIR,
TARVIX_BINARY_DIR, and optionally TARVIX_RUN_PREFIX, TARVIX_HOLD_SHIM and
TARVIX_SANITIZE.
"""

import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE_DIR = os.environ["TARVIX_SOURCE_DIR"]
BINARY_DIR = os.environ["TARVIX_BINARY_DIR"]
EXECUTABLE = os.environ["TARVIX_EXE"]
# A command put before the executable in the runs that compare output, such
# as a valgrind invocation (tools/valgrind-e2e.sh).
RUN_PREFIX = os.environ.get("TARVIX_RUN_PREFIX", "").split()
SERVICE = os.path.join(SOURCE_DIR, "tests", "support", "quil_service.py")
MAKE_ARCHIVE = os.path.join(SOURCE_DIR, "tools", "make_archive.py")
CONNECT_PROXY = os.path.join(SOURCE_DIR, "tests", "support", "connect_proxy.py")
MAKE_SIDE_ARCHIVE = os.path.join(SOURCE_DIR, "tools", "make_side_archive.py")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import make_archive  # noqa: E402

LOGIN = "alice"
PASSWORD = "s3cret-pa55"
UNRESOLVABLE = "nowhere.invalid"
HOLD_SHIM = os.environ.get("TARVIX_HOLD_SHIM", "")
SANITIZED = os.environ.get("TARVIX_SANITIZE", "OFF") == "ON"


def resource_files():
    """The built resources the shipped archive carries besides its certificates."""
    catalog = os.path.join(BINARY_DIR, "resources", "tarvix.msg")
    archive = os.path.join(BINARY_DIR, "archive")
    return [catalog] + [os.path.join(archive, name) for name in sorted(os.listdir(archive))
                        if name.startswith("icudt") and name.endswith(".dat")]


def subject_hash(pem_path):
    """The name OpenSSL looks the certificate up by, without its sequence number."""
    with open(pem_path, "rb") as pem:
        return make_archive.subject_hash("openssl", pem.read())


def wait_for_file(path, seconds=20):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.02)
    return os.path.exists(path)


def free_port(address="127.0.0.1"):
    """A port on which nothing listens (connections to it are refused)."""
    with socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET) as probe:
        probe.bind((address, 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def listener(address="127.0.0.1", port=0):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    with socket.socket(family) as server:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((address, port))
        server.listen(16)
        yield server.getsockname()[1]


@contextlib.contextmanager
def recording_listener(address, port=443):
    """A raw TCP listener that keeps every connection and every byte sent to
    it; yields the list of what each connection sent."""
    received = []
    stop = threading.Event()
    with socket.socket() as server:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((address, port))
        server.listen(16)
        server.settimeout(0.05)

        def serve():
            while not stop.is_set():
                try:
                    connection, _ = server.accept()
                except socket.timeout:
                    continue
                with connection:
                    connection.settimeout(1)
                    data = b""
                    with contextlib.suppress(OSError):
                        while chunk := connection.recv(4096):
                            data += chunk
                    received.append(data)

        thread = threading.Thread(target=serve)
        thread.start()
        try:
            yield received
        finally:
            stop.set()
            thread.join(10)


def plain_scheme_urls(work, address):
    """URLs of schemes other than https, each with where its scheme would
    take the run: the listener on port 443, or a directory that holds a host
    list no sign-in vouched for."""
    served = os.path.join(work, "served")
    os.makedirs(os.path.join(served, "api", "1", "users", "self"))
    with open(os.path.join(served, "api", "1", "users", "self", "hosts"), "w") as hosts:
        hosts.write("[]")
    return [f"http://{address}", f"ftp://{address}", f"HTTP://{address}", f"file://{served}"]


class Service:
    """The local HTTPS service on port 443 of one loopback address."""

    def __init__(self, work, address, **options):
        self.address = address
        self.cert_dir = os.path.join(work, "service")
        self.record = os.path.join(work, "requests.jsonl")
        command = [sys.executable, SERVICE, "--address", address, "--cert-dir", self.cert_dir,
                   "--record", self.record]
        for name, value in options.items():
            if value is None:
                continue
            command += ["--" + name.replace("_", "-"), str(value)]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
        ready = os.path.join(self.cert_dir, "ready")
        deadline = time.monotonic() + 20
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"the test service on {address} did not start "
                                   f"(exit status {self.process.returncode})")
            time.sleep(0.05)
        with open(ready) as status:
            marker = status.read().strip()
        if marker != "ready":
            self.stop()
            # The marker ends with the system's words for the cause: no
            # privilege, or the address taken by another run.
            raise unittest.SkipTest(f"the test service could not listen on {address}:443: "
                                    f"{marker.rpartition(': ')[2]}")

    def requests(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as lines:
            return [json.loads(line) for line in lines]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class CheckRunTest(unittest.TestCase):
    # Each test class gets its own address so the classes can run in parallel.
    ADDRESS = "127.0.0.50"

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvix_e2e_")
        self.tmpdir = os.path.join(self.work, "tmp")
        os.mkdir(self.tmpdir)
        self.services = []

    def tearDown(self):
        for service in self.services:
            service.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_service(self, **options):
        options.setdefault("login", LOGIN)
        options.setdefault("password", PASSWORD)
        service = Service(self.work, self.ADDRESS, **options)
        self.services.append(service)
        self.install_tool(service.cert_dir)
        return service

    def install_tool(self, cert_dir):
        """A copy of the executable with a side archive that trusts the service's CA."""
        self.tool_dir = os.path.join(self.work, "tool")
        os.makedirs(self.tool_dir, exist_ok=True)
        self.tool = os.path.join(self.tool_dir, "tarvix")
        shutil.copy(EXECUTABLE, self.tool)
        ca = os.path.join(cert_dir, "ca.pem")
        # The table names three certificates; the CA under three hashed names.
        subprocess.run([sys.executable, MAKE_ARCHIVE, self.tool + ".dat", *resource_files(),
                        "--certificate", ca, "--certificate", ca, "--certificate", ca], check=True)

    def run_tool(self, *arguments, stdin=b"", env=None, wrapper=(), one_pipe=False):
        """Runs the tool; with one_pipe, standard error shares standard output's pipe."""
        environment = dict(os.environ, TMPDIR=self.tmpdir, LANG="C")
        environment.update(env or {})
        completed = subprocess.run(list(wrapper) + RUN_PREFIX + [self.tool] + list(arguments), input=stdin,
                                   stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT if one_pipe else subprocess.PIPE,
                                   cwd=self.work, env=environment, timeout=60)
        self.assertEqual(os.listdir(self.tmpdir), [], "the run left its temporary directory behind")
        return completed

    def sign_in(self, *extra):
        return ("-h=https://" + self.ADDRESS, "-u=" + LOGIN, "-p=" + PASSWORD) + extra

    def assertRun(self, completed, stdout, stderr=b"", status=0):
        self.assertEqual(completed.stdout, stdout)
        self.assertEqual(completed.stderr, stderr)
        self.assertEqual(completed.returncode, status)


def read_within(stream, size, seconds):
    """Up to size bytes that the stream gives within the seconds."""
    import select
    deadline = time.monotonic() + seconds
    data = b""
    while len(data) < size:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            break
        chunk = os.read(stream.fileno(), size - len(data))
        if not chunk:
            break
        data += chunk
    return data


@contextlib.contextmanager
def full_listener():
    """A port whose accept queue is full, so that further SYNs are dropped,
    and release(), which empties the queue: an attempt made before then is
    answered only by a later retransmission of its SYN (after 1, 3, 7 s)."""
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(0)
        port = server.getsockname()[1]
        queued = []

        def release():
            # The filler still waiting would take the freed place first.
            queued.pop().close()
            server.setblocking(False)
            with contextlib.suppress(BlockingIOError):
                while True:
                    server.accept()[0].close()
        try:
            while len(queued) < 8:
                filler = socket.socket()
                filler.settimeout(0.1)
                queued.append(filler)
                try:
                    filler.connect(("127.0.0.1", port))
                except socket.timeout:
                    break
            else:
                raise unittest.SkipTest("the system accepts connections beyond the backlog")
            yield port, release
        finally:
            for filler in queued:
                filler.close()


@contextlib.contextmanager
def unaccepting_listener():
    """A port at which a connection attempt can only end by its time-out."""
    with full_listener() as (port, _):
        yield port


class TerminalMixin:
    """Runs the tool on a real pseudo-terminal; every wait is bounded."""

    def spawn_on_terminal(self, *arguments, env=None):
        import pty
        import termios
        self.termios = termios
        pid, self.terminal = pty.fork()
        if pid == 0:
            os.environ["TMPDIR"] = self.tmpdir
            os.environ.update(env or {})
            os.execv(self.tool, [self.tool, *arguments])
        self.pid = pid
        self.screen = b""

    def read_screen(self, deadline):
        """One chunk of the terminal's output; False at its end or at the deadline."""
        import select
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([self.terminal], [], [], left)[0]:
            return False
        try:
            chunk = os.read(self.terminal, 1024)
        except OSError:
            return False
        self.screen += chunk
        return bool(chunk)

    def read_until(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while text not in self.screen and self.read_screen(deadline):
            pass
        self.assertIn(text, self.screen)

    def echo_on(self):
        return bool(self.termios.tcgetattr(self.terminal)[3] & self.termios.ECHO)

    def finish(self, seconds=20):
        """The exit status; a run still going after the seconds is killed and fails the test."""
        deadline = time.monotonic() + seconds
        while self.read_screen(deadline):
            pass
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return status
            time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        self.fail(f"the run did not end within {seconds} s")


def limits(address_space=None, core=None):
    """A preexec_fn that sets the resource limits given (bytes)."""
    import resource

    def apply():
        if address_space is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        if core is not None:
            resource.setrlimit(resource.RLIMIT_CORE, (core, core))
    return apply


def communicate_within(test, process, seconds):
    try:
        return process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        test.fail(f"the run did not end within {seconds} s")
