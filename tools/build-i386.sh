#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the whole project for 32-bit x86 (i386) on a 64-bit Debian host and
# runs the test suite there. Installs what is missing first: the i386
# architecture in dpkg, gcc's -m32 mode and the i386 development libraries,
# which sit beside the amd64 ones.
#   tools/build-i386.sh [build-directory]      (default: build-i386)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-i386}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# The host's tools the build runs (python3, openssl, icupkg, zip, cmake).
bash tools/install-deps.sh

packages=(
  g++-multilib
  libcurl4-openssl-dev:i386 libssl-dev:i386 libjsoncpp-dev:i386 zlib1g-dev:i386
  libicu-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
  "${sudo[@]}" apt-get update
  # An i386 library and its amd64 twin must be of one version, so apt may
  # bring amd64 packages up to the version of the i386 ones.
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i386-toolchain.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)"
# The fifth byte of an ELF file is its class: 1 for 32-bit.
elf_class=$(od -An -tu1 -j4 -N1 "$build/app/tarvix" | tr -d ' ')
[ "$elf_class" = 1 ] || { echo "$build/app/tarvix is not a 32-bit executable" >&2; exit 1; }
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
