// Benchmark entry: loads the message catalog as the program does before
// main. Run from the directory that holds tarvix.msg (build/resources).
#include <benchmark/benchmark.h>

#include "textformat/Catalog.h"

int main(int argc, char** argv) {
  TextFormat::register_catalog();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
