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

# Replays one target's seeds and fuzzes it; its log and exit status go to
# build-fuzz/<name>.log and .status.
fuzz_target() {
  local target=$1 name=${1%_fuzzer}
  local seeds=$root/fuzz/corpus/$name work=$root/build-fuzz/corpus/$name
  mkdir -p "$work"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$root/build-fuzz/findings/$name-")
  [ -f "$root/fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
  local status=0
  "$root/build-fuzz/fuzz/$target" "${options[@]}" "$work" "$seeds" >"$root/build-fuzz/$name.log" 2>&1 || status=$?
  echo $status >"$root/build-fuzz/$name.status"
}

# Each fuzzer uses one core, so as many run at once as there are cores.
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  echo "== $target: replaying $(ls "$root/fuzz/corpus/${target%_fuzzer}" | wc -l) seeds, then fuzzing ${seconds}s"
  fuzz_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  log=$root/build-fuzz/$name.log
  echo "== $target"
  if [ "$(cat "$root/build-fuzz/$name.status")" != 0 ]; then
    tail -40 "$log"
    echo "$target found a fault: its input is in build-fuzz/findings" >&2
    failed=1
    continue
  fi
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
done
exit $failed
