// SPDX-License-Identifier: Apache-2.0
#pragma once
// 8-bit texts (literals, names, library messages) enter the program's UTF-16
// text byte for byte: each byte becomes the unit of the same number, with no
// code page involved. The way out (console output, URLs, paths handed to
// libraries) keeps the low byte of each unit, so a widened text narrows back
// to its bytes.

#include <string>
#include <string_view>

namespace Common {

inline std::u16string widen(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  // Through unsigned char: a byte above 0x7F must not sign-extend to 0xFFxx.
  for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

inline std::string narrow(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const char16_t unit : text) bytes.push_back(static_cast<char>(unit & 0xFF));
  return bytes;
}

}  // namespace Common
