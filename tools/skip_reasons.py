#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Prints why each skipped test was skipped, from the log of the last ctest
run in a build directory (Testing/Temporary/LastTest.log, which keeps every
test's whole output; ctest itself shows it only with -V).

Usage: skip_reasons.py BUILD_DIR

Reads GoogleTest's "file:line: Skipped" and Python unittest's
"... skipped 'reason'" (its -v output), and names the other tests that
ctest counted as skipped by their SKIP_REGULAR_EXPRESSION, the way this
suite's tests skip. Prints nothing when nothing was skipped.

With CI=true in the environment every test is meant to run, so a skip whose
message is not in EXPECTED_IN_CI is listed again and the script exits 1: a
green CI run is one in which every end-to-end test ran.
"""
import os
import re
import sys

TEST_HEADER = re.compile(r"^\d+/\d+ Test: (.+)$")
GTEST_SKIP = re.compile(r"^.+:\d+: Skipped$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(")
UNITTEST_SKIP = re.compile(r"^(\S+) \(\S+\) \.\.\. skipped (['\"])(.*)\2$")
CTEST_SKIPPED = "Skip regular expression found in output."

# The skip messages that may appear in CI, each for a reason CI cannot
# change. Anything else that skips there (a service that could not listen, a
# missing tool, a hosts file without both loopback names) fails the run.
EXPECTED_IN_CI = {
    # The AddressSanitizer build reserves terabytes of shadow address space,
    # so the memory-exhaustion run cannot be given an address-space limit.
    "the sanitizers reserve more address space than the limit allows",
    # The sanitizer build is a test build; only the Release build is packaged
    # and judged by Debian's tools.
    "a sanitizer build is not the package Debian would ship",
    # Its time and memory bounds are the Release program's.
    "a sanitizer build's time and memory are not the program's",
    # The sanitizers' runtime needs a descriptor where the test leaves none.
    "the sanitizers' own checks need descriptors the test takes",
}


def tests_in(log):
    """(name, output lines, lines after the output) for each test of the log."""
    name, output, after, inside = None, [], [], False
    for line in log.splitlines():
        header = TEST_HEADER.match(line)
        if header:
            if name:
                yield name, output, after
            name, output, after, inside = header.group(1), [], [], False
        elif line == "Output:":
            inside = True
        elif line == "<end of output>":
            inside = False
        elif inside:
            output.append(line)
        else:
            after.append(line)
    if name:
        yield name, output, after


def gtest_reasons(output):
    """(reason, message) for each GoogleTest skip; the reason is the message."""
    reasons, message = [], None
    for line in output:
        if GTEST_SKIP.match(line):
            message = []
        elif message is not None and GTEST_SKIPPED.match(line):
            text = " ".join(part for part in message if part) or "(no reason given)"
            reasons.append((text, text))
            message = None
        elif message is not None:
            message.append(line.strip())
    return reasons


def unittest_reasons(output):
    """(reason, message) for each unittest skip; the reason names the test method."""
    return [(f"{match.group(1)}: {match.group(3)}", match.group(3))
            for match in map(UNITTEST_SKIP.match, output) if match]


def skip_reasons(log):
    """(test, reason, message) for every skip the log records, in the log's order."""
    found = []
    for name, output, after in tests_in(log):
        reasons = gtest_reasons(output) + unittest_reasons(output)
        if not reasons and any(line.startswith(CTEST_SKIPPED) for line in after):
            text = "(no reason in its output; see Testing/Temporary/LastTest.log)"
            reasons = [(text, text)]
        found += [(name, reason, message) for reason, message in reasons]
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = os.path.join(sys.argv[1], "Testing", "Temporary", "LastTest.log")
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            found = skip_reasons(log.read())
    except FileNotFoundError:
        sys.exit(f"skip_reasons.py: no test log at {path}")
    if found:
        print(f"\nSkipped ({len(found)}), and why:")
        for name, reason, _ in found:
            print(f"  {name}: {reason}")
    if os.environ.get("CI") == "true":
        unexpected = [(name, reason) for name, reason, message in found if message not in EXPECTED_IN_CI]
        if unexpected:
            print(f"\nIn CI every test must run; not expected to skip there ({len(unexpected)}):")
            for name, reason in unexpected:
                print(f"  {name}: {reason}")
            sys.exit(1)


if __name__ == "__main__":
    main()
