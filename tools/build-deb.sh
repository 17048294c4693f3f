#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package of tarvix from a Release build and prints its path.
#   tools/build-deb.sh [build-directory]      (default: build-deb)
# Install it with: apt-get install ./<build-directory>/tarvix_*.deb
# Two runs on one commit give the same bytes: cpack dates the files by
# packaging/changelog unless SOURCE_DATE_EPOCH is set (cmake/PackageDate.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# CPack reads the package's Depends from the executable with dpkg-shlibdeps.
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps is missing: apt-get install dpkg-dev" >&2; exit 1; }
build=${1:-build-deb}
# Only what the package holds: no tests, no benchmarks.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
# Only the new package is left in the build directory, so the glob names one file.
rm -f "$build"/tarvix_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
realpath "$build"/tarvix_*.deb
