// SPDX-License-Identifier: Apache-2.0
#include "resources/XmlUtf8.h"

namespace Resources {

namespace {

// Decodes UTF-8 into single UTF-16 units through one shared step, which checks and measures the
// sequence at an offset. The strict loop gives up at the first sequence it refuses; the lenient
// loop replaces bad bytes and goes on.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at bytes[at] and its character, or 0
// when the bytes there do not form one.
std::size_t decode_sequence(std::string_view bytes, std::size_t at, char16_t& unit) {
  const auto byte = [&](std::size_t i) {
    // The 0 past the end is not a continuation byte, so a sequence cut off by the end of the input
    // fails.
    return at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    unit = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF && is_continuation(byte(1))) {
    unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && is_continuation(byte(1)) && is_continuation(byte(2))) {
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    // For E2 82 AC this is 0x2000 | 0x80 | 0x2C, which gives U+20AC.
    unit = static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    return 3;
  }
  return 0;
}

}  // namespace

bool decode_utf8_strict(std::string_view run, std::u16string& text, std::size_t& failed_at) {
  for (std::size_t at = 0; at < run.size();) {
    char16_t unit = 0;
    const std::size_t length = decode_sequence(run, at, unit);
    if (length == 0 || unit < 32 || unit == 0xFFFE || unit == 0xFFFF) {
      failed_at = at;
      return false;
    }
    text += unit;
    at += length;
  }
  return true;
}

std::u16string decode_utf8_lenient(std::string_view bytes) {
  std::u16string text;
  for (std::size_t at = 0; at < bytes.size();) {
    char16_t unit = 0;
    const std::size_t length = decode_sequence(bytes, at, unit);
    // Moves on by one byte only, so a four-byte sequence such as F0 9F 98 80 becomes four '?'.
    if (length == 0) {
      text += u'?';
      ++at;
      continue;
    }
    if (unit == 0) break;
    text += unit;
    at += length;
  }
  return text;
}

}  // namespace Resources
