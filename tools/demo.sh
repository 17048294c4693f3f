#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the built tool against a local stand-in for the storage service: an
# HTTPS service on port 443 of 127.0.0.2 with a CA generated for the demo,
# an account whose hosts are a listening loopback port, a closed one and a
# name that does not resolve.
#   tools/demo.sh [build-directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
address=127.0.0.2

if [ "$(id -u)" -ne 0 ] &&
   [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)" -gt 443 ]; then
  cat >&2 <<MSG
The demo's service must listen on port 443 of $address (the tool always
connects to port 443), and only root may bind that port here. Either run
  bash tools/build-and-run.sh
as root (or with sudo), or, as root, allow unprivileged programs to bind
port 443 and up:
  sysctl net.ipv4.ip_unprivileged_port_start=443
MSG
  exit 1
fi

work=$(mktemp -d /tmp/tarvix-demo-XXXXXX)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A host that accepts connections, and a port on which nothing listens.
python3 -c '
import socket, sys, time
server = socket.socket(); server.bind(("127.0.0.1", 0)); server.listen(16)
closed = socket.socket(); closed.bind(("127.0.0.1", 0)); port = closed.getsockname()[1]; closed.close()
print(server.getsockname()[1], port, flush=True)
while True:
    connection, _ = server.accept(); connection.close()
' >"$work/ports" &
pids+=($!)
until [ -s "$work/ports" ]; do sleep 0.05; done
read -r open_port closed_port <"$work/ports"

hosts="[{\"host\": \"127.0.0.1\", \"name\": \"listening\", \"port\": $open_port},
        {\"host\": \"127.0.0.1\", \"name\": \"closed\", \"port\": $closed_port},
        {\"host\": \"store.quil.invalid\", \"name\": \"unknown\", \"port\": 7000}]"
python3 tests/support/quil_service.py --address "$address" --cert-dir "$work/service" \
  --login demo --password demo --hosts-json "$hosts" &
pids+=($!)
until [ -e "$work/service/ready" ]; do sleep 0.05; done
if ! grep -q '^ready' "$work/service/ready"; then
  echo "The demo service could not start: $(cat "$work/service/ready")" >&2
  exit 1
fi

# A copy of the tool whose side archive trusts the demo CA instead of the
# public roots the shipped tool carries.
mkdir "$work/tool"
cp "$build/app/tarvix" "$work/tool/tarvix"
resources=("$build/resources/tarvix.msg")
for data in "$build"/archive/icudt*.dat; do [ -e "$data" ] && resources+=("$data"); done
ca="$work/service/ca.pem"
python3 tools/make_archive.py "$work/tool/tarvix.dat" "${resources[@]}" \
  --certificate "$ca" --certificate "$ca" --certificate "$ca"

echo "The three results below are intended: Ok for a listening port, FAILED for a closed port and for a name that does not resolve."
echo "\$ tarvix -h=https://$address -u=demo -p=demo"
status=0
"$work/tool/tarvix" "-h=https://$address" -u=demo -p=demo || status=$?
echo "(exit status $status)"
