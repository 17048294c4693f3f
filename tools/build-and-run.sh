#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds tarvix and runs it.
#   tools/build-and-run.sh                 the demo against a local service
#   tools/build-and-run.sh -u=<login> ...  the real tool with these options
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarvix
if [ $# -gt 0 ]; then
  exec build/app/tarvix "$@"
fi
exec bash tools/demo.sh build
