#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the tests of concurrent use with clang and ThreadSanitizer and runs
# them; any report of a data race fails the run.
#   tools/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
command -v clang++ >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y --no-install-recommends clang; }
# The name lookups of the network tests run on threads of their own.
tests=(textformat/unicode_data_threads_test network/network_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_SANITIZE_THREAD=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-tsan -j"$(nproc)" --target tarvix_catalog "${tests[@]##*/}"
# The tests load the catalog from their working directory.
cd build-tsan/resources
for test in "${tests[@]}"; do
  echo "== $test under ThreadSanitizer"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 \
    timeout 300 "../tests/$test"
done
