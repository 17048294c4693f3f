#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""End-to-end tests of tarvix-monitor's --output file across runs: a run
that ends before it signs in leaves the last report in place, so the age of
its tarvix_last_run_timestamp_seconds tells that the check stopped.

Environment: as monitor_test.py.
"""

import os
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from monitor_test import PASSWORD, MonitorTest  # noqa: E402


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

    def password_file(self):
        path = os.path.join(self.work, "password")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as secret:
            secret.write(PASSWORD + "\n")
        return path

    def test_existing_target_that_is_no_regular_file_is_refused_and_left_as_it_was(self):
        self.start_service(hosts_json="[]")
        nodes = os.path.join(self.work, "nodes")
        os.mkdir(nodes)
        # The nodes live in a file system of a private mount namespace; a
        # symbolic link at the target is replaced, never followed.
        script = """
            d=$1; shift
            mount -t tmpfs -o mode=0755 none "$d" || exit 99
            mknod "$d/null" c 1 3 && mknod "$d/full" c 1 7 && mkfifo "$d/fifo" && mkdir "$d/dir" &&
            ln -s /proc/self/fd/1 "$d/stdout" || exit 99
            for name in null full fifo dir stdout; do
                "$@" --output="$d/$name"
                echo "$name $? $(stat -c '%F %t:%T' "$d/$name")"
            done
            ls -A "$d"
        """
        completed = subprocess.run(
            ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", nodes, self.tool,
             "--url=https://" + self.ADDRESS, "--login", "alice", "--password-file=" + self.password_file(),
             "--format=prometheus", "--empty=ok"],
            stdin=subprocess.DEVNULL, capture_output=True, cwd=self.work, timeout=60,
            env=dict(os.environ, TMPDIR=self.tmpdir))
        self.assertEqual(completed.returncode, 0, completed.stderr)
        # Each refusal's plugin line goes to standard output as well, which the report does not use.
        refused = [f"TARVIX UNKNOWN - cannot write {nodes}/{name}: it exists and is not a regular file"
                   for name in ("null", "full", "fifo", "dir")]
        self.assertEqual(completed.stdout.decode().splitlines(), [
            refused[0], "null 3 character special file 1:3",
            refused[1], "full 3 character special file 1:7",
            refused[2], "fifo 3 fifo 0:0",
            refused[3], "dir 3 directory 0:0",
            "stdout 0 regular file 0:0",
            "dir", "fifo", "full", "null", "stdout",
        ])
        self.assertEqual(completed.stderr.decode().splitlines(), [
            f"tarvix-monitor: cannot write {nodes}/{name}: it exists and is not a regular file"
            for name in ("null", "full", "fifo", "dir")])

    def test_without_files_without_a_name_the_report_is_still_replaced_whole(self):
        self.start_service(hosts_json="[]")
        collector = os.path.join(self.work, "collector")
        os.mkdir(collector)
        output = os.path.join(collector, "tarvix.prom")
        environment = {"LD_PRELOAD": os.environ["TARVIX_NO_TMPFILE_SHIM"], "ASAN_OPTIONS": "verify_asan_link_order=0"}
        for _ in range(2):
            completed = self.monitor("--format=prometheus", "--empty=ok", "--output", output, env=environment)
            self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        self.assertEqual(os.listdir(collector), ["tarvix.prom"])
        self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o644)
        with open(output, "rb") as written:
            self.assertIn(b'\ntarvix_up{login="alice",service="127.0.0.86"} 1\n', written.read())

    def test_run_killed_while_writing_leaves_no_file_behind(self):
        self.start_service(hosts_json="[]")
        collector = os.path.join(self.work, "collector")
        os.mkdir(collector)
        # The report's fsync is held, long enough to be killed inside it.
        process = subprocess.Popen(
            ["strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=60000000",
             self.tool, "--url=https://" + self.ADDRESS, "--login", "alice",
             "--password-file=" + self.password_file(), "--format=prometheus", "--output",
             os.path.join(collector, "tarvix.prom")],
            stdin=subprocess.DEVNULL, cwd=self.work, env=dict(os.environ, TMPDIR=self.tmpdir))
        try:
            monitor = None
            deadline = time.monotonic() + 30
            while monitor is None and time.monotonic() < deadline:
                with open(f"/proc/{process.pid}/task/{process.pid}/children") as children:
                    pids = children.read().split()
                for pid in pids:
                    with open(f"/proc/{pid}/syscall") as syscall:
                        if syscall.read().split()[0] == "74":  # fsync, held
                            monitor = int(pid)
                time.sleep(0.02)
            self.assertIsNotNone(monitor, "the report's fsync was never reached")
            os.kill(monitor, signal.SIGKILL)
        finally:
            process.kill()
            process.wait(20)
        self.assertEqual(os.listdir(collector), [])


if __name__ == "__main__":
    unittest.main()
