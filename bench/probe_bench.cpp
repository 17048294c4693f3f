// SPDX-License-Identifier: Apache-2.0
// The probe of one address that refuses the connection: a loopback port on
// which nothing listens. The port comes from TARVIX_BENCH_CLOSED_PORT
// (bench/run_bench.py finds one), so this file needs no sockets of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/Probe.h"

namespace {

void BM_ProbeRefusedLoopback(benchmark::State& state) {
  const char* port_text = std::getenv("TARVIX_BENCH_CLOSED_PORT");
  if (!port_text) {
    state.SkipWithError("set TARVIX_BENCH_CLOSED_PORT to a closed port of 127.0.0.1");
    return;
  }
  const int port = std::atoi(port_text);
  for (auto _ : state) {
    AddressResults results;
    if (ProbeHost("127.0.0.1", port, 10000, results) != kProbeUnreachable) {
      state.SkipWithError("the port accepted a connection");
      return;
    }
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_ProbeRefusedLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
