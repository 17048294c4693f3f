// SPDX-License-Identifier: Apache-2.0
#include "resources/UnicodePackage.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Resources {

namespace {

// The data header every ICU data item starts with: header size (16 bits),
// magic 0xda 0x27, then the info block: its size (16 bits), a reserved word,
// byte order, charset family, size of a UChar, a reserved byte, the data
// format (4 bytes), format version (4) and data version (4).
constexpr std::size_t kHeaderFixedSize = 24;
constexpr std::size_t kInfoSizeAt = 4;
constexpr std::size_t kByteOrderAt = 8;
constexpr std::size_t kCharsetAt = 9;
constexpr std::size_t kFormatAt = 12;
constexpr std::size_t kFormatVersionAt = 16;
constexpr std::size_t kInfoFixedSize = kHeaderFixedSize - kInfoSizeAt;
constexpr unsigned char kCommonDataFormat[] = {'C', 'm', 'n', 'D'};
constexpr std::uint8_t kAsciiFamily = 0;
constexpr std::uint8_t kNativeByteOrder = std::endian::native == std::endian::big ? 1 : 0;
constexpr std::size_t kTocEntrySize = 8;

std::uint32_t native16(const unsigned char* p) {
  std::uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

std::uint32_t native32(const unsigned char* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The size of the data header at p (of size bytes), or 0 when it is not a
// header of this byte order and charset that ends inside them.
std::size_t header_size(const unsigned char* p, std::size_t size) {
  if (size < kHeaderFixedSize || p[2] != 0xda || p[3] != 0x27) return 0;
  const std::size_t header = native16(p);
  if (header < kHeaderFixedSize || header > size) return 0;
  if (native16(p + kInfoSizeAt) < kInfoFixedSize || kInfoSizeAt + native16(p + kInfoSizeAt) > header) return 0;
  if (p[kByteOrderAt] != kNativeByteOrder || p[kCharsetAt] != kAsciiFamily) return 0;
  return header;
}

}  // namespace

bool is_sound_unicode_package(std::span<const std::byte> package) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
  const std::size_t size = package.size();
  const std::size_t header = header_size(bytes, size);
  if (header == 0 || header % 4 != 0) return false;
  if (std::memcmp(bytes + kFormatAt, kCommonDataFormat, sizeof kCommonDataFormat) != 0 ||
      bytes[kFormatVersionAt] != 1) {
    return false;
  }
  // The table of contents: a count, then per entry the offsets of its name
  // and its item, both counted from the table's start.
  const unsigned char* toc = bytes + header;
  const std::size_t toc_room = size - header;
  if (toc_room < 4) return false;
  const std::uint64_t count = native32(toc);
  if (4 + count * kTocEntrySize > toc_room) return false;
  // A name ends inside the package when a zero byte follows its start, so
  // the last zero byte bounds every name: found once, from the end.
  std::uint64_t names_end = toc_room;
  while (names_end > 0 && toc[names_end - 1] != 0) --names_end;
  for (std::uint64_t entry = 0; entry < count; ++entry) {
    const unsigned char* record = toc + 4 + entry * kTocEntrySize;
    if (native32(record) >= names_end) return false;
    // ICU takes an item's length as the distance to the next item.
    const std::uint64_t item = native32(record + 4);
    const std::uint64_t end = entry + 1 < count ? native32(record + kTocEntrySize + 4) : toc_room;
    // Room for the item's own data header, which ICU checks when it opens
    // the item. Its bytes are not read here: that would bring in a page of
    // the package per item.
    if (item > end || end > toc_room || end - item < kHeaderFixedSize || (header + item) % 4 != 0) return false;
  }
  return true;
}

}  // namespace Resources
