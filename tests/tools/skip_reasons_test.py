#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of tools/skip_reasons.py: a CTest project of its own, run by the
real ctest, whose tests skip the ways the suite's tests do (GoogleTest's
GTEST_SKIP, Python unittest's skips, a skip pattern in words of its own),
and the reasons the script then reads from ctest's log.

Environment: TARVIX_SOURCE_DIR, TARVIX_CMAKE, TARVIX_CTEST and
TARVIX_SKIP_SAMPLE (a GoogleTest program with one skipped test).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.environ["TARVIX_SOURCE_DIR"], "tools", "skip_reasons.py")
CMAKE = os.environ["TARVIX_CMAKE"]
CTEST = os.environ["TARVIX_CTEST"]
SKIP_SAMPLE = os.environ["TARVIX_SKIP_SAMPLE"]

HEADER = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(skips NONE)
    enable_testing()
    """)
PASSING = """add_test(NAME passing COMMAND "{python}" -c "print('nothing skipped here')")\n"""
SKIPPING = textwrap.dedent("""\
    add_test(NAME gtest_sample COMMAND "{sample}")
    set_tests_properties(gtest_sample PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
    add_test(NAME unittest_sample COMMAND "{python}" "{source}/unittest_sample.py" -v)
    add_test(NAME silent_skip COMMAND "{python}" -c "print('cannot run here')")
    set_tests_properties(silent_skip PROPERTIES SKIP_REGULAR_EXPRESSION "cannot run")
    """)

UNITTEST_SAMPLE = textwrap.dedent("""\
    import unittest

    class Partly(unittest.TestCase):
        def test_needs_a_service(self):
            self.skipTest("the test service could not listen on 127.0.0.99:443")

        def test_runs(self):
            pass

    @unittest.skip("dpkg-deb is missing")
    class Whole(unittest.TestCase):
        def test_package(self):
            pass

    unittest.main()
    """)

# A skip the suite expects even in CI, beside the sample's other skips.
EXPECTED_SKIP = textwrap.dedent("""\
    add_test(NAME expected_skip COMMAND "{python}" "{source}/expected_sample.py" -v)
    """)
EXPECTED_SAMPLE = textwrap.dedent("""\
    import unittest

    class Sanitized(unittest.TestCase):
        def test_exhausted_memory_is_reported(self):
            self.skipTest("the sanitizers reserve more address space than the limit allows")

    unittest.main()
    """)


class SkipReasonsTest(unittest.TestCase):

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvix-skips-")
        self.addCleanup(shutil.rmtree, self.work)

    def run_checked(self, command, **options):
        completed = subprocess.run(command, capture_output=True, text=True, timeout=60, **options)
        self.assertEqual(completed.returncode, 0, completed.stdout + completed.stderr)
        return completed.stdout

    def run_script(self, build, ci=None):
        """The script's run on build, with CI set to ci (unset when None)."""
        environment = {name: value for name, value in os.environ.items() if name != "CI"}
        if ci is not None:
            environment["CI"] = ci
        return subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True, timeout=60,
                              env=environment)

    def run_project(self, tests):
        project = tempfile.mkdtemp(dir=self.work)
        source = os.path.join(project, "source")
        build = os.path.join(project, "build")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as listing:
            listing.write((HEADER + tests).format(sample=SKIP_SAMPLE, python=sys.executable, source=source))
        with open(os.path.join(source, "unittest_sample.py"), "w") as sample:
            sample.write(UNITTEST_SAMPLE)
        with open(os.path.join(source, "expected_sample.py"), "w") as sample:
            sample.write(EXPECTED_SAMPLE)
        self.run_checked([CMAKE, "-S", source, "-B", build])
        self.run_checked([CTEST, "--test-dir", build])
        return build

    def test_names_every_skipped_test_with_its_reason(self):
        build = self.run_project(SKIPPING + PASSING)
        completed = self.run_script(build)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(), [
            "",
            "Skipped (4), and why:",
            "  gtest_sample: the sample needs what this machine lacks",
            "  unittest_sample: test_needs_a_service: the test service could not listen on 127.0.0.99:443",
            "  unittest_sample: test_package: dpkg-deb is missing",
            "  silent_skip: (no reason in its output; see Testing/Temporary/LastTest.log)",
        ])

    def test_in_ci_a_skip_fails_unless_the_suite_expects_it(self):
        unexpected = [
            "  gtest_sample: the sample needs what this machine lacks",
            "  unittest_sample: test_needs_a_service: the test service could not listen on 127.0.0.99:443",
            "  unittest_sample: test_package: dpkg-deb is missing",
            "  silent_skip: (no reason in its output; see Testing/Temporary/LastTest.log)",
        ]
        expected = ("  expected_skip: test_exhausted_memory_is_reported: "
                    "the sanitizers reserve more address space than the limit allows")
        verdict = ["", "In CI every test must run; not expected to skip there (4):"] + unexpected
        cases = [
            # (case, tests, CI, exit status, printed lines)
            ("unexpected skips in CI", SKIPPING, "true", 1, ["", "Skipped (4), and why:"] + unexpected + verdict),
            ("an expected skip among them", SKIPPING + EXPECTED_SKIP, "true", 1,
             ["", "Skipped (5), and why:"] + unexpected + [expected] + verdict),
            ("only an expected skip", EXPECTED_SKIP + PASSING, "true", 0, ["", "Skipped (1), and why:", expected]),
            ("CI=false", SKIPPING, "false", 0, ["", "Skipped (4), and why:"] + unexpected),
            ("outside CI", SKIPPING, None, 0, ["", "Skipped (4), and why:"] + unexpected),
        ]
        for case, tests, ci, status, printed in cases:
            with self.subTest(case):
                completed = self.run_script(self.run_project(tests), ci)
                self.assertEqual(completed.stdout.splitlines(), printed)
                self.assertEqual(completed.returncode, status)

    def test_prints_nothing_when_nothing_was_skipped(self):
        build = self.run_project(PASSING)
        completed = self.run_script(build, "true")
        self.assertEqual((completed.returncode, completed.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
