// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary bytes as a ZIP archive: every entry is found by its name,
// opened and read to its end in pieces of varying size, once more after a
// rewind, and through a second directory object made as ".". Traps when an
// entry that reports no error delivered other than its stated size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/ZipFile.h"
#include "tests/support/MemoryFile.h"

namespace {

// A deflated entry may expand a thousandfold; reading stops here.
constexpr std::uint64_t kReadLimit = 8u << 20;

void read_to_end(Fs::si_file& entry, std::uint32_t piece) {
  std::vector<unsigned char> buffer(piece);
  std::uint64_t total = 0;
  std::uint32_t done = 0;
  do {
    entry.read(buffer.data(), piece, done);
    total += done;
    if (total > kReadLimit) return;
  } while (done > 0);
  if (!entry.failed() && total != entry.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TestSupport::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  Resources::zip_file archive(file);
  std::unique_ptr<Fs::i_dir> copy(archive.open_dir(u"."));

  std::unique_ptr<Fs::i_dir::iterator> position(archive.iterate());
  for (std::uint32_t index = 0; position && !position->failed(); position->next(), ++index) {
    const std::u16string name = position->name();
    std::unique_ptr<Fs::si_file> entry(archive.open_file(name.c_str(), false));
    if (entry) {
      read_to_end(*entry, 1 + (index * 7919u) % 40000u);
      entry->rewind();
      read_to_end(*entry, 32768);
    }
    std::unique_ptr<Fs::file_identifier> identifier(position->identifier());
    if (identifier && copy) {
      std::unique_ptr<Fs::i_file> again(copy->open_file(*identifier));
      if (auto* sized = dynamic_cast<Fs::si_file*>(again.get())) read_to_end(*sized, 4096);
    }
  }
  return 0;
}
