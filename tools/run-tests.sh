#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything and runs the whole test suite.
#   tools/run-tests.sh [build-directory] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure || status=$?
# ctest names skipped tests but shows why only with -V; with CI=true an
# unexpected skip fails the run.
python3 tools/skip_reasons.py "$build" || status=1
exit $status
