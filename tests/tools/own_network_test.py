#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of the registration of the end-to-end tests
(cmake/EndToEndTests.cmake), in CTest projects of their own that use it.

OwnNetworkTest, with the real check_run_test.py against the real service:
while it holds the loopback address of one of its groups busy, the group
run in the shared network skips and so fails a CI run, while two
registrations of the same group pass at once without a skip, each in a
network of its own. It binds a fixed loopback address, so it runs only in
a network namespace of its own.

RegistrationTest: a class that passed with a skip counts as skipped and
one that failed with a skip as failed; and every script of tests/app is
registered through tarvix_own_network.

Environment: TARVIX_SOURCE_DIR, TARVIX_BINARY_DIR, TARVIX_CMAKE,
TARVIX_CTEST, TARVIX_OWN_NETWORK_HELPER and what check_run_test.py needs.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE_DIR = os.environ["TARVIX_SOURCE_DIR"]
BINARY_DIR = os.environ["TARVIX_BINARY_DIR"]
CMAKE = os.environ["TARVIX_CMAKE"]
CTEST = os.environ["TARVIX_CTEST"]
HELPER = os.environ["TARVIX_OWN_NETWORK_HELPER"]
SKIP_REASONS = os.path.join(SOURCE_DIR, "tools", "skip_reasons.py")
APP_TESTS = os.path.join(SOURCE_DIR, "tests", "app")
CHECK_RUN = os.path.join(APP_TESTS, "check_run_test.py")
sys.path.insert(0, APP_TESTS)
import check_run_test  # noqa: E402

GROUP = check_run_test.HostileTextTest

# A project of its own that registers through the suite's own function, as
# tests/app/CMakeLists.txt does, with the built programs imported.
PROJECT_HEADER = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(registration NONE)
    enable_testing()
    set(Python3_EXECUTABLE "{python}")
    set(tarvix_SOURCE_DIR "{source_dir}")
    set(tarvix_BINARY_DIR "{binary_dir}")
    add_executable(tarvix IMPORTED)
    set_target_properties(tarvix PROPERTIES IMPORTED_LOCATION "{executable}")
    add_executable(tarvix_own_network IMPORTED)
    set_target_properties(tarvix_own_network PROPERTIES IMPORTED_LOCATION "{helper}")
    include("{source_dir}/cmake/EndToEndTests.cmake")
    """)
# The group in the shared network beside two registrations of it.
ISOLATION = textwrap.dedent("""\
    add_test(NAME shared COMMAND "{python}" "{script}" -v {group})
    set_tests_properties(shared PROPERTIES TIMEOUT 120)
    tarvix_add_e2e_tests(own_1 SCRIPT "{script}" GROUPS {group})
    tarvix_add_e2e_tests(own_2 SCRIPT "{script}" GROUPS {group})
    """)
OUTCOMES = textwrap.dedent("""\
    tarvix_add_e2e_tests(sample SCRIPT "{script}" GROUPS Passes Fails)
    """)
OUTCOMES_SCRIPT = textwrap.dedent("""\
    import unittest

    class Passes(unittest.TestCase):
        def test_passes(self):
            pass

        def test_skips(self):
            self.skipTest("cannot run here")

    class Fails(unittest.TestCase):
        def test_fails(self):
            self.fail("wrong")

        def test_skips(self):
            self.skipTest("cannot run here")

    unittest.main()
    """)


def in_own_network():
    """A network namespace made for a test holds the loopback and nothing else."""
    return [name for _, name in socket.if_nameindex()] == ["lo"]


class RegisteredProject(unittest.TestCase):
    """A CTest project of its own in a temporary directory."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvix-registration-")
        self.addCleanup(shutil.rmtree, self.work)

    def run_checked(self, command, **options):
        completed = subprocess.run(command, capture_output=True, text=True, timeout=200, **options)
        self.assertEqual(completed.returncode, 0, completed.stdout + completed.stderr)
        return completed.stdout

    def configure(self, tests, script):
        source = os.path.join(self.work, "source")
        build = os.path.join(self.work, "build")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as listing:
            listing.write((PROJECT_HEADER + tests).format(
                python=sys.executable, source_dir=SOURCE_DIR, binary_dir=BINARY_DIR,
                executable=os.environ["TARVIX_EXE"], helper=HELPER, script=script, group=GROUP.__name__))
        self.run_checked([CMAKE, "-S", source, "-B", build])
        return build


class OwnNetworkTest(RegisteredProject):

    def setUp(self):
        if not in_own_network():
            self.skipTest("holds a fixed loopback address, so runs only in a network namespace of its own")
        super().setUp()

    def test_a_busy_address_fails_a_ci_run_unless_the_group_has_a_network_of_its_own(self):
        build = self.configure(ISOLATION, CHECK_RUN)
        with socket.socket() as busy:
            busy.bind((GROUP.ADDRESS, 443))
            busy.listen()
            printed = self.run_checked([CTEST, "--test-dir", build, "-j3"])
        self.assertIn("100% tests passed, 0 tests failed out of 3", printed)

        names = sorted(test.id().rpartition(".")[2]
                       for test in unittest.defaultTestLoader.loadTestsFromTestCase(GROUP))
        skips = [f"  shared: {name}: the test service could not listen on {GROUP.ADDRESS}:443: "
                 "Address already in use" for name in names]
        completed = subprocess.run([sys.executable, SKIP_REASONS, build], capture_output=True, text=True,
                                   timeout=60, env=dict(os.environ, CI="true"))
        self.assertEqual(completed.stdout.splitlines(),
                         ["", f"Skipped ({len(names)}), and why:", *skips,
                          "", f"In CI every test must run; not expected to skip there ({len(names)}):", *skips])
        self.assertEqual(completed.returncode, 1)


class RegistrationTest(RegisteredProject):

    def test_a_class_that_failed_with_a_skip_counts_as_failed(self):
        script = os.path.join(self.work, "outcomes.py")
        with open(script, "w") as sample:
            sample.write(OUTCOMES_SCRIPT)
        build = self.configure(OUTCOMES, script)
        completed = subprocess.run([CTEST, "--test-dir", build], capture_output=True, text=True, timeout=200)
        outcomes = dict(re.findall(r"Test +#\d+: (\S+) [.*]+ *(\w+)", completed.stdout))
        self.assertEqual(outcomes, {"sample.Passes": "Skipped", "sample.Fails": "Failed"}, completed.stdout)
        self.assertNotEqual(completed.returncode, 0)

    def test_every_script_of_the_end_to_end_tests_runs_in_a_network_of_its_own(self):
        # A copy of the folder's test list, since ctest rewrites the log of
        # the directory it runs in, which the run that holds this test reads.
        listed = os.path.join(self.work, "app")
        os.mkdir(listed)
        shutil.copy(os.path.join(BINARY_DIR, "tests", "app", "CTestTestfile.cmake"), listed)
        listing = json.loads(self.run_checked([CTEST, "--test-dir", listed, "--show-only=json-v1"]))
        scripts = {}
        for test in listing["tests"]:
            command = test.get("command", [])
            for word in command:
                if os.path.dirname(word) == APP_TESTS and word.endswith(".py"):
                    scripts.setdefault(os.path.basename(word), set()).add(command[0])
        self.assertIn("check_run_test.py", scripts)
        self.assertEqual({script: {HELPER} for script in scripts}, scripts)


if __name__ == "__main__":
    unittest.main()
