// SPDX-License-Identifier: Apache-2.0
// Parsing the resource table as the build packs it, from memory.
#include <benchmark/benchmark.h>


#include "resources/ResourceStore.h"
#include "resources/XmlReader.h"
#include "tests/support/MemoryFile.h"

namespace {

// Copies resource.xml out of the archive once, then times parsing that copy, so archive access and
// inflating stay outside the loop. Every failure to load gives an empty string, which the
// benchmark reports as a skip.
std::string table_bytes() {
  std::unique_ptr<Fs::i_file> stream(Resources::open_archive_resource(u"resource.xml"));
  auto* sized = dynamic_cast<Fs::sized_file*>(stream.get());
  // The cast of a null stream is null as well, so this also covers an entry that did not open.
  if (!sized || stream->failed()) return {};
  std::string bytes(static_cast<std::size_t>(sized->size()), '\0');
  Fs::read_exact(*stream, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return stream->failed() ? std::string() : bytes;
}

void BM_ParseResourceTable(benchmark::State& state) {
  const std::string bytes = table_bytes();
  if (bytes.empty()) {
    state.SkipWithError("no resource.xml in the archive");
    return;
  }
  for (auto _ : state) {
    // Parsing consumes the file, so each iteration starts with a new one and an empty document.
    TestSupport::MemoryFile file(bytes);
    Resources::xml_document document;
    unsigned line = 0;
    unsigned column = 0;
    if (!Resources::parse(document, file, line, column)) {
      state.SkipWithError("resource.xml does not parse");
      return;
    }
    benchmark::DoNotOptimize(document.root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseResourceTable);

}  // namespace
