// SPDX-License-Identifier: Apache-2.0
#pragma once
// The parts of the ZIP format the reader looks at: record layouts, little-
// endian fields and the rule by which a requested name matches an entry.
// Internal to the ZIP reader.

#include <cstddef>
#include <cstdint>

namespace Resources::Zip {

inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;

inline constexpr std::uint32_t kEndRecordSize = 22;
inline constexpr std::uint32_t kCentralRecordSize = 46;
inline constexpr std::uint32_t kLocalHeaderSize = 30;

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
// General-purpose flag: sizes and CRC follow the data, the local header may
// hold zeros.
inline constexpr std::uint16_t kDataDescriptorFlag = 1u << 3;

inline std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// End of central directory record.
struct EndRecord {
  const unsigned char* bytes;
  std::uint16_t disk() const { return le16(bytes + 4); }
  std::uint16_t directory_disk() const { return le16(bytes + 6); }
  std::uint16_t entries_on_disk() const { return le16(bytes + 8); }
  std::uint16_t total_entries() const { return le16(bytes + 10); }
  std::uint32_t directory_size() const { return le32(bytes + 12); }
  std::uint32_t directory_offset() const { return le32(bytes + 16); }
};

// One central-directory record; the caller has checked that all of it lies
// inside the copy of the directory.
struct CentralRecord {
  const unsigned char* bytes;
  std::uint16_t method() const { return le16(bytes + 10); }
  std::uint32_t crc() const { return le32(bytes + 16); }
  std::uint32_t compressed_size() const { return le32(bytes + 20); }
  std::uint32_t uncompressed_size() const { return le32(bytes + 24); }
  std::uint16_t name_length() const { return le16(bytes + 28); }
  std::uint16_t extra_length() const { return le16(bytes + 30); }
  std::uint16_t comment_length() const { return le16(bytes + 32); }
  std::uint32_t local_header_offset() const { return le32(bytes + 42); }
  const unsigned char* name() const { return bytes + kCentralRecordSize; }
  std::size_t total_size() const {
    return std::size_t{kCentralRecordSize} + name_length() + extra_length() + comment_length();
  }
};

struct LocalHeader {
  const unsigned char* bytes;
  std::uint32_t signature() const { return le32(bytes); }
  std::uint16_t flags() const { return le16(bytes + 6); }
  std::uint16_t method() const { return le16(bytes + 8); }
  std::uint32_t crc() const { return le32(bytes + 14); }
  std::uint32_t compressed_size() const { return le32(bytes + 18); }
  std::uint32_t uncompressed_size() const { return le32(bytes + 22); }
  std::uint16_t name_length() const { return le16(bytes + 26); }
  std::uint16_t extra_length() const { return le16(bytes + 28); }
};

// The record at offset of a central directory of size bytes, when all of it
// (fixed part, name, extra field, comment) lies inside; otherwise null.
inline const unsigned char* record_within(const unsigned char* directory, std::size_t size,
                                          std::size_t offset) {
  if (offset > size || size - offset < kCentralRecordSize) return nullptr;
  CentralRecord record{directory + offset};
  return record.total_size() <= size - offset ? record.bytes : nullptr;
}

// ASCII letters match in either case and a '\' in the requested name
// matches a '/' of the entry, so Windows-style names find the archive's
// entries; a '\' stored in an entry name never matches.
inline bool name_matches(const char16_t* requested, const unsigned char* entry, std::size_t length) {
  auto upper = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? c - 32 : c; };
  for (std::size_t i = 0; i < length; ++i, ++requested) {
    char16_t wanted = *requested == u'\\' ? u'/' : upper(*requested);
    if (wanted == 0 || wanted != upper(entry[i])) return false;
  }
  return *requested == 0;
}

}  // namespace Resources::Zip
