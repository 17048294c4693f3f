#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The whole run of tarvix against the tools an operator would use instead,
in one table of medians and ratios, peers measured in the same rounds.

Usage (as root, or with net.ipv4.ip_unprivileged_port_start <= 443):
  python3 bench/run_bench.py [--runs N] [--build-dir DIR] [--no-build]
  python3 bench/run_bench.py --startup-against OTHER_TARVIX [--runs N] [...]

The second form measures only the start-up of build-dir's tarvix against
another build of it, interleaved run by run (the cost of a change of
compiler or linker flags; at most 5 % more is the target), and needs no
root and no service.

It builds a Release tarvix and tarvix_bench into build-bench (unless
--no-build), installs curl, netcat-openbsd and GNU time when they are
missing, starts 100 listening ports on 127.0.0.1 and two copies of the local
storage service (tests/support/quil_service.py) on port 443 of 127.0.0.3
(10 hosts) and 127.0.0.4 (100 hosts), and then measures, round by round so
that a slower moment of the machine hits every contender alike:
  - start-up: tarvix printing its usage text, against curl --version;
  - a full check run with 10 and with 100 hosts, against one curl POST of the
    same request (same Basic auth, --capath verification) and against a
    shell loop of that curl call plus one nc -z -w 10 per address;
  - peak resident memory (GNU time) of a full run and of the curl call;
  - a run ending in the 404 report (its status formatted through ICU)
    against one ending in the 401 report (a plain catalog text), time and
    peak memory, with services on 127.0.0.90 and 127.0.0.91, and the memory
    of each at exit split into anonymous and file-backed pages (a preloaded
    probe, bench/memory_at_exit.c);
  - the size of the executable with its archive;
  - the micro-benchmarks of tarvix_bench, the refused loopback probe and the
    CRC-32 check of the mapped Unicode data among them, and the first ICU
    call once per process.
Each tool copy carries the archive that trusts its service appended, as
an installed tool does, and is dropped from the page cache once written, so
its pages enter the cache as the tool reads them.
Everything listens on loopback only; every loop is bounded by --runs.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVICE = os.path.join(SOURCE, "tests", "support", "quil_service.py")
MAKE_ARCHIVE = os.path.join(SOURCE, "tools", "make_archive.py")
ADDRESSES = {10: "127.0.0.3", 100: "127.0.0.4"}
# Services that refuse the request: 401 ends in a plain catalog text, 404 in
# a message that formats the status as a number (the first ICU use).
STATUS_ADDRESSES = {401: "127.0.0.90", 404: "127.0.0.91"}
LOGIN = "bench"
PASSWORD = "bench-password"
HOSTS_PATH = "/api/1/users/self/hosts"
PEER_PACKAGES = {"curl": "curl", "nc": "netcat-openbsd", "/usr/bin/time": "time"}
# A full run of either tool ends within this; a hung run ends the benchmark.
RUN_TIMEOUT = 60

# Arguments: the port (0: a port of its own for each listener), then the
# addresses; prints the listeners' ports once they listen.
LISTENERS = r"""
import selectors, socket, sys
selector = selectors.DefaultSelector()
ports = []
for address in sys.argv[2:]:
    server = socket.socket()
    server.bind((address, int(sys.argv[1])))
    server.listen(512)
    server.setblocking(False)
    selector.register(server, selectors.EVENT_READ)
    ports.append(server.getsockname()[1])
print(" ".join(map(str, ports)), flush=True)
while True:
    for key, _ in selector.select():
        try:
            connection, _ = key.fileobj.accept()
            connection.close()
        except BlockingIOError:
            pass
"""


def fail(text):
    sys.exit(f"run_bench.py: {text}")


def ensure_peers():
    missing = [package for tool, package in PEER_PACKAGES.items() if not shutil.which(tool)]
    if not missing:
        return
    if os.geteuid() != 0:
        fail("install " + " ".join(missing))
    subprocess.run(["apt-get", "install", "-y", *missing], check=True)


def build(build_dir, targets=("tarvix", "tarvix_bench", "tarvix_memory_at_exit")):
    subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                   stdout=subprocess.DEVNULL)
    # A few jobs: the machine is shared with other builds.
    subprocess.run(["cmake", "--build", build_dir, "-j", str(min(os.cpu_count() or 2, 6)), "--target", *targets],
                   check=True, stdout=subprocess.DEVNULL)


