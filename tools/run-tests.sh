#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything and runs the whole test suite; a compiler warning fails it.
#   tools/run-tests.sh [build-directory] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
cmake --build "$build" -j"$(nproc)" 2>&1 | tee "$build_log"
status=0
# The build stays free of compiler warnings; only the files compiled by this
# run are seen, so a clean build checks them all.
if grep "warning:" "$build_log" >&2; then
  echo "the build printed the compiler warnings above" >&2
  status=1
fi
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure || status=$?
# ctest names skipped tests but shows why only with -V; with CI=true an
# unexpected skip fails the run.
python3 tools/skip_reasons.py "$build" || status=1
exit $status
