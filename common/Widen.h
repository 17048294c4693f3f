#pragma once
// 8-bit texts (literals, names, library messages) enter the program's UTF-16
// text byte for byte: each byte becomes the unit of the same number, with no
// code page involved.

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

}  // namespace Common
