// SPDX-License-Identifier: Apache-2.0
#pragma once
// Numbers in the text of patterns, styles and renderings: reading them,
// writing them in hexadecimal, and trimming the blanks around them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TextFormat {

// Reads an unsigned number. Leading and trailing blanks (U+0020) are
// allowed. In radix 10 a final "h"/"H" or an "x"/"X" after leading zeros
// ("0x1F", "00x1F", "1Fh") switches to radix 16. Empty text, a digit not
// below the radix, any other character or a value beyond 2^64 - 1 fails.
std::optional<std::uint64_t> parse_number_text(std::u16string_view text, unsigned radix = 10);

// The upper-case hexadecimal digits of value, without a prefix.
std::u16string hex_digits(std::uint64_t value);

// Removes leading and trailing U+0020 (only those; tabs stay).
void trim_blanks(std::u16string& text);

}  // namespace TextFormat
