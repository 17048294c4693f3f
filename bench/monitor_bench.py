#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Whole runs of tarvix-monitor against tarvix on 100 hosts: with 20 silent
addresses, where the monitor's parallel probes and bounded run pay off, and
with every address listening, where the monitor must cost no more.

Usage, as root, in a network namespace of its own (the script adds nftables
rules and refuses to run beside any interface other than loopback):
  unshare -n bash -c 'ip link set lo up && python3 bench/monitor_bench.py [--runs N] [--no-build] [--listening-only]'

It builds a Release tarvix and tarvix-monitor into build-bench (unless
--no-build), installs nftables when it is missing, and starts:
  - 100 listeners on port 7000 of 127.0.2.1 to 127.0.2.100;
  - an nftables rule that drops every SYN to 127.0.3.0/24, so a connect to
    those addresses is never answered and ends only by its time-out;
  - the local storage service (tests/support/quil_service.py) on port 443 of
    127.0.0.5, listing 80 listening hosts and 20 silent ones, and on 127.0.0.6,
    listing the 100 listening hosts.
Then it times whole runs, the contenders interleaved round by round:
  - silent: tarvix once (one 10 s time-out after another: about 200 s) and
    `tarvix-monitor --parallel=16 --connect-timeout=10` --runs times, capped at 5;
  - listening: both tools --runs times, medians.
Every run is bounded (RUN_TIMEOUT); nothing leaves the namespace's loopback.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import (LISTENERS, LOGIN, PASSWORD, SOURCE, Processes, build, fail,  # noqa: E402
                       measure_rounds, start_service_answering, tool_for)

PORT = 7000
LISTENING = [f"127.0.2.{n}" for n in range(1, 101)]
SILENT = [f"127.0.3.{n}" for n in range(1, 21)]
SILENT_NETWORK = "127.0.3.0/24"
SERVICES = {"silent": ("127.0.0.5", LISTENING[:80] + SILENT), "listening": ("127.0.0.6", LISTENING)}
MONITOR_OPTIONS = ["--parallel=16", "--connect-timeout=10", "--timeout=60"]
# tarvix's silent run takes 20 x 10 s; the monitor's ends by its --timeout.
RUN_TIMEOUT = 300
SILENT_MONITOR_RUNS = 5
NFT_TABLE = "tarvix_bench"


def require_private_namespace():
    # The namespace's own interfaces (/sys may still show the host's).
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        fail(f"run inside `unshare -n` (interfaces here: {', '.join(sorted(interfaces))})")
    if os.geteuid() != 0:
        fail("run as root: the services bind port 443 and the script adds nftables rules")


def ensure_nftables():
    if not shutil.which("nft"):
        subprocess.run(["apt-get", "install", "-y", "nftables"], check=True)


def drop_syns_to(network):
    rules = (f"table ip {NFT_TABLE} {{\n chain input {{\n  type filter hook input priority 0;\n"
             f"  ip daddr {network} tcp flags & (syn | ack) == syn drop\n }}\n}}\n")
    subprocess.run(["nft", "-f", "-"], input=rules, text=True, check=True)


def start_service(processes, address, cert_dir, hosts):
    listed = [{"host": host, "name": f"host-{index}", "port": PORT} for index, host in enumerate(hosts)]
    start_service_answering(processes, address, cert_dir, ["--hosts-json", json.dumps(listed)])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=15, help="runs of each contender on the listening hosts")
    parser.add_argument("--build-dir", default=os.path.join(SOURCE, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="measure what build-dir holds")
    parser.add_argument("--listening-only", action="store_true",
                        help="only the listening hosts (the silent runs take about 4 minutes)")
    arguments = parser.parse_args()
    if not 3 <= arguments.runs <= 50:
        fail("--runs is between 3 and 50")
    require_private_namespace()
    ensure_nftables()
    if not arguments.no_build:
        build(arguments.build_dir, ("tarvix", "tarvix-monitor"))
    executables = {"tarvix": os.path.join(arguments.build_dir, "app", "tarvix"),
                   "tarvix-monitor": os.path.join(arguments.build_dir, "monitor", "tarvix-monitor")}

    processes = Processes()
    work = tempfile.mkdtemp(prefix="tarvix-monitor-bench-")
    try:
        drop_syns_to(SILENT_NETWORK)
        listeners = processes.start([sys.executable, "-c", LISTENERS, str(PORT), *LISTENING],
                                    stdout=subprocess.PIPE, text=True)
        if len(listeners.stdout.readline().split()) != len(LISTENING):
            fail("the loopback listeners did not start")
        password_file = os.path.join(work, "password")
        with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as secret:
            secret.write(PASSWORD + "\n")

        contenders = {}
        for scenario, (address, hosts) in SERVICES.items():
            cert_dir = os.path.join(work, f"service-{scenario}")
            start_service(processes, address, cert_dir, hosts)
            tarvix = tool_for(work, f"tarvix-{scenario}", executables["tarvix"], arguments.build_dir, cert_dir)
            monitor = tool_for(work, f"monitor-{scenario}", executables["tarvix-monitor"], arguments.build_dir,
                               cert_dir)
            failed = 2 if scenario == "silent" else 0
            contenders[scenario] = {
                "tarvix": ([tarvix, f"-h=https://{address}", f"-u={LOGIN}", f"-p={PASSWORD}"], 0),
                "tarvix-monitor": ([monitor, f"--url=https://{address}", f"--login={LOGIN}",
                                    f"--password-file={password_file}", *MONITOR_OPTIONS], failed),
            }
        silent = contenders["silent"]
        if not arguments.listening_only:
            # No warm-up of the silent runs: each waits out its time-outs.
            monitor_silent = measure_rounds({"tarvix-monitor": silent["tarvix-monitor"]},
                                            min(arguments.runs, SILENT_MONITOR_RUNS), work, RUN_TIMEOUT,
                                            warm_up=False)
            tarvix_silent = measure_rounds({"tarvix": silent["tarvix"]}, 1, work, RUN_TIMEOUT, warm_up=False)
        listening = measure_rounds(contenders["listening"], arguments.runs, work, RUN_TIMEOUT)
    finally:
        processes.stop()
        subprocess.run(["nft", "delete", "table", "ip", NFT_TABLE], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)

    listening_ratio = listening["tarvix-monitor"] / listening["tarvix"]
    print("| Measure | tarvix-monitor | tarvix | ratio | target | |")
    print("|---|---|---|---|---|---|")
    if not arguments.listening_only:
        silent_ratio = monitor_silent["tarvix-monitor"] / tarvix_silent["tarvix"]
        print(f"| 100 hosts, 20 addresses dropping SYNs, `{' '.join(MONITOR_OPTIONS[:2])}` "
              f"| {monitor_silent['tarvix-monitor']:.2f} s | {tarvix_silent['tarvix']:.2f} s | {silent_ratio:.3f} "
              f"| about 20 s | {'met' if monitor_silent['tarvix-monitor'] < 25 else 'NOT met'} |")
    print(f"| 100 listening hosts | {listening['tarvix-monitor'] * 1000:.3f} ms | {listening['tarvix'] * 1000:.3f} ms "
          f"| {listening_ratio:.2f} | <= 1.1 | {'met' if listening_ratio <= 1.1 else 'NOT met'} |")


if __name__ == "__main__":
    main()
