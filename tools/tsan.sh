#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the tests of concurrent use with clang and ThreadSanitizer and runs
# them; any report of a data race fails the run.
#   tools/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
command -v clang++ >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y --no-install-recommends clang; }
# The name lookups of the network tests run on threads of their own, and the
# exporter's scrapes share checks across threads.
tests=(textformat/unicode_data_threads_test network/network_test exporter/exporter_scheduler_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_SANITIZE_THREAD=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-tsan -j"$(nproc)" --target tarvix_catalog "${tests[@]##*/}"
# The tests load the catalog from their working directory.
cd build-tsan/resources
# Each case in a process of its own, as CTest runs them: the first ICU use
# happens once per process.
for test in "${tests[@]}"; do
  program=../tests/$test
  for case in $("$program" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }'); do
    echo "== $case under ThreadSanitizer"
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 \
      timeout 300 "$program" --gtest_filter="$case"
  done
done
