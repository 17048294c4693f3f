// SPDX-License-Identifier: Apache-2.0
#include "app/VisibleText.h"

#include <cstdio>

#include "platform/Utf8.h"

namespace App {

namespace {

// Walks the text one UTF-8 sequence at a time and copies it, except that each byte of a control
// character becomes an escape. U+009B, encoded as C2 9B, comes out as \xC2\x9B, while a lone byte
// 9B comes out as \x9B.
bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

void append_escape(std::string& text, unsigned char byte) {
  // Room for four characters, such as \x1B, and the terminating NUL.
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  text += escape;
}

}  // namespace

std::string visible_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code_point = 0;
    std::size_t length = Platform::utf8_sequence(bytes, i, code_point);
    // A byte outside valid UTF-8 counts by its own value.
    if (length == 0) {
      length = 1;
      code_point = static_cast<unsigned char>(bytes[i]);
    }
    const std::string_view sequence = bytes.substr(i, length);
    if (is_control(code_point)) {
      for (const char byte : sequence) append_escape(text, static_cast<unsigned char>(byte));
    } else {
      text += sequence;
    }
    // length is at least 1 by now, so the loop always advances.
    i += length;
  }
  return text;
}

}  // namespace App
