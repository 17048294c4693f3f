#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Peak memory and time of a run whose answer is as large as the body bound
allows: with --shape empty-hosts (the default) 64 MiB of [{},{},...],
22369621 empty hosts; with --shape most-hosts the 1000000 hosts an answer may
list, each with a 33-byte name, in 65 MB. A most-hosts run is ended with
SIGTERM once its first host's line shows: every host has been read by then.

Usage (as root, or with net.ipv4.ip_unprivileged_port_start <= 443; inside
`unshare -n` with loopback up on a shared machine):
  python3 bench/large_answer_bench.py --build-dir DIR [--runs N] [--shape SHAPE] [EXECUTABLE...]

Each executable given (default: DIR/app/tarvix) gets a side archive that
trusts the local service (tests/support/quil_service.py on port 443 of
127.0.0.92) and is run --runs times under GNU time; the table row gives the median
time to its first line of output (the answer read: a report, or the first
host's line), the median time of the whole run (which goes on to check every
host when the answer is accepted), the largest peak resident memory of its
runs, and its first line.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import LOGIN, PASSWORD, Processes, fail, start_service_answering, tool_for  # noqa: E402

ADDRESS = "127.0.0.92"
BODY_BOUND = 64 << 20
RUN_TIMEOUT = 600


def write_body(path, shape):
    with open(path, "w") as body:
        if shape == "empty-hosts":
            body.write("[{}" + ",{}" * ((BODY_BOUND - 4) // 3) + "]")
        else:
            body.write("[" + ",".join(f'{{"host":"h{i:07d}-bench-host-name.invalid","name":"n","port":1}}'
                                      for i in range(1000000)) + "]")
    if os.path.getsize(path) > BODY_BOUND:
        fail("the body is larger than the bound")


def end_after_first_line(process):
    """SIGTERM to the tool, GNU time's only child."""
    with open(f"/proc/{process.pid}/task/{process.pid}/children") as children:
        for child in children.read().split():
            os.kill(int(child), signal.SIGTERM)


def measured_run(tool, work, shape):
    """Seconds to the first line of output (the answer read), seconds of the
    whole run, peak resident memory in KiB and the first line. GNU time
    starts the tool from a small process: a child's peak counts the memory
    of the process it was forked from."""
    # Standard error holds a line per host that cannot be resolved: a file,
    # so that the tool never waits for it to be read.
    errors_file = tempfile.TemporaryFile(dir=work)
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%e %M", tool, "-h=https://" + ADDRESS, "-u=" + LOGIN,
                                "-p=" + PASSWORD], cwd=work, stdout=subprocess.PIPE, stderr=errors_file,
                               stdin=subprocess.DEVNULL, env=dict(os.environ, TMPDIR=work, LANG="C"))
    try:
        first_line = process.stdout.readline().decode("latin-1").rstrip("\n")
        to_first_line = time.perf_counter() - start
        if shape == "most-hosts":
            end_after_first_line(process)
        while process.stdout.read(1 << 20):
            pass
        process.wait(RUN_TIMEOUT)
    except BaseException:
        process.kill()
        raise
    # GNU time's line comes last.
    with errors_file:
        errors_file.seek(max(0, errors_file.seek(0, os.SEEK_END) - 200))
        last_line = errors_file.read().decode("latin-1").strip().splitlines()[-1]
    seconds, peak = last_line.split()
    return to_first_line, float(seconds), int(peak), first_line


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", required=True, help="the build whose resources the side archives take")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--shape", choices=["empty-hosts", "most-hosts"], default="empty-hosts")
    parser.add_argument("executables", nargs="*")
    arguments = parser.parse_args()
    executables = arguments.executables or [os.path.join(arguments.build_dir, "app", "tarvix")]
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="tarvix_large_answer_") as work:
        try:
            body = os.path.join(work, "hosts.json")
            write_body(body, arguments.shape)
            cert_dir = os.path.join(work, "service")
            start_service_answering(processes, ADDRESS, cert_dir, ["--body-file", body])
            print("| executable | to the first line (median) | whole run (median) | peak RSS (largest) | first line |")
            print("|---|---|---|---|---|")
            for index, executable in enumerate(executables):
                tool = tool_for(work, f"tool{index}", executable, arguments.build_dir, cert_dir)
                runs = [measured_run(tool, work, arguments.shape) for _ in range(arguments.runs)]
                first = statistics.median(run[0] for run in runs)
                whole = statistics.median(run[1] for run in runs)
                peak = max(run[2] for run in runs)
                print(f"| {executable} | {first:.2f} s | {whole:.2f} s | {peak} KiB | {runs[-1][3]} |", flush=True)
        finally:
            processes.stop()


if __name__ == "__main__":
    main()
