#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of how tarvix-monitor is delivered: the install tree with its plugin
link, its man page, and the systemd units, checked by systemd-analyze and
run command by command as systemd would run them against the local service.

Environment: TARVIX_MONITOR_EXE (the built tarvix-monitor), and those of
tests/support/e2e_fixture.py and install_test.py.
"""

import contextlib
import json
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import LOGIN, PASSWORD, CheckRunTest, free_port, listener, resource_files  # noqa: E402
from install_test import render_man_page  # noqa: E402

MONITOR = os.environ["TARVIX_MONITOR_EXE"]
SOURCE_DIR = os.environ["TARVIX_SOURCE_DIR"]
BINARY_DIR = os.environ["TARVIX_BINARY_DIR"]
CMAKE = os.environ["TARVIX_CMAKE"]
MAKE_ARCHIVE = os.path.join(SOURCE_DIR, "tools", "make_archive.py")

UNIT_DIR = os.path.join("lib", "systemd", "system")
UNITS = ("tarvix-monitor@.service", "tarvix-monitor@.timer", "tarvix-monitor-exporter.service")
SERVICES = ("tarvix-monitor@alice.service", "tarvix-monitor-exporter.service")
SCRAPE_JOB = os.path.join("share", "doc", "tarvix", "examples", "tarvix-monitor-exporter.yml")
PLUGIN = os.path.join("lib", "nagios", "plugins", "check_tarvix")
MAN_PAGE = os.path.join("share", "man", "man1", "tarvix-monitor.1.gz")
TEXTFILE_DIR = "/var/lib/prometheus/node-exporter"


def run(command, **options):
    options.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(command, capture_output=True, timeout=120, **options)


def install_into(test, prefix):
    completed = run([CMAKE, "--install", BINARY_DIR, "--prefix", prefix])
    test.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))


class InstalledMonitor(unittest.TestCase):
    """An install of the build under <root>/usr, laid out as the package is."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tarvix-monitor-install-")
        self.addCleanup(shutil.rmtree, self.root)
        self.prefix = os.path.join(self.root, "usr")
        install_into(self, self.prefix)


class MonitorInstallTest(InstalledMonitor):

    def test_installs_the_built_program_and_the_plugin_link_to_it(self):
        installed = os.path.join(self.prefix, "bin", "tarvix-monitor")
        with open(MONITOR, "rb") as built, open(installed, "rb") as copy:
            self.assertTrue(built.read() == copy.read(), "the installed program differs from the built one")
        plugin = os.path.join(self.prefix, PLUGIN)
        # Relative, so the link holds wherever the tree is unpacked.
        self.assertEqual(os.readlink(plugin), "../../../bin/tarvix-monitor")
        empty = tempfile.mkdtemp(dir=self.root)
        completed = run([plugin, "--version"], cwd=empty)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertIn(b"tarvix-monitor", completed.stdout)

    @unittest.skipUnless(shutil.which("promtool"), "promtool is not installed (Debian package prometheus)")
    def test_installs_the_exporter_s_scrape_job_as_prometheus_reads_it(self):
        job = os.path.join(self.prefix, SCRAPE_JOB)
        completed = run(["promtool", "check", "config", job])
        self.assertEqual(completed.returncode, 0, completed.stdout + completed.stderr)
        with open(job) as text:
            # The job scrapes where the exporter's unit listens.
            self.assertIn("127.0.0.1:9934", text.read())
        with open(os.path.join(SOURCE_DIR, "packaging", "systemd", "tarvix-monitor-exporter.service")) as unit:
            self.assertIn("--serve=127.0.0.1:9934", unit.read())

    def test_installs_both_units_as_written(self):
        for unit in UNITS:
            with self.subTest(unit=unit):
                with open(os.path.join(SOURCE_DIR, "packaging", "systemd", unit), "rb") as source, \
                        open(os.path.join(self.prefix, UNIT_DIR, unit), "rb") as installed:
                    self.assertEqual(installed.read(), source.read())


    def test_installs_the_monitoring_definitions_where_their_systems_look(self):
        shipped = os.path.join(SOURCE_DIR, "packaging", "monitoring")
        for name, installed in (
                ("tarvix.cfg", os.path.join(self.root, "etc", "nagios-plugins", "config", "tarvix.cfg")),
                ("tarvix-alerts.yml", os.path.join(self.prefix, "share", "doc", "tarvix", "examples", "tarvix-alerts.yml")),
                ("tarvix-icinga2.conf",
                 os.path.join(self.prefix, "share", "doc", "tarvix", "examples", "tarvix-icinga2.conf"))):
            with self.subTest(name=name):
                with open(os.path.join(shipped, name), "rb") as source, open(installed, "rb") as copy:
                    self.assertEqual(copy.read(), source.read())


