// SPDX-License-Identifier: Apache-2.0
// The first ICU call of a process, which maps the Unicode data from the
// resource archive, checks its shape and hands it to ICU. It can happen only
// once per process, so this benchmark runs a single iteration; run it alone,
// once per process (bench/run_bench.py does).
#include <benchmark/benchmark.h>

#include "platform/RegionalSettings.h"

namespace {

void BM_FirstIcuCall(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Platform::locale_info("en_US", Platform::LocaleItem::kDecimalSeparator));
  }
}
BENCHMARK(BM_FirstIcuCall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
