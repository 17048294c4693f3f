#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The password prompt on a pseudo-terminal under a job-control shell.

An interactive bash is the session leader of the terminal and runs the tool
as a job, so stopping, continuing and ending the tool go through the shell
as they do for a user. Every wait is bounded.
"""

import os
import re
import shlex
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tests", "support"))
from e2e_fixture import LOGIN, CheckRunTest, TerminalMixin  # noqa: E402

TYPED = "TYPEDSECRET"


def settle_typing():
    """The terminal takes typed bytes in asynchronously; this gives them time
    to reach its input line before the test goes on."""
    time.sleep(0.5)


class JobShellMixin(TerminalMixin):
    """An interactive bash on the terminal; commands are typed into it."""

    PROMPT = b"shell$ "
    # Without line editing bash reads lines with the terminal as its jobs
    # leave it, so the tool's mode is what the test sees. bash sets its own
    # mode back when a job stops; dash leaves the terminal as the job left it.
    SHELLS = {"bash": ["/bin/bash", "--norc", "--noprofile", "--noediting", "-i"],
              "dash": ["/bin/dash", "-i"]}

    def spawn_shell(self, shell="bash"):
        import pty
        import termios
        self.termios = termios
        pid, self.terminal = pty.fork()
        if pid == 0:
            os.environ.pop("ENV", None)
            os.environ.update(TMPDIR=self.tmpdir, LANG="C", TERM="dumb", PS1=self.PROMPT.decode(),
                              HISTFILE="/dev/null")
            os.execv(self.SHELLS[shell][0], self.SHELLS[shell])
        self.pid = pid
        self.screen = b""
        self.addCleanup(self.end_shell, pid, self.terminal)
        self.read_until(self.PROMPT)

    @staticmethod
    def end_shell(pid, terminal):
        if not os.waitpid(pid, os.WNOHANG)[0]:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(terminal)

    def type(self, text):
        os.write(self.terminal, text.encode())

    def start_tool(self, *arguments, redirection=""):
        """Types the command that runs the tool as the shell's foreground job;
        the tool's process id, once it runs."""
        pid_file = os.path.join(self.work, "tool.pid")
        if os.path.exists(pid_file):
            os.remove(pid_file)
        command = ["sh", "-c", 'echo $$ > "$0"; exec "$@"', pid_file, self.tool, *arguments]
        self.type(" ".join(shlex.quote(word) for word in command) + redirection + "\n")
        self.assertTrue(self.wait_for(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0),
                        "the tool did not start")
        with open(pid_file) as text:
            return int(text.read())

    def wait_for(self, condition, seconds=10):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def state(self, pid):
        """The process's state letter; Z once it has ended."""
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        except (FileNotFoundError, ProcessLookupError):
            # Reaped, also while the file was being read.
            return "Z"

    def last_status(self, seconds=10):
        """The exit status of the shell's last job, as the shell reports it
        (the typed command shows "$?", its output the number)."""
        start = len(self.screen)
        self.type('echo "status=$?"\n')
        deadline = time.monotonic() + seconds
        reported = re.compile(rb"status=(\d+)\r\n")
        while not reported.search(self.screen, start) and self.read_screen(deadline):
            pass
        found = reported.search(self.screen, start)
        self.assertIsNotNone(found, self.screen[start:])
        return int(found.group(1))


class JobControlTest(JobShellMixin, CheckRunTest):
    ADDRESS = "127.0.0.140"

    def test_stopped_prompt_gives_the_terminal_back_and_takes_echo_off_again(self):
        self.start_service(password=TYPED, hosts_json="[]")
        for shell, stop in [("bash", signal.SIGTSTP), ("bash", signal.SIGTTIN), ("bash", signal.SIGTTOU),
                            ("dash", signal.SIGTSTP)]:
            with self.subTest(shell=shell, signal=stop):
                self.spawn_shell(shell)
                tool = self.start_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN)
                self.read_until(b"Enter password: ")
                self.assertFalse(self.echo_on())
                # Typed before the stop, this would run in front of "fg".
                self.type("half")
                settle_typing()
                os.kill(tool, stop)
                self.read_until(b"Stopped")
                self.assertEqual(self.state(tool), "T", self.screen)
                self.assertTrue(self.echo_on(), "the stopped prompt kept echo off")
                self.type("fg\n")
                self.assertTrue(self.wait_for(lambda: not self.echo_on()),
                                "the continued prompt reads with echo on")
                self.type(TYPED + "\n")
                self.assertTrue(self.wait_for(lambda: self.state(tool) == "Z", seconds=20),
                                f"the run did not end: {self.screen!r}")
                self.assertEqual(self.last_status(), 0)
                self.assertNotIn(TYPED.encode(), self.screen)
                self.assertNotIn(b"half", self.screen)
                self.assertTrue(self.echo_on())


class PromptExitTest(JobShellMixin, CheckRunTest):
    ADDRESS = "127.0.0.141"

    def test_interrupt_leaves_nothing_typed_for_the_shell(self):
        self.start_service(hosts_json="[]")
        self.spawn_shell()
        tool = self.start_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN)
        self.read_until(b"Enter password: ")
        self.type("hunter2partial")
        settle_typing()
        os.kill(tool, signal.SIGTERM)
        self.assertTrue(self.wait_for(lambda: self.state(tool) == "Z"), "the run did not end")
        # Anything left on the input line would run in front of this command.
        self.assertEqual(self.last_status(), 128 + signal.SIGTERM)
        self.assertNotIn(b"hunter2partial", self.screen)
        self.assertTrue(self.echo_on())

    def test_output_failing_at_the_prompt_gives_the_echo_back(self):
        self.start_service(hosts_json="[]")
        self.spawn_shell()
        tool = self.start_tool("-h=https://" + self.ADDRESS, "-u=" + LOGIN, redirection=" > /dev/full")
        self.assertTrue(self.wait_for(lambda: self.state(tool) == "Z"), "the run did not end")
        self.assertTrue(self.echo_on(), "the failed prompt left echo off")
        self.assertEqual(self.last_status(), 2)
        self.assertIn(b"Error 0x40004: The disk is full. (standard output: No space left on device)\r\n",
                      self.screen)
        self.assertEqual(self.services[0].requests(), [])


if __name__ == "__main__":
    unittest.main()
