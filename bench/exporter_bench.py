#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Scrapes per second and scrape latency of tarvix-monitor --serve for 100
accounts of 10 hosts each, and the exporter's peak memory.

Usage, as root, in a network namespace of its own (the service binds port
443 of 127.0.0.7):
  unshare -n bash -c 'ip link set lo up && python3 bench/exporter_bench.py [--rounds N] [--clients N] [--no-build]'

It builds a Release tarvix-monitor into build-bench (unless --no-build),
starts 10 listeners on 127.0.0.1, the local storage service
(tests/support/quil_service.py) on 127.0.0.7 listing those 10 hosts, and the
exporter on 127.0.0.7:9934 over 100 accounts that all sign in to it. Then
--clients threads scrape /probe?account=NAME for every account, --rounds
times in all, with the scrape time-out header Prometheus sends (10 s), and
it prints the rate, the median and 99th-percentile latency and the
exporter's peak RSS (VmHWM). Every request is bounded; nothing leaves the
namespace's loopback.
"""
import argparse
import concurrent.futures
import http.client
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import LISTENERS, LOGIN, PASSWORD, Processes, build, fail, start_service_answering, tool_for  # noqa: E402

ADDRESS = "127.0.0.7"
PORT = 9934
ACCOUNTS = [f"account{n:03}" for n in range(100)]
REQUEST_TIMEOUT = 30
# Every series carries the account's login and service labels.
UP = re.compile(rb"(?m)^tarvix_up\{[^}]*\} 1$")
NONE_FAILED = re.compile(rb"(?m)^tarvix_hosts_failed\{[^}]*\} 0$")


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def write_accounts(directory):
    os.makedirs(directory)
    for account in ACCOUNTS:
        with open(os.path.join(directory, account + ".conf"), "w") as conf:
            conf.write(f"LOGIN={LOGIN}\nURL=https://{ADDRESS}\nOPTIONS=--timeout=20 --connect-timeout=5\n")
        secret = os.path.join(directory, account + ".password")
        with open(secret, "w") as file:
            file.write(PASSWORD + "\n")
        os.chmod(secret, 0o600)


def scrape(account):
    connection = http.client.HTTPConnection(ADDRESS, PORT, timeout=REQUEST_TIMEOUT)
    began = time.perf_counter()
    try:
        connection.request("GET", "/probe?account=" + account, headers={"X-Prometheus-Scrape-Timeout-Seconds": "10"})
        response = connection.getresponse()
        body = response.read()
    finally:
        connection.close()
    if response.status != 200 or not UP.search(body) or not NONE_FAILED.search(body):
        error = [line for line in body.decode(errors="replace").splitlines() if line.startswith("tarvix_error_info")]
        fail(f"the scrape of {account} did not succeed: {response.status} {error}")
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5, help="scrapes of every account (default 5)")
    parser.add_argument("--clients", type=int, default=16, help="scrapes under way at once (default 16)")
    parser.add_argument("--max-checks", type=int, default=8, help="the exporter's --max-checks (default 8)")
    parser.add_argument("--no-build", action="store_true", help="use build-bench as it is")
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "build-bench"))
    arguments = parser.parse_args()
    if [name for _, name in socket.if_nameindex()] != ["lo"]:
        fail("run inside `unshare -n` with loopback up")
    if not arguments.no_build:
        build(arguments.build_dir, targets=("tarvix-monitor",))
    processes = Processes()
    work = tempfile.mkdtemp(prefix="tarvix-exporter-bench-")
    try:
        listeners = processes.start([sys.executable, "-c", LISTENERS, "0", *["127.0.0.1"] * 10],
                                    stdout=subprocess.PIPE, text=True)
        ports = [int(port) for port in listeners.stdout.readline().split()]
        hosts = [{"host": "127.0.0.1", "name": f"listener-{i}", "port": port} for i, port in enumerate(ports)]
        cert_dir = os.path.join(work, "service")
        start_service_answering(processes, ADDRESS, cert_dir, ["--hosts-json", json.dumps(hosts)])
        tool = tool_for(work, "exporter", os.path.join(arguments.build_dir, "monitor", "tarvix-monitor"),
                        arguments.build_dir, cert_dir)
        accounts = os.path.join(work, "accounts")
        write_accounts(accounts)
        exporter = processes.start([tool, f"--serve={ADDRESS}:{PORT}", "--accounts=" + accounts,
                                    f"--max-checks={arguments.max_checks}"], stderr=subprocess.DEVNULL, cwd=work)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection((ADDRESS, PORT), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or exporter.poll() is not None:
                    fail("the exporter did not start")
                time.sleep(0.05)
        scrape(ACCOUNTS[0])  # warm-up
        began = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(arguments.clients) as pool:
            latencies = list(pool.map(scrape, ACCOUNTS * arguments.rounds))
        elapsed = time.perf_counter() - began
        latencies.sort()
        print(f"{len(latencies)} scrapes of {len(ACCOUNTS)} accounts x 10 hosts, {arguments.clients} at once, "
              f"--max-checks={arguments.max_checks}")
        print(f"rate            {len(latencies) / elapsed:.1f} scrapes/s")
        print(f"latency median  {statistics.median(latencies) * 1000:.1f} ms")
        print(f"latency p99     {latencies[int(len(latencies) * 0.99) - 1] * 1000:.1f} ms")
        print(f"exporter peak RSS {peak_rss_kib(exporter.pid)} KiB")
    finally:
        processes.stop()
        subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
