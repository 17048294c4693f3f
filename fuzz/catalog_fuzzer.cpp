// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the message catalog loader as the file tarvix.msg.
// A catalog either loads with every slot inside its text block and
// terminated there, or is refused; nothing is read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "resources/ResourceStore.h"
#include "tests/support/MemoryFile.h"
#include "resources/CatalogLoader.h"

namespace {

const std::string* input = nullptr;

Fs::i_file* open_input(const char*) { return new TestSupport::MemoryFile(*input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  input = &bytes;
  Resources::resource_opener = open_input;
  static const void* slots[TextFormat::kCatalogSlotCount];
  std::unique_ptr<std::byte[]> holder;
  if (TextFormat::load_catalog("tarvix.msg", slots, TextFormat::kCatalogSlotCount, holder)) {
    for (std::uint32_t index = 0; index < TextFormat::kCatalogSlotCount; ++index) {
      const void* slot = slots[index];
      if (!TextFormat::in_catalog(slot)) __builtin_trap();
      // Reading to the terminator, in the form the slot is read, stays
      // inside the block.
      const auto* text = static_cast<const std::byte*>(slot);
      const std::byte* last =
          index == TextFormat::kPluralRuleSlot
              ? text + std::strlen(static_cast<const char*>(slot))
              : text + 2 * std::char_traits<char16_t>::length(static_cast<const char16_t*>(slot)) + 1;
      if (!TextFormat::in_catalog(last)) __builtin_trap();
    }
  }
  return 0;
}
