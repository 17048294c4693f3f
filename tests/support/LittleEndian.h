// SPDX-License-Identifier: Apache-2.0
#pragma once
// Integers in test fixtures' bytes, in the little-endian order of the file
// formats the program reads (ZIP records, the catalog, ICU packages here).

#include <cstddef>
#include <cstdint>
#include <string>

namespace TestSupport {

inline void put_little_endian(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline void put16(std::string& bytes, std::size_t at, std::uint16_t value) { put_little_endian(bytes, at, value, 2); }
inline void put32(std::string& bytes, std::size_t at, std::uint32_t value) { put_little_endian(bytes, at, value, 4); }

inline std::uint32_t get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace TestSupport
