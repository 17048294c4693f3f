// SPDX-License-Identifier: Apache-2.0
// Loading the message catalog as the program does before main: through the
// resource store, from the archive entry (or a loose file when one decides).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

#include "resources/CatalogLoader.h"

namespace {

void BM_LoadCatalog(benchmark::State& state) {
  const void* slots[TextFormat::kCatalogSlotCount] = {};
  for (auto _ : state) {
    std::unique_ptr<std::byte[]> holder;
    if (!TextFormat::load_catalog(TextFormat::kCatalogResourceName, slots, TextFormat::kCatalogSlotCount,
                                  holder)) {
      state.SkipWithError("the catalog does not load");
      return;
    }
    benchmark::DoNotOptimize(holder.get());
  }
}
BENCHMARK(BM_LoadCatalog);

}  // namespace
