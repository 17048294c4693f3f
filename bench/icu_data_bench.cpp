// SPDX-License-Identifier: Apache-2.0
// The first ICU call of a process, which maps the Unicode data from the
// resource archive, checks its CRC-32 and shape and hands it to ICU. It can
// happen only once per process, so this benchmark runs a single iteration;
// run it alone, once per process (bench/run_bench.py does). The CRC-32 check
// alone, which any number of iterations can repeat, is measured apart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "fs/file_object.h"
#include "platform/RegionalSettings.h"
#include "resources/ResourceStore.h"
#include "resources/UnicodeData.h"

namespace {

// What the first ICU call does before it maps the entry: the entry read to
// its end in blocks, so that its CRC-32 is compared.
void BM_UnicodeDataCheck(benchmark::State& state) {
  const std::string name = Resources::unicode_data_name();
  const std::u16string wide(name.begin(), name.end());
  for (auto _ : state) {
    std::unique_ptr<Fs::i_file> entry(Resources::open_archive_resource(wide.c_str()));
    auto* sized = dynamic_cast<Fs::sized_file*>(entry.get());
    if (!sized || entry->failed() || Fs::read_to_end(*entry) != static_cast<std::int64_t>(sized->size())) {
      state.SkipWithError("the entry does not read back with its CRC-32");
      return;
    }
  }
}
BENCHMARK(BM_UnicodeDataCheck)->Unit(benchmark::kMillisecond);

void BM_FirstIcuCall(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Platform::locale_info("en_US", Platform::LocaleItem::kDecimalSeparator));
  }
}
BENCHMARK(BM_FirstIcuCall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
