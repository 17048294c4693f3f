// SPDX-License-Identifier: Apache-2.0
// Benchmark entry: loads the message catalog as the program does before
// main. The executable carries the resource archive as the program does, so
// it runs from any directory; a loose tarvix.msg in the start directory
// takes the archive's place as it would for the program.
#include <benchmark/benchmark.h>

#include "platform/UnicodeDataHook.h"
#include "resources/UnicodeData.h"
#include "resources/CatalogLoader.h"

int main(int argc, char** argv) {
  TextFormat::register_catalog();
  // As in the program: ICU's data comes from the resources on first use.
  Platform::set_unicode_data_loader([] { Resources::install_unicode_data(); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
