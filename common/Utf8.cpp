// SPDX-License-Identifier: Apache-2.0
#include "common/Utf8.h"

#include <cstdint>

namespace Common {

namespace {

// Decodes UTF-8 in three layers: utf8_sequence accepts one strictly valid sequence or gives 0,
// utf8_character falls back to a single byte on 0, and decode_utf8 loops over that, so each turn
// consumes at least one byte and bad input cannot stall it.
bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_sequence(std::string_view bytes, std::size_t i, char32_t& code_point) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
  const unsigned char lead = at(0);
  std::size_t length;
  char32_t minimum;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they end
  // in the last branch with stray continuation bytes.
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!continuation(at(k))) return 0;
    code_point = (code_point << 6) | (at(k) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the minimum 0x800; ED A0 80 gives the surrogate 0xD800.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

std::size_t utf8_character(std::string_view bytes, std::size_t at, char32_t& code_point) {
  const std::size_t length = utf8_sequence(bytes, at, code_point);
  if (length != 0) return length;
  // The failed attempt may have left partial bits in code_point.
  code_point = static_cast<unsigned char>(bytes[at]);
  return 1;
}

std::u16string decode_utf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code_point = 0;
    const std::size_t length = utf8_character(bytes, i, code_point);
    if (code_point >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      code_point -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(code_point));
    }
    i += length;
  }
  return text;
}

std::string valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(bytes, at, code_point);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

}  // namespace Common
