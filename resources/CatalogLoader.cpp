// SPDX-License-Identifier: Apache-2.0
#include "resources/CatalogLoader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fs/file_object.h"
#include "platform/Process.h"
#include "resources/ProgramName.h"
#include "resources/ResourceStore.h"

namespace TextFormat {
namespace {

std::uint32_t little_endian(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A text ends inside the block in the form the program reads it: the plural
// rule as 8-bit text with a zero byte, every other slot as UTF-16 text that
// starts at an even offset and ends with a 16-bit zero.
bool terminated_inside(const std::byte* block, std::uint32_t size, std::uint32_t slot, std::uint32_t offset) {
  if (offset >= size) return false;
  if (slot == kPluralRuleSlot) return std::memchr(block + offset, 0, size - offset) != nullptr;
  if (offset % 2 != 0) return false;
  for (std::uint32_t at = offset; size - at >= 2; at += 2) {
    if (block[at] == std::byte{0} && block[at + 1] == std::byte{0}) return true;
  }
  return false;
}

}  // namespace

bool load_catalog(const char* resource_name, const void** slots, std::uint32_t count,
                  std::unique_ptr<std::byte[]>& holder) {
  std::unique_ptr<Fs::i_file> file(Resources::resource_opener(resource_name));
  if (!file) return false;
  unsigned char header[8];
  Fs::read_exact(*file, header, sizeof header);
  if (file->failed() || little_endian(header) != count) return false;
  const std::uint32_t text_size = little_endian(header + 4);
  // A text size beyond what the file holds would be found only after the
  // allocation it asks for.
  if (auto* sized = dynamic_cast<Fs::sized_file*>(file.get());
      sized && 8u + count * 4ull + text_size > sized->size()) {
    return false;
  }

  static_assert(sizeof(const void*) >= sizeof(std::uint32_t));
  auto offsets = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[count * 4u]);
  if (!offsets) return false;
  Fs::read_exact(*file, offsets.get(), count * 4u);
  if (file->failed()) return false;

  std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[text_size == 0 ? 1 : text_size]);
  if (!block) return false;
  Fs::read_exact(*file, block.get(), text_size);
  if (file->failed()) return false;

  for (std::uint32_t slot = 0; slot < count; ++slot) {
    std::uint32_t offset = little_endian(offsets.get() + slot * 4u);
    if (!terminated_inside(block.get(), text_size, slot, offset)) return false;
    slots[slot] = block.get() + offset;
  }
  holder = std::move(block);
  catalog_begin = holder.get();
  catalog_end = holder.get() + text_size;
  return true;
}

namespace {

std::unique_ptr<std::byte[]> catalog_block;

}  // namespace

void register_catalog() {
  if (catalog_begin) return;
  if (!load_catalog(kCatalogResourceName, catalog_slots, kCatalogSlotCount, catalog_block)) {
    // No message of the catalog can be read: the words are the program's own.
    std::string places = "the usual places";
    try {
      places = Resources::places_looked_in();
    } catch (const std::bad_alloc&) {
    }
    std::fprintf(stderr, "%s: the message catalog %s is missing or damaged (looked for in %s)\n",
                 Resources::program_name(), kCatalogResourceName, places.c_str());
    Platform::exit_silently(3);
  }
}

}  // namespace TextFormat
