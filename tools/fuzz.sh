#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, every library instrumented), replays each
# committed corpus, then fuzzes each target for SECONDS (default 30).
#   tools/fuzz.sh [SECONDS] [target...]
# New inputs that add coverage go to build-fuzz/corpus/<target>, so the
# committed seeds stay small; a crash leaves its input in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
bash tools/install-deps.sh
command -v clang++ >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y --no-install-recommends clang; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target tarvix_catalog "${targets[@]}"

root=$PWD
mkdir -p build-fuzz/findings
# The targets that render errors load the catalog from their working directory.
cd build-fuzz/resources
for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  seeds=$root/fuzz/corpus/$name
  work=$root/build-fuzz/corpus/$name
  mkdir -p "$work"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$root/build-fuzz/findings/$name-")
  [ -f "$root/fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
  echo "== $target: replaying $(ls "$seeds" | wc -l) seeds, then fuzzing ${seconds}s"
  log=$root/build-fuzz/$name.log
  if ! "$root/build-fuzz/fuzz/$target" "${options[@]}" "$work" "$seeds" >"$log" 2>&1; then
    tail -40 "$log"
    echo "$target found a fault: its input is in build-fuzz/findings" >&2
    exit 1
  fi
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
done