@unittest.skipUnless(shutil.which("man"), "man is not installed (Debian package man-db)")
class MonitorManPageTest(InstalledMonitor):

    def render(self):
        return render_man_page(self, os.path.join(self.prefix, MAN_PAGE))

    def test_has_the_sections_a_user_looks_for(self):
        headings = re.findall(r"^([A-Z][A-Z ]+)$", self.render(), re.MULTILINE)
        for heading in ["SYNOPSIS", "OPTIONS", "PASSWORD", "OUTPUT", "EXIT STATUS", "ERROR CLASSES", "FILES", "SECURITY",
                        "EXAMPLES"]:
            with self.subTest(heading=heading):
                self.assertIn(heading, headings)

    def test_describes_every_option_the_program_s_help_lists(self):
        completed = run([MONITOR, "--help"])
        self.assertEqual(completed.returncode, 0, completed.stderr)
        options = re.findall(r"^ +(?:(-\w), )? *(--[\w-]+)", completed.stdout.decode(), re.MULTILINE)
        self.assertGreaterEqual(len(options), 10)
        page = self.render()
        for short, long in options:
            with self.subTest(option=long):
                self.assertRegex(page, r"(^|\s)" + re.escape(long) + r"\b")
                if short:
                    self.assertRegex(page, r"(^|\s)" + re.escape(short) + r", " + re.escape(long))


def copy_unit_dependencies(unit_dir):
    """The targets the units are ordered against, from the system's own."""
    for name in ("sysinit.target", "basic.target", "shutdown.target", "timers.target", "network-online.target",
                 "sockets.target", "paths.target", "slices.target", "local-fs.target", "swap.target"):
        source = os.path.join("/lib/systemd/system", name)
        if os.path.exists(source):
            shutil.copy(source, unit_dir)


@unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed (Debian package systemd)")
class SystemdUnitTest(InstalledMonitor):
    """systemd-analyze verify over a root holding the installed tree."""

    def setUp(self):
        super().setUp()
        # Merged /usr, as on Debian: /bin/sh of the units is /usr/bin/sh.
        os.symlink("usr/bin", os.path.join(self.root, "bin"))
        os.symlink("usr/lib", os.path.join(self.root, "lib"))
        # The programs the units name besides tarvix-monitor: the timer's
        # publishing step and the exporter's reload.
        for program in ("sh", "kill"):
            shutil.copy(os.path.join("/bin", program), os.path.join(self.prefix, "bin", program))
        copy_unit_dependencies(os.path.join(self.prefix, UNIT_DIR))

    def verify(self, instance="alice"):
        # The units' Documentation= names the installed man page.
        environment = dict(os.environ, MANPATH=os.path.join(self.prefix, "share", "man"))
        return run(["systemd-analyze", "verify", f"--root={self.root}", f"tarvix-monitor@{instance}.service",
                    f"tarvix-monitor@{instance}.timer", "tarvix-monitor-exporter.service"], env=environment)

    def test_both_units_verify(self):
        completed = self.verify()
        self.assertEqual((completed.returncode, completed.stderr.decode(errors="replace")), (0, ""))

    def test_each_instance_runs_as_a_user_of_its_own_within_the_naming_rule(self):
        with open(os.path.join(self.prefix, UNIT_DIR, "tarvix-monitor@.service")) as unit:
            text = unit.read()
        # A user and a state directory per instance: no instance reads
        # another's credential or report.
        self.assertRegex(text, r"(?m)^DynamicUser=yes$")
        self.assertRegex(text, r"(?m)^User=tarvix-mon-%i$")
        self.assertRegex(text, r"(?m)^StateDirectory=tarvix-monitor-%i$")
        rows = [  # instance name, within the documented rule
            ("alice", True), ("db_2-backup", True), ("_x", True), ("a" * 20, True),
            ("a" * 21, False), ("a.b", False), ("a\\x20b", False),
        ]
        for instance, within in rows:
            with self.subTest(instance=instance):
                completed = self.verify(instance)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                warned = b"does not match strict user/group name rules" in completed.stderr
                self.assertEqual(warned, not within, completed.stderr)

    def test_service_sandbox_is_rated_ok(self):
        # systemd's exposure scale runs from 0 to 10, and the threshold is
        # given in tenths: no more exposed than 1.1.
        for service in SERVICES:
            with self.subTest(service):
                completed = run(["systemd-analyze", "security", "--offline=yes", f"--root={self.root}",
                                 "--threshold=11", service])
                self.assertEqual(completed.returncode, 0, completed.stdout.decode(errors="replace")[-2000:])
                self.assertIn(f"Overall exposure level for {service}", completed.stdout.decode())

    def test_verify_finds_a_missing_program(self):
        os.remove(os.path.join(self.prefix, "bin", "tarvix-monitor"))
        completed = self.verify()
        self.assertNotEqual(completed.returncode, 0)
        self.assertIn("/usr/bin/tarvix-monitor", completed.stderr.decode(errors="replace"))


def unit_commands(unit_text, key):
    """The command lines of one Exec key, joined over line continuations."""
    joined = unit_text.replace("\\\n", " ")
    return [line.split("=", 1)[1] for line in joined.splitlines() if line.startswith(key + "=")]


def expand(command, instance, environment, paths):
    """A command line as systemd hands it over: its prefixes dropped, then
    specifiers, then variables ("${NAME}" in a word, "$NAME" alone split into
    words, "$$" a dollar); absolute paths moved as `paths` maps them."""
    words = []
    for word in shlex.split(command.lstrip("+-")):
        word = word.replace("%i", instance).replace("%S", "/var/lib")
        alone = re.fullmatch(r"\$([A-Za-z_]\w*)", word)
        if alone:
            words += environment.get(alone.group(1), "").split()
            continue
        word = re.sub(r"\$\{(\w+)\}", lambda name: environment.get(name.group(1), ""), word)
        word = word.replace("$$", "$")
        for real, moved in paths.items():
            word = word.replace(real, moved)
        words.append(word)
    return words


def filter_names(lists):
    """The system calls that systemd's SystemCallFilter= lists name, groups expanded."""
    completed = run(["systemd-analyze", "syscall-filter", "--no-pager"])
    groups, group = {}, None
    for line in completed.stdout.decode().splitlines():
        if line.startswith("@"):
            group = groups.setdefault(line.strip(), [])
        elif line.strip() and not line.lstrip().startswith("#") and group is not None:
            group.append(line.strip())

    def expanded(names):
        return set().union(*(expanded(groups[name]) if name.startswith("@") else {name} for name in names))
    return expanded(" ".join(lists).split())


