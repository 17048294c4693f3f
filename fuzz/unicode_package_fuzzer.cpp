// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the shape check of ICU data packages. A package
// it accepts is then read as ICU reads it before it opens an item: the
// table of contents, every name and every item's fixed data header, so
// AddressSanitizer sees any read past the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "resources/UnicodePackage.h"

namespace {

std::uint32_t native32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

std::uint16_t native16(const std::uint8_t* p) {
  std::uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!Resources::is_sound_unicode_package(std::span(reinterpret_cast<const std::byte*>(data), size))) return 0;
  const std::uint8_t* toc = data + native16(data);
  const std::uint32_t count = native32(toc);
  std::size_t touched = 0;
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    const std::uint8_t* record = toc + 4 + entry * 8;
    touched += std::strlen(reinterpret_cast<const char*>(toc + native32(record)));
    const std::uint8_t* item = toc + native32(record + 4);
    // The last byte of the item's fixed data header.
    touched += item[23];
  }
  return touched == static_cast<std::size_t>(-1);
}
