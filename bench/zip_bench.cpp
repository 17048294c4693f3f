// SPDX-License-Identifier: Apache-2.0
// Reading a ZIP entry to its end through the archive reader (local header
// check, 32 KiB input reads, inflate, CRC-32) against a plain zlib inflate of
// the same compressed bytes, both from memory. The ICU data entry is stored,
// so its read is a copy and a CRC-32, with no inflate to compare it with.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ArchiveBytes.h"
#include "resources/ZipFile.h"
#include "tests/support/MemoryFile.h"

namespace {

void BM_ZipEntryRead(benchmark::State& state, const std::string& name) {
  TestSupport::MemoryFile file(Bench::archive_bytes());
  Resources::zip_file archive(file);
  const std::u16string wide(name.begin(), name.end());
  const Bench::RawEntry raw = Bench::raw_entry(name);
  std::vector<unsigned char> out(raw.uncompressed_size);
  for (auto _ : state) {
    std::unique_ptr<Fs::si_file> entry(archive.open_file(wide.c_str(), false));
    if (!entry || entry->failed()) {
      state.SkipWithError("the entry cannot be opened");
      return;
    }
    Fs::read_exact(*entry, out.data(), raw.uncompressed_size);
    // One more read reaches the end, where the CRC is compared.
    std::uint32_t done = 0;
    entry->read(out.data(), 1, done);
    if (entry->failed()) {
      state.SkipWithError("the entry did not read back");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * raw.uncompressed_size);
}
BENCHMARK_CAPTURE(BM_ZipEntryRead, icu_data, std::string("icudt72l.dat"));
BENCHMARK_CAPTURE(BM_ZipEntryRead, catalog, std::string("tarvix.msg"));

void BM_PlainInflate(benchmark::State& state, const std::string& name) {
  const Bench::RawEntry raw = Bench::raw_entry(name);
  if (raw.method != 8) {
    state.SkipWithError("the entry is not deflated");
    return;
  }
  std::vector<unsigned char> out(raw.uncompressed_size);
  for (auto _ : state) {
    if (!Bench::plain_inflate(raw.compressed, out.data(), raw.uncompressed_size)) {
      state.SkipWithError("the entry does not inflate");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * raw.uncompressed_size);
}
BENCHMARK_CAPTURE(BM_PlainInflate, catalog, std::string("tarvix.msg"));

}  // namespace
