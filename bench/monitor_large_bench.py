#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Wall time and peak memory of tarvix-monitor on the largest answer the
service may send, 1000000 hosts, in each output format, with --timeout=10.

Shapes of the answer:
  names    host names that do not resolve ("h0000000-bench-host-name.invalid"):
           the run is the name look-ups, cut by the deadline;
  refused  "127.0.0.1" with a port nobody listens on: every host is tried and
           fails, so every host and address is in every report.

Usage (as root, or with net.ipv4.ip_unprivileged_port_start <= 443; inside
`unshare -n` with loopback up on a shared machine):
  python3 bench/monitor_large_bench.py --build-dir DIR [--runs N] [--shape SHAPE...] [EXECUTABLE]

The executable (default: DIR/monitor/tarvix-monitor) gets an appended archive
that trusts the local service (tests/support/quil_service.py on port 443 of
127.0.0.93) and is run --runs times per shape and format under GNU time; the
row gives the median wall time, the largest peak resident memory, the size
of the report and its first line (cut).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from large_answer_bench import write_body as write_named_body  # noqa: E402
from run_bench import LOGIN, PASSWORD, Processes, closed_port, start_service_answering, tool_for  # noqa: E402

ADDRESS = "127.0.0.93"
HOSTS = 1000000
FORMATS = ("nagios", "prometheus", "json")
RUN_TIMEOUT = 120


def write_body(path, shape):
    if shape == "names":
        write_named_body(path, "most-hosts")
        return
    port = closed_port()
    with open(path, "w") as body:
        body.write("[" + ",".join(f'{{"host":"127.0.0.1","name":"n{i}","port":{port}}}' for i in range(HOSTS)) + "]")


def measured_run(tool, work, form):
    """Seconds of the whole run, peak resident memory in KiB, bytes of the
    report and its first line."""
    password = os.path.join(work, "password")
    report = os.path.join(work, "report")
    timing = os.path.join(work, "timing")
    with open(report, "wb") as output:
        subprocess.run(["/usr/bin/time", "-o", timing, "-f", "%e %M", tool, "--url=https://" + ADDRESS, "-l", LOGIN,
                        "--password-file", password, "--timeout=10", "--format=" + form], cwd=work, stdout=output,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT,
                       env=dict(os.environ, TMPDIR=work, LANG="C"))
    with open(timing) as measured:
        seconds, peak = measured.read().split()[-2:]
    with open(report, "rb") as output:
        first_line = output.readline(200).decode("latin-1").rstrip("\n")
    return float(seconds), int(peak), os.path.getsize(report), first_line


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", required=True, help="the build whose resources the tool's archive takes")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--shape", choices=["names", "refused"], action="append")
    parser.add_argument("executable", nargs="?")
    arguments = parser.parse_args()
    executable = arguments.executable or os.path.join(arguments.build_dir, "monitor", "tarvix-monitor")
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="tarvix_monitor_large_") as work:
        try:
            with open(os.path.join(work, "password"), "w") as secret:
                secret.write(PASSWORD + "\n")
            os.chmod(os.path.join(work, "password"), 0o600)
            print("| answer | format | whole run (median) | peak RSS (largest) | report | first line |")
            print("|---|---|---|---|---|---|")
            for index, shape in enumerate(arguments.shape or ["names", "refused"]):
                body = os.path.join(work, f"hosts-{shape}.json")
                write_body(body, shape)
                cert_dir = os.path.join(work, f"service-{shape}")
                start_service_answering(processes, ADDRESS, cert_dir, ["--body-file", body])
                tool = tool_for(work, f"tool{index}", executable, arguments.build_dir, cert_dir)
                for form in FORMATS:
                    runs = [measured_run(tool, work, form) for _ in range(arguments.runs)]
                    whole = statistics.median(run[0] for run in runs)
                    peak = max(run[1] for run in runs)
                    print(f"| {shape} | {form} | {whole:.2f} s | {peak} KiB | {runs[-1][2]} B | `{runs[-1][3][:90]}` |",
                          flush=True)
                processes.stop()
        finally:
            processes.stop()


if __name__ == "__main__":
    main()
