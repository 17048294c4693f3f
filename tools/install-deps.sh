#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that building, testing and the demo need,
# calling apt-get only when something is missing. CPack's package step reads
# the linked libraries with file; the man page test renders with man; the
# package tests judge the package with lintian and hardening-check
# (devscripts); the unit test verifies tarvix-monitor's systemd units with
# systemd-analyze and traces a run's system calls with strace; the monitor's
# textfiles are read back through prometheus-node-exporter's collector, and
# the shipped definitions run in Nagios 4 (its daemon alone: nagios4 would
# add the web interface, Apache and a running service) and Icinga 2. The
# exporter (tarvix-monitor --serve) serves with libmicrohttpd, reads its web
# configuration with yaml-cpp and checks passwords with libcrypt.
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3 python3-cryptography
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libjsoncpp-dev zlib1g-dev libicu-dev icu-devtools zip
  libgtest-dev libgmock-dev libbenchmark-dev curl
  libmicrohttpd-dev libyaml-cpp-dev libcrypt-dev
  file man-db lintian devscripts prometheus prometheus-node-exporter python3-prometheus-client systemd strace
  nagios4-core icinga2
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Another apt-get or dpkg (an unattended upgrade, a second build) may hold
# the package lock: wait for it, as long as such a run may take, instead of
# failing at once. apt-get install waits by itself (and says so); apt-get
# update has no such wait, so it is tried again while the lock is held.
lock_timeout=600
update_lists() {
  local waited=0 output
  until output=$("${sudo[@]}" apt-get update 2>&1); do
    if ! grep -q "Could not get lock" <<<"$output" || [ "$waited" -ge "$lock_timeout" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    [ "$waited" -eq 0 ] && echo "Waiting (up to $((lock_timeout / 60)) minutes) for another apt-get or dpkg to release the package lists..."
    sleep 5
    waited=$((waited + 5))
  done
  printf '%s\n' "$output"
}
update_lists
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_timeout" \
  install -y --no-install-recommends "${missing[@]}"
