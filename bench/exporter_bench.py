#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Scrapes per second and scrape latency of tarvix-monitor --serve for 100
accounts of 10 hosts each, and the exporter's peak memory.

Usage, as root, in a network namespace of its own (the service binds port
443 of 127.0.0.7):
  unshare -n bash -c 'ip link set lo up && python3 bench/exporter_bench.py [--rounds N] [--clients N] [--no-build] [--compare-blackbox]'

It builds a Release tarvix-monitor into build-bench (unless --no-build),
starts 10 listeners on 127.0.0.1, the local storage service
(tests/support/quil_service.py) on 127.0.0.7 listing those 10 hosts, and the
exporter on 127.0.0.7:9934 over 100 accounts that all sign in to it. Then
--clients threads scrape /probe?account=NAME for every account, --rounds
times in all, with the scrape time-out header Prometheus sends (10 s), and
it prints the rate, the median and 99th-percentile latency and the
exporter's peak RSS (VmHWM). Every request is bounded; nothing leaves the
namespace's loopback.

With --compare-blackbox it then puts Debian's prometheus-blackbox-exporter
on 127.0.0.7:9115 under the same load, a new exporter process for each of
three kinds of scrape: its http probe of the same service (a POST of the
hosts path with the account's Basic credentials, the stand-in's CA, status
200 and a body that lists hosts; one module per account), its tcp probe of
one listener (10 scrapes an account a round), and both together, an
account's http probe and its 10 tcp probes at once, counted as one scrape
that lasts until the last of them answers. It prints the figures of both
exporters side by side, with the CPU time of the exporter, of the
service and of the clients during each run.
"""
import argparse
import concurrent.futures
import http.client
import json
import os
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import (HOSTS_PATH, LISTENERS, LOGIN, PASSWORD, Processes, build, fail,  # noqa: E402
                       start_service_answering, tool_for)

ADDRESS = "127.0.0.7"
PORT = 9934
BLACKBOX = "prometheus-blackbox-exporter"
BLACKBOX_PORT = 9115
ACCOUNTS = [f"account{n:03}" for n in range(100)]
REQUEST_TIMEOUT = 30
# Every series carries the account's login and service labels.
UP = re.compile(rb"(?m)^tarvix_up\{[^}]*\} 1$")
NONE_FAILED = re.compile(rb"(?m)^tarvix_hosts_failed\{[^}]*\} 0$")
PROBE_SUCCESS = re.compile(rb"(?m)^probe_success 1$")
SCRAPE_TIMEOUT = {"X-Prometheus-Scrape-Timeout-Seconds": "10"}


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        # utime and stime follow the parenthesised command name.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def own_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def service_pid(cert_dir):
    with open(os.path.join(cert_dir, "pid")) as pid:
        return int(pid.read())


def write_accounts(directory):
    os.makedirs(directory)
    for account in ACCOUNTS:
        with open(os.path.join(directory, account + ".conf"), "w") as conf:
            conf.write(f"LOGIN={LOGIN}\nURL=https://{ADDRESS}\nOPTIONS=--timeout=20 --connect-timeout=5\n")
        secret = os.path.join(directory, account + ".password")
        with open(secret, "w") as file:
            file.write(PASSWORD + "\n")
        os.chmod(secret, 0o600)


def get(port, path):
    """The status and body of one scrape on a new connection, and its time."""
    connection = http.client.HTTPConnection(ADDRESS, port, timeout=REQUEST_TIMEOUT)
    began = time.perf_counter()
    try:
        connection.request("GET", path, headers=SCRAPE_TIMEOUT)
        response = connection.getresponse()
        body = response.read()
    finally:
        connection.close()
    return response.status, body, time.perf_counter() - began


def scrape(account):
    status, body, elapsed = get(PORT, "/probe?account=" + account)
    if status != 200 or not UP.search(body) or not NONE_FAILED.search(body):
        error = [line for line in body.decode(errors="replace").splitlines() if line.startswith("tarvix_error_info")]
        fail(f"the scrape of {account} did not succeed: {status} {error}")
    return elapsed


def wait_for_port(port, process):
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection((ADDRESS, port), timeout=1).close()
            return
        except OSError:
            if time.monotonic() > deadline or process.poll() is not None:
                fail(f"the exporter on port {port} did not start")
            time.sleep(0.05)


class Load:
    """Scrapes of every item by a number of clients at once, with the CPU
    time the exporter, the service and the clients (this process) spent on
    them."""

    def __init__(self, scrape_one, items, clients, exporter, service):
        scrape_one(items[0])  # warm-up
        cpu_before = cpu_seconds(exporter.pid), cpu_seconds(service), own_cpu_seconds()
        began = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(clients) as pool:
            self.latencies = sorted(pool.map(scrape_one, items))
        self.elapsed = time.perf_counter() - began
        self.exporter_cpu = cpu_seconds(exporter.pid) - cpu_before[0]
        self.service_cpu = cpu_seconds(service) - cpu_before[1]
        self.client_cpu = own_cpu_seconds() - cpu_before[2]
        self.peak_rss_kib = peak_rss_kib(exporter.pid)

    def rate(self):
        return len(self.latencies) / self.elapsed

    def median_ms(self):
        return statistics.median(self.latencies) * 1000

    def p99_ms(self):
        return self.latencies[int(len(self.latencies) * 0.99) - 1] * 1000


def ensure_blackbox():
    if shutil.which(BLACKBOX):
        return
    how = f"apt-get install -y --no-install-recommends {BLACKBOX}"
    if os.geteuid() != 0:
        fail(f"--compare-blackbox needs {BLACKBOX}: {how}")
    subprocess.run(how.split(), check=True)


def write_blackbox_config(path, cert_dir, accounts):
    """One http module per account, each with the account's own password
    file, and the tcp module, bounded as the accounts' checks are."""
    def http_module(account):
        return {"prober": "http", "timeout": "20s", "http": {
            "method": "POST",
            "preferred_ip_protocol": "ip4",
            "basic_auth": {"username": LOGIN, "password_file": os.path.join(accounts, account + ".password")},
            "tls_config": {"ca_file": os.path.join(cert_dir, "ca.pem")},
            "valid_status_codes": [200],
            "fail_if_body_not_matches_regexp": ['"host"'],
        }}
    modules = {account: http_module(account) for account in ACCOUNTS}
    modules["tcp"] = {"prober": "tcp", "timeout": "5s", "tcp": {"preferred_ip_protocol": "ip4"}}
    # JSON is YAML: no YAML writer needed.
    with open(path, "w") as config:
        json.dump({"modules": modules}, config, indent=1)