def closed_port():
    # Bound, never listened on, then closed: nothing accepts on it.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Processes:
    """Background processes of the benchmark, stopped on every way out."""

    def __init__(self):
        self.running = []

    def start(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.running.append(process)
        return process

    def stop(self):
        for process in self.running:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in self.running:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def start_service(processes, address, cert_dir, ports, status=200):
    hosts = [{"host": "127.0.0.1", "name": f"listener-{i}", "port": port} for i, port in enumerate(ports)]
    start_service_answering(processes, address, cert_dir, ["--hosts-json", json.dumps(hosts), "--status", str(status)])


def start_service_answering(processes, address, cert_dir, answer):
    """The service on address, signing in the benchmark's login, with the
    answer's options."""
    processes.start([sys.executable, SERVICE, "--address", address, "--cert-dir", cert_dir, "--login", LOGIN,
                     "--password", PASSWORD, *answer])
    wait_until_ready(address, cert_dir)


def wait_until_ready(address, cert_dir):
    ready = os.path.join(cert_dir, "ready")
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        if time.monotonic() > deadline:
            fail(f"the service on {address} did not start")
        time.sleep(0.05)
    with open(ready) as f:
        state = f.read()
    if not state.startswith("ready"):
        fail(f"the service on {address} could not start: {state.strip()}")


def capath_of(cert_dir):
    # Only the CA under its hashed name, as the tool's own directory holds.
    directory = cert_dir + "-capath"
    os.makedirs(directory, exist_ok=True)
    for name in os.listdir(cert_dir):
        if name.endswith(".0"):
            shutil.copy(os.path.join(cert_dir, name), directory)
    return directory


def evict_from_page_cache(path):
    """Pages just written stay cached in the large folios of the write, and a
    read fault maps such a folio whole. Dropping them lets the tool's own
    reads fill the cache, as they do for a tool installed earlier."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(descriptor)


def tool_for(work, name, executable, build_dir, cert_dir):
    """A copy of the tool with an archive appended that trusts the service's
    CA. Appended, not beside it: only the running executable's own archive is
    read in place, as in an installed tool; a side archive's Unicode data is
    copied into memory."""
    tool_dir = os.path.join(work, name)
    os.makedirs(tool_dir)
    tool = os.path.join(tool_dir, os.path.basename(executable))
    shutil.copy(executable, tool)
    ca = os.path.join(cert_dir, "ca.pem")
    resources = [os.path.join(build_dir, "resources", "tarvix.msg")]
    resources += [os.path.join(build_dir, "archive", entry) for entry in os.listdir(os.path.join(build_dir, "archive"))
                  if entry.startswith("icudt") and entry.endswith(".dat")]
    archive = tool + ".zip"
    subprocess.run([sys.executable, MAKE_ARCHIVE, archive, *resources, "--certificate", ca,
                    "--certificate", ca, "--certificate", ca], check=True)
    subprocess.run([sys.executable, MAKE_ARCHIVE, "--append", archive, tool], check=True)
    os.remove(archive)
    evict_from_page_cache(tool)
    return tool


def timed(command, cwd, timeout=RUN_TIMEOUT):
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=timeout)
    elapsed = time.perf_counter() - start
    return elapsed, result.returncode


def peak_memory_kib(command, cwd):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, timeout=RUN_TIMEOUT)
    return int(result.stderr.strip().splitlines()[-1])


def memory_at_exit_kib(command, cwd, probe):
    """(anonymous, file-backed) resident KiB of one run as it exits."""
    with tempfile.NamedTemporaryFile("r", suffix=".memory") as report:
        environment = dict(os.environ, LD_PRELOAD=probe, TARVIX_MEMORY_REPORT=report.name)
        subprocess.run(command, cwd=cwd, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=RUN_TIMEOUT)
        anonymous, file_backed = (int(value) for value in report.read().split())
    return anonymous, file_backed


def measure_rounds(contenders, runs, cwd, timeout=RUN_TIMEOUT, warm_up=True):
    """Median seconds of each contender; one run of each per round."""
    times = {name: [] for name in contenders}
    for name, (command, expected) in contenders.items() if warm_up else ():
        _, status = timed(command, cwd, timeout)
        if status != expected:
            fail(f"{name} ended with {status}, not {expected}: {' '.join(command)}")
    for _ in range(runs):
        for name, (command, expected) in contenders.items():
            elapsed, status = timed(command, cwd, timeout)
            if status != expected:
                fail(f"{name} ended with {status}, not {expected}: {' '.join(command)}")
            times[name].append(elapsed)
    return {name: statistics.median(values) for name, values in times.items()}


def micro_benchmarks(bench, runs, port, cwd):
    environment = dict(os.environ, TARVIX_BENCH_CLOSED_PORT=str(port))
    result = subprocess.run([bench, "--benchmark_filter=-BM_FirstIcuCall", "--benchmark_format=json",
                             f"--benchmark_repetitions={runs}", "--benchmark_min_time=0.05",
                             "--benchmark_report_aggregates_only=true"],
                            cwd=cwd, env=environment, check=True, capture_output=True, text=True,
                            timeout=600)
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            if entry.get("error_occurred"):
                fail(f"{entry['run_name']}: {entry.get('error_message')}")
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
            medians[entry["run_name"]] = entry["real_time"] * scale
    first_calls = []
    for _ in range(runs):
        one = subprocess.run([bench, "--benchmark_filter=BM_FirstIcuCall", "--benchmark_format=json"],
                             cwd=cwd, check=True, capture_output=True, text=True, timeout=RUN_TIMEOUT)
        entry = json.loads(one.stdout)["benchmarks"][0]
        first_calls.append(entry["real_time"] * 1e-3)
    medians["BM_FirstIcuCall"] = statistics.median(first_calls)
    return medians


def row(measure, ours, peer, unit, target, at_most=True):
    ratio = ours / peer if peer else None
    if target is None:
        verdict = ""
    elif at_most:
        verdict = "met" if ratio <= target else "NOT met"
    else:
        verdict = "met" if ratio >= target else "NOT met"
    bound = "" if target is None else ("<= " if at_most else ">= ") + f"{target:g}"
    peer_text = "" if peer is None else f"{peer:.3f} {unit}" if unit == "ms" else f"{peer:g} {unit}"
    ours_text = f"{ours:.3f} {unit}" if unit == "ms" else f"{ours:g} {unit}"
    ratio_text = "" if ratio is None else f"{ratio:.2f}"
    return f"| {measure} | {ours_text} | {peer_text} | {ratio_text} | {bound} | {verdict} |"


def startup_against(executable, other, runs):
    """The start-up row of the table, with another build of the tool as the peer."""
    work = tempfile.mkdtemp(prefix="tarvix-bench-")
    try:
        startup = measure_rounds({"tarvix": ([executable], 1), "other": ([other], 1)}, runs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return "\n".join(["| Measure | tarvix | peer | ratio | target | |", "|---|---|---|---|---|---|",
                      row(f"start-up to usage text vs `{other}`", startup["tarvix"] * 1000.0,
                          startup["other"] * 1000.0, "ms", 1.05)])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=15, help="runs of each contender (at least 10)")
    parser.add_argument("--build-dir", default=os.path.join(SOURCE, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="measure what build-dir holds")
    parser.add_argument("--startup-against", metavar="EXECUTABLE",
                        help="measure only the start-up, against another build of tarvix (a change of flags)")
    arguments = parser.parse_args()
    if arguments.runs < 10 or arguments.runs > 200:
        fail("--runs is between 10 and 200")
    if not arguments.no_build:
        build(arguments.build_dir)
    executable = os.path.join(arguments.build_dir, "app", "tarvix")
    if arguments.startup_against:
        print(startup_against(executable, os.path.abspath(arguments.startup_against), arguments.runs))
        return
    ensure_peers()
    bench = os.path.join(arguments.build_dir, "bench", "tarvix_bench")

    processes = Processes()
    work = tempfile.mkdtemp(prefix="tarvix-bench-")
    try:
        listener = processes.start([sys.executable, "-c", LISTENERS, "0", *["127.0.0.1"] * 100],
                                   stdout=subprocess.PIPE, text=True)
        ports = [int(port) for port in listener.stdout.readline().split()]
        if len(ports) != 100:
            fail("the loopback listeners did not start")
        closed = closed_port()

        tools = {}
        for count, address in ADDRESSES.items():
            cert_dir = os.path.join(work, f"service-{count}")
            start_service(processes, address, cert_dir, ports[:count])
            tool = tool_for(work, f"tool-{count}", executable, arguments.build_dir, cert_dir)
            url = f"https://{address}{HOSTS_PATH}"
            curl = ["curl", "-sS", "-o", "/dev/null", "-X", "POST", "-u", f"{LOGIN}:{PASSWORD}",
                    "--capath", capath_of(cert_dir), url]
            loop = " && ".join([" ".join(curl)] + [f"nc -z -w 10 127.0.0.1 {port}" for port in ports[:count]])
            tools[count] = {
                "tarvix": ([tool, f"-h=https://{address}", f"-u={LOGIN}", f"-p={PASSWORD}"], 0),
                "curl": (curl, 0),
                "loop": (["sh", "-c", loop], 0),
            }
        refusals = {}
        for status, address in STATUS_ADDRESSES.items():
            cert_dir = os.path.join(work, f"service-{status}")
            start_service(processes, address, cert_dir, [], status)
            tool = tool_for(work, f"tool-{status}", executable, arguments.build_dir, cert_dir)
            refusals[status] = ([tool, f"-h=https://{address}", f"-u={LOGIN}", f"-p={PASSWORD}"], 2)

        # Start-up from a directory without loose resources, so the tool
        # reads its catalog from the archive as it does when installed.
        startup = measure_rounds({"tarvix": ([executable], 1), "curl": (["curl", "--version"], 0)},
                                 arguments.runs, work)
        runs = {count: measure_rounds(contenders, arguments.runs, work) for count, contenders in tools.items()}
        memory = {name: statistics.median(peak_memory_kib(tools[10][name][0], work) for _ in range(arguments.runs))
                  for name in ("tarvix", "curl")}
        refused = measure_rounds(refusals, arguments.runs, work)
        refused_memory = {status: statistics.median(peak_memory_kib(refusals[status][0], work)
                                                    for _ in range(arguments.runs))
                          for status in refusals}
        probe = os.path.join(arguments.build_dir, "bench", "libtarvix_memory_at_exit.so")
        refused_split = {status: [statistics.median(values) for values in zip(
                             *(memory_at_exit_kib(refusals[status][0], work, probe) for _ in range(arguments.runs)))]
                         for status in refusals}
        micro = micro_benchmarks(bench, arguments.runs, closed, work)
        size = os.path.getsize(executable)
    finally:
        processes.stop()
        shutil.rmtree(work, ignore_errors=True)

    ms = 1000.0
    lines = [
        "| Measure | tarvix | peer | ratio | target | |",
        "|---|---|---|---|---|---|",
        row("start-up to usage text vs `curl --version`", startup["tarvix"] * ms, startup["curl"] * ms, "ms", 1.0),
    ]
    for count in ADDRESSES:
        lines.append(row(f"full run, {count} hosts vs one `curl` POST", runs[count]["tarvix"] * ms,
                         runs[count]["curl"] * ms, "ms", 1.2 if count == 10 else 2.0))
        lines.append(row(f"full run, {count} hosts vs `curl` + {count} x `nc -z`", runs[count]["tarvix"] * ms,
                         runs[count]["loop"] * ms, "ms", 0.5))
    lines.append(row("peak RSS of a full run (10 hosts) vs the `curl` call", memory["tarvix"], memory["curl"],
                     "KiB", 1.5))
    extra_ms = (refused[404] - refused[401]) * ms
    extra_kib = refused_memory[404] - refused_memory[401]
    lines.append(f"| run ending in the 404 report vs the 401 report, time | {refused[404] * ms:.3f} ms | "
                 f"{refused[401] * ms:.3f} ms | {extra_ms:+.3f} ms | < +3 ms | {'met' if extra_ms < 3 else 'NOT met'} |")
    lines.append(f"| run ending in the 404 report vs the 401 report, peak RSS | {refused_memory[404]:g} KiB | "
                 f"{refused_memory[401]:g} KiB | {extra_kib:+g} KiB | < +1024 KiB | "
                 f"{'met' if extra_kib < 1024 else 'NOT met'} |")
    for index, kind in enumerate(("anonymous (allocated by the run)", "file-backed (page cache mapped in)")):
        values = {status: refused_split[status][index] for status in refused_split}
        lines.append(f"| run ending in the 404 report vs the 401 report, {kind} memory at exit | {values[404]:g} KiB "
                     f"| {values[401]:g} KiB | {values[404] - values[401]:+g} KiB | | |")
    lines.append(f"| refused loopback address (one probe) | {micro['BM_ProbeRefusedLoopback'] * ms:.3f} ms | | | "
                 f"< 5 ms | {'met' if micro['BM_ProbeRefusedLoopback'] < 0.005 else 'NOT met'} |")
    lines.append(f"| executable with archive | {size / 1e6:.2f} MB | | | <= 6 MB | "
                 f"{'met' if size <= 6e6 else 'NOT met'} |")
    # Speed is the inverse of time: plain time / ours is our relative speed.
    ours = micro["BM_ZipEntryRead/catalog"]
    plain = micro["BM_PlainInflate/catalog"]
    lines.append(f"| ZIP entry read (catalog) vs plain zlib inflate, speed | {ours * ms:.3f} ms | "
                 f"{plain * ms:.3f} ms | {plain / ours:.2f} | >= 0.9 | {'met' if plain / ours >= 0.9 else 'NOT met'} |")
    lines.append(f"| ZIP entry read (icu_data, stored: copy and CRC-32) | {micro['BM_ZipEntryRead/icu_data'] * ms:.3f} ms "
                 "| | | | |")
    lines.append(f"| check of the Unicode data before it is mapped (CRC-32, entry read in 16 KiB blocks) | "
                 f"{micro['BM_UnicodeDataCheck'] * ms:.3f} ms | | | | |")
    lines.append(f"| first ICU call (Unicode data checked and mapped from the archive) | {micro['BM_FirstIcuCall'] * ms:.3f} ms "
                 "| | | | |")
    for name in ("BM_LoadCatalog", "BM_ParseResourceTable", "BM_FormatStatusMessage"):
        lines.append(f"| {name} | {micro[name] * 1e6:.2f} us | | | | |")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