def read_conf(path):
    with open(path) as conf:
        return dict(line.split("=", 1) for line in conf.read().splitlines() if line and not line.startswith("#"))


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                     "runs the check as a dynamic user would, then publishes as root (setpriv of util-linux)")
class TimerRunTest(CheckRunTest):
    """The service unit's commands, run in order as systemd runs them, put a
    whole report where node_exporter's textfile collector reads it."""
    ADDRESS = "127.0.0.102"
    INSTANCE = "alice"
    # In systemd's range of dynamic users; the check runs under it, owning
    # only its state directory and its credential, as DynamicUser= gives.
    DYNAMIC_USER = 61901

    def setUp(self):
        super().setUp()
        os.chmod(self.work, 0o755)
        self.root = os.path.join(self.work, "root")
        with open(os.path.join(SOURCE_DIR, "packaging", "systemd", "tarvix-monitor@.service")) as unit:
            self.unit = unit.read()
        state_directory = re.search(r"(?m)^StateDirectory=(.*)$", self.unit).group(1)
        self.state = os.path.join(self.root, "var", "lib", state_directory.replace("%i", self.INSTANCE))
        self.textfile_dir = self.root + TEXTFILE_DIR
        self.etc = os.path.join(self.root, "etc", "tarvix", "monitor")
        self.credentials = os.path.join(self.work, "credentials")
        for directory in (self.state, self.textfile_dir, self.etc, self.credentials):
            os.makedirs(directory)
        # The collector's directory as node_exporter's package makes it.
        os.chmod(self.textfile_dir, 0o755)
        os.chown(self.state, self.DYNAMIC_USER, self.DYNAMIC_USER)
        os.chown(self.credentials, self.DYNAMIC_USER, self.DYNAMIC_USER)
        self.report = os.path.join(self.textfile_dir, f"tarvix-{self.INSTANCE}.prom")

    def install_monitor(self, cert_dir):
        self.monitor = os.path.join(self.work, "tool", "tarvix-monitor")
        os.makedirs(os.path.dirname(self.monitor), exist_ok=True)
        shutil.copy(MONITOR, self.monitor)
        ca = os.path.join(cert_dir, "ca.pem")
        # The side archive of tarvix, which the monitor reads too.
        subprocess.run([sys.executable, MAKE_ARCHIVE, os.path.join(os.path.dirname(self.monitor), "tarvix.dat"),
                        *resource_files(), "--certificate", ca, "--certificate", ca, "--certificate", ca],
                       check=True)

    def run_unit(self, between=lambda: None, tracer=(), expect_stopped=True):
        """ExecStart (under the tracer, if any), then what the test puts
        between, then ExecStopPost, which must succeed unless expect_stopped
        is false; then returns the completed ExecStopPost commands too."""
        conf = read_conf(os.path.join(self.etc, f"{self.INSTANCE}.conf"))
        paths = {"/usr/bin/tarvix-monitor": self.monitor, "/var/lib/": self.root + "/var/lib/"}
        environment = dict(os.environ, CREDENTIALS_DIRECTORY=self.credentials, LANG="C")
        if tracer:
            # LeakSanitizer cannot run under ptrace, and a sanitizer build
            # would end in its error instead of the run's status.
            environment["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        starts = unit_commands(self.unit, "ExecStart")
        self.assertEqual(len(starts), 1)
        as_dynamic_user = ["setpriv", f"--reuid={self.DYNAMIC_USER}", f"--regid={self.DYNAMIC_USER}",
                           "--clear-groups", "--"]
        started = run(as_dynamic_user + list(tracer) + expand(starts[0], self.INSTANCE, conf, paths),
                      env=environment, cwd=self.work)
        between()
        stopped = []
        for command in unit_commands(self.unit, "ExecStopPost"):
            stopped.append(run(expand(command, self.INSTANCE, conf, paths), env=environment, cwd=self.work))
            if expect_stopped:
                self.assertEqual(stopped[-1].returncode, 0, stopped[-1].stderr)
        return started if expect_stopped else (started, stopped)

    def configure(self, **conf):
        with open(os.path.join(self.etc, f"{self.INSTANCE}.conf"), "w") as file:
            file.write("".join(f"{name}={value}\n" for name, value in conf.items()))
        password = os.path.join(self.credentials, "password")
        with open(password, "w") as secret:
            secret.write(PASSWORD + "\n")
        os.chown(password, self.DYNAMIC_USER, self.DYNAMIC_USER)
        os.chmod(password, 0o400)

    def test_report_is_published_whole_for_the_collector(self):
        with listener("127.0.0.1") as port:
            service = self.start_service(hosts_json=json.dumps([{"host": "127.0.0.1", "name": "up", "port": port}]))
            self.install_monitor(service.cert_dir)
            # The unit's own format and output win over the instance's options.
            self.configure(LOGIN=LOGIN, URL=f"https://{self.ADDRESS}",
                           OPTIONS="--timeout=20 --critical=2 --format=json -o /dev/null")
            started = self.run_unit()
        self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
        self.assertEqual(os.listdir(self.state), [], "the report stayed in the state directory")
        status = os.lstat(self.report)
        self.assertTrue(stat.S_ISREG(status.st_mode))
        # Root's, readable by the collector's own user.
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (0, 0, 0o644))
        with open(self.report) as report:
            metrics = report.read()
        self.assertRegex(metrics, r'(?m)^tarvix_up\{login="%s",service="%s"\} 1$' % (LOGIN, self.ADDRESS))
        self.assertRegex(metrics, r'(?m)^tarvix_host_up\{[^}]*port="%d"[^}]*\} 1$' % port)
        if shutil.which("promtool"):
            checked = run(["promtool", "check", "metrics"], input=metrics.encode(), stdin=None)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_failed_sign_in_is_published_with_its_error(self):
        service = self.start_service(password="other", hosts_json="[]")
        self.install_monitor(service.cert_dir)
        self.configure(LOGIN=LOGIN, URL=f"https://{self.ADDRESS}", OPTIONS="")
        started = self.run_unit()
        statuses = {int(word) for word in re.search(r"(?m)^SuccessExitStatus=(.*)$", self.unit).group(1).split()}
        # CRITICAL is the account's state, which the metrics carry: no unit failure for it.
        self.assertEqual(started.returncode, 2, started.stderr)
        self.assertIn(started.returncode, statuses)
        with open(self.report) as report:
            metrics = report.read()
        self.assertRegex(metrics, r'(?m)^tarvix_up\{login="%s",service="%s"\} 0$' % (LOGIN, self.ADDRESS))
        self.assertRegex(metrics, r'(?m)^tarvix_error_info\{[^}]*class="signin-refused"[^}]*\} 1$')

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_every_system_call_of_a_run_passes_the_unit_s_filter(self):
        # A call the filter leaves out kills the service with SIGSYS.
        allowed, denied = (filter_names(re.findall(r"(?m)^SystemCallFilter=(?!~)(.*)$", self.unit)),
                           filter_names(re.findall(r"(?m)^SystemCallFilter=~(.*)$", self.unit)))
        self.assertTrue(allowed and denied)
        traces = os.path.join(self.work, "traces")
        os.mkdir(traces)
        os.chown(traces, self.DYNAMIC_USER, self.DYNAMIC_USER)
        summary = os.path.join(traces, "summary")
        closed = free_port()
        with listener("127.0.0.1") as port:
            service = self.start_service(hosts_json=json.dumps([
                {"host": "127.0.0.1", "name": "up", "port": port}, {"host": "127.0.0.1", "name": "down", "port": closed},
                {"host": "localhost", "name": "named", "port": port}]))
            self.install_monitor(service.cert_dir)
            self.configure(LOGIN=LOGIN, URL=f"https://{self.ADDRESS}", OPTIONS="")
            started = self.run_unit(tracer=["strace", "-f", "-c", "-o", summary])
        self.assertEqual(started.returncode, 2, started.stderr)
        with open(summary) as table:
            used = set(re.findall(r"(?m)^\s*[\d.]+\s+[\d.]+\s+\d+\s+\d+\s+(?:\d+\s+)?([a-z_0-9]+)$", table.read()))
        self.assertIn("connect", used)
        self.assertEqual(used - {"total"} - (allowed - denied), set())

    def test_a_link_left_in_the_state_directory_is_not_published(self):
        service = self.start_service(hosts_json="[]")
        self.install_monitor(service.cert_dir)
        self.configure(LOGIN=LOGIN, URL=f"https://{self.ADDRESS}", OPTIONS="--empty=ok")
        secret = os.path.join(self.work, "secret")
        with open(secret, "w") as file:
            file.write("not for the collector\n")
        state_report = os.path.join(self.state, "report.prom")

        def swap_for_a_link():
            os.remove(state_report)
            os.symlink(secret, state_report)
        stopped = self.run_unit(between=swap_for_a_link, expect_stopped=False)[1]
        self.assertFalse(os.path.lexists(self.report))
        self.assertEqual([(completed.returncode, completed.stderr) for completed in stopped],
                         [(3, f"tarvix-monitor: not publishing {state_report}: it is a symbolic link\n".encode())])

    def stop_commands(self):
        paths = {"/var/lib/": self.root + "/var/lib/", "/usr/bin/tarvix-monitor": MONITOR}
        return [expand(command, self.INSTANCE, {}, paths) for command in unit_commands(self.unit, "ExecStopPost")]

    def test_publishing_root_never_acts_on_a_file_the_sandbox_swaps(self):
        victim = os.path.join(self.work, "victim")
        with open(victim, "w") as file:
            file.write("root's secret\n")
        os.chmod(victim, 0o600)
        # The name the run writes, whatever the unit calls it.
        names = {os.path.basename(word.split("=", 1)[-1]) for command in self.stop_commands() for word in command
                 if self.state + "/" in word}
        self.assertEqual(len(names), 1, names)
        state_report = os.path.join(self.state, names.pop())
        swapper = os.fork()
        if swapper == 0:
            # The sandbox's user, swapping its report for a link to the victim.
            try:
                os.setgid(self.DYNAMIC_USER)
                os.setuid(self.DYNAMIC_USER)
                link, regular = state_report + ".link", state_report + ".regular"
                while True:
                    with open(regular, "w") as file:
                        file.write("tarvix_up 1\n")
                    os.rename(regular, state_report)
                    with contextlib.suppress(FileExistsError):
                        os.symlink(victim, link)
                    os.rename(link, state_report)
            finally:
                os._exit(0)
        rounds, published = 0, 0
        try:
            deadline = time.monotonic() + 15
            while rounds < 3000 and time.monotonic() < deadline:
                for command in self.stop_commands():
                    run(command)
                rounds += 1
                with contextlib.suppress(FileNotFoundError):
                    with open(self.report) as report:
                        self.assertEqual(report.read(), "tarvix_up 1\n")
                    published += 1
        finally:
            os.kill(swapper, signal.SIGKILL)
            os.waitpid(swapper, 0)
        status = os.lstat(victim)
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (0, 0, 0o600),
                         f"after {rounds} rounds")
        with open(victim) as file:
            self.assertEqual(file.read(), "root's secret\n")
        self.assertGreater(published, 0, f"nothing was published in {rounds} rounds")

    def test_collector_directory_reached_through_a_link_is_refused(self):
        service = self.start_service(hosts_json="[]")
        self.install_monitor(service.cert_dir)
        self.configure(LOGIN=LOGIN, URL=f"https://{self.ADDRESS}", OPTIONS="--empty=ok")
        # The collector's directory itself, and the directory above it, as
        # the prometheus user who owns that one could swap them.
        for swapped in (self.textfile_dir, os.path.dirname(self.textfile_dir)):
            with self.subTest(swapped=swapped):
                elsewhere = tempfile.mkdtemp(dir=self.work)
                if swapped != self.textfile_dir:
                    os.mkdir(os.path.join(elsewhere, os.path.basename(self.textfile_dir)))
                os.rename(swapped, swapped + ".real")
                os.symlink(elsewhere, swapped)
                target = os.path.realpath(self.textfile_dir)
                stopped = self.run_unit(expect_stopped=False)[1]
                self.assertEqual(os.listdir(target), [])
                self.assertEqual([completed.returncode for completed in stopped], [3])
                self.assertIn(b"cannot open the directory", stopped[0].stderr)
                os.unlink(swapped)
                os.rename(swapped + ".real", swapped)

if __name__ == "__main__":
    unittest.main()
