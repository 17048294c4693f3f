// SPDX-License-Identifier: Apache-2.0
#include "textformat/NumberText.h"

#include <limits>

namespace TextFormat {

namespace {

// Reads unsigned numbers from text, writes hexadecimal digits and trims blanks. The reader makes
// one pass over the characters, and a suffix or prefix can change the radix; failure is an empty
// optional, which keeps it distinct from a parsed 0.
constexpr char16_t kBlank = u' ';

bool is_hex_suffix(char16_t c) { return c == u'h' || c == u'H'; }

// The digit's value in radixes up to 36, or 36 for a character that is none.
unsigned digit_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 36;
}

}  // namespace

std::optional<std::uint64_t> parse_number_text(std::u16string_view text, unsigned radix) {
  // The "h" suffix and "x" prefix forms exist only for decimal callers.
  const bool hex_forms = radix == 10;
  const std::size_t last = text.find_last_not_of(kBlank);
  if (last == std::u16string_view::npos) return std::nullopt;
  // The suffix must be known before the first digit is read: "1Fh" would otherwise fail at F in
  // radix 10.
  if (hex_forms && is_hex_suffix(text[last])) radix = 16;

  std::uint64_t value = 0;
  bool digits_since_radix = false;
  bool seen_x = false;
  bool only_blanks = false;  // after a trailing blank or the "h" suffix
  for (std::size_t i = text.find_first_not_of(kBlank); i < text.size(); ++i) {
    const char16_t c = text[i];
    if (only_blanks) {
      if (c != kBlank) return std::nullopt;
      continue;
    }
    if (c == kBlank) {
      only_blanks = true;
    } else if (hex_forms && is_hex_suffix(c)) {
      if (seen_x) return std::nullopt;
      only_blanks = true;
    } else if (hex_forms && (c == u'x' || c == u'X')) {
      // Requiring a zero value lets "00x1F" through and refuses "1x2".
      if (!digits_since_radix || value != 0 || seen_x) return std::nullopt;
      seen_x = true;
      radix = 16;
      // Digits must follow the prefix, so "0x" alone fails.
      digits_since_radix = false;
    } else {
      const unsigned digit = digit_value(c);
      if (digit >= radix) return std::nullopt;
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      // Tests before multiplying, because unsigned overflow would wrap silently.
      if (value > (kMax - digit) / radix) return std::nullopt;
      value = value * radix + digit;
      digits_since_radix = true;
    }
  }
  if (!digits_since_radix) return std::nullopt;
  return value;
}

std::u16string hex_digits(std::uint64_t value) {
  char16_t digits[16];
  std::size_t count = 0;
  // Runs at least once, so 0 gives "0". Digits come out lowest first, 0x1F as F then 1, and are
  // reversed below.
  do {
    digits[count++] = u"0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::u16string text;
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

void trim_blanks(std::u16string& text) {
  const std::size_t last = text.find_last_not_of(kBlank);
  if (last == std::u16string::npos) {
    text.clear();
    return;
  }
  // The tail goes first, since erasing the front would shift the position held in last.
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(kBlank));
}

}  // namespace TextFormat
