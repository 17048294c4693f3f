#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the end-to-end tests that compare the tool's output with every run of
# the built executable under valgrind's memcheck: any memory error or
# definitely lost block makes the run exit 99, which fails its test. (The
# fault runs that take TMPDIR away are left out: valgrind needs it itself.)
#   tools/valgrind-e2e.sh [build-directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v valgrind >/dev/null || apt-get install -y --no-install-recommends valgrind
cmake --build "$build" -j"$(nproc)" --target tarvix tarvix_own_network
export TARVIX_EXE=$PWD/$build/app/tarvix TARVIX_SOURCE_DIR=$PWD TARVIX_BINARY_DIR=$PWD/$build
export TARVIX_RUN_PREFIX="valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite"
"$build/tests/tarvix_own_network" python3 tests/app/check_run_test.py -v HostsReportTest SignInTest ErrorReportTest CommandLineTest \
  FaultTest.test_service_closing_in_the_middle_of_the_body