def blackbox_probe(module, target):
    status, body, elapsed = get(BLACKBOX_PORT, f"/probe?module={module}&target={urllib.parse.quote(target)}")
    if status != 200 or not PROBE_SUCCESS.search(body):
        fail(f"the blackbox probe {module} of {target} did not succeed: {status}")
    return elapsed


def compare_blackbox(processes, work, cert_dir, accounts, ports, arguments, ours):
    ensure_blackbox()
    answer = subprocess.run([BLACKBOX, "--version"], capture_output=True, text=True, timeout=10)
    version = (answer.stdout + answer.stderr).splitlines()[0]
    config = os.path.join(work, "blackbox.yml")
    write_blackbox_config(config, cert_dir, accounts)
    url = f"https://{ADDRESS}{HOSTS_PATH}"
    addresses = [f"127.0.0.1:{port}" for port in ports]
    inner = concurrent.futures.ThreadPoolExecutor(arguments.clients * (1 + len(addresses)))

    def http_only(account):
        return blackbox_probe(account, url)

    def tcp_only(address):
        return blackbox_probe("tcp", address)

    def whole_account(account):
        began = time.perf_counter()
        probes = [inner.submit(http_only, account)] + [inner.submit(tcp_only, a) for a in addresses]
        for probe in probes:
            probe.result()
        return time.perf_counter() - began

    kinds = [("http probe of the service (sign-in half)", http_only, ACCOUNTS),
             ("tcp probe of one host (probe half)", tcp_only, addresses * len(ACCOUNTS)),
             ("http + 10 tcp probes of an account at once", whole_account, ACCOUNTS)]
    rows = [("tarvix-monitor", f"sign-in + 10 hosts, --max-checks={arguments.max_checks}", ours)]
    try:
        for kind, scrape_one, items in kinds:
            exporter = processes.start([BLACKBOX, "--config.file=" + config,
                                        f"--web.listen-address={ADDRESS}:{BLACKBOX_PORT}", "--log.level=error"],
                                       stderr=subprocess.DEVNULL, cwd=work)
            wait_for_port(BLACKBOX_PORT, exporter)
            rows.append(("blackbox", kind, Load(scrape_one, items * arguments.rounds, arguments.clients,
                                                exporter, service_pid(cert_dir))))
            exporter.terminate()
            exporter.wait(timeout=10)
    finally:
        inner.shutdown(cancel_futures=True)
    print(f"\n{version}; {arguments.clients} clients at once, {arguments.rounds} rounds of every item")
    print("| exporter | one scrape | scrapes | scrapes/s | median | p99 | peak RSS | CPU: exporter | service | clients |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, kind, load in rows:
        print(f"| {name} | {kind} | {len(load.latencies)} | {load.rate():.1f} | {load.median_ms():.1f} ms | "
              f"{load.p99_ms():.1f} ms | {load.peak_rss_kib / 1024:.1f} MiB | {load.exporter_cpu:.2f} s | "
              f"{load.service_cpu:.2f} s | {load.client_cpu:.2f} s |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5, help="scrapes of every account (default 5)")
    parser.add_argument("--clients", type=int, default=16, help="scrapes under way at once (default 16)")
    parser.add_argument("--max-checks", type=int, default=8, help="the exporter's --max-checks (default 8)")
    parser.add_argument("--no-build", action="store_true", help="use build-bench as it is")
    parser.add_argument("--compare-blackbox", action="store_true",
                        help=f"then the same load on {BLACKBOX}'s http and tcp probes")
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
        wait_for_port(PORT, exporter)
        ours = Load(scrape, ACCOUNTS * arguments.rounds, arguments.clients, exporter, service_pid(cert_dir))
        print(f"{len(ours.latencies)} scrapes of {len(ACCOUNTS)} accounts x 10 hosts, {arguments.clients} at once, "
              f"--max-checks={arguments.max_checks}")
        print(f"rate            {ours.rate():.1f} scrapes/s")
        print(f"latency median  {ours.median_ms():.1f} ms")
        print(f"latency p99     {ours.p99_ms():.1f} ms")
        print(f"exporter peak RSS {ours.peak_rss_kib} KiB")
        if arguments.compare_blackbox:
            exporter.terminate()
            exporter.wait(timeout=10)
            compare_blackbox(processes, work, cert_dir, accounts, ports, arguments, ours)
    finally:
        processes.stop()
        subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
