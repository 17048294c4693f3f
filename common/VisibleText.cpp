// SPDX-License-Identifier: Apache-2.0
#include "common/VisibleText.h"

#include <cstdio>

#include "common/Utf8.h"

namespace Common {

namespace {

// Makes outside text printable: visible_text takes it one character at a time through
// utf8_character and turns each into byte escapes, a code point escape or an unchanged copy. An
// invalid byte counts as a character of its own value, so the same range tests cover stray bytes.
bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

bool is_line_separator_or_bidi_control(char32_t code_point) {
  return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x2028 && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069);
}

void append_byte_escape(std::string& text, unsigned char byte) {
  // Backslash, x, two digits and the terminating NUL.
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  text += escape;
}

void append_code_point_escape(std::string& text, char32_t code_point) {
  char escape[11];
  std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code_point));
  text += escape;
}

}  // namespace

std::string visible_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code_point = 0;
    const std::size_t length = utf8_character(bytes, i, code_point);
    const std::string_view sequence = bytes.substr(i, length);
    // Escaping goes by the source bytes: U+009B encoded as C2 9B becomes \xC2\x9B, while a lone 9B
    // becomes \x9B.
    if (is_control(code_point) || code_point == U'\\') {
      for (const char byte : sequence) append_byte_escape(text, static_cast<unsigned char>(byte));
    } else if (is_line_separator_or_bidi_control(code_point)) {
      append_code_point_escape(text, code_point);
    } else {
      text += sequence;
    }
    i += length;
  }
  return text;
}

}  // namespace Common
