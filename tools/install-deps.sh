#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that building, testing and the demo need,
# calling apt-get only when something is missing. CPack's package step reads
# the linked libraries with file; the man page test renders with man; the
# unit test verifies tarvix-monitor's systemd units with systemd-analyze and
# traces a run's system calls with strace.
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3 python3-cryptography
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libjsoncpp-dev zlib1g-dev libicu-dev icu-devtools zip
  libgtest-dev libgmock-dev libbenchmark-dev curl
  file man-db prometheus python3-prometheus-client systemd strace
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
