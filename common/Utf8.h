// SPDX-License-Identifier: Apache-2.0
#pragma once
// Decoding UTF-8 bytes (arguments, console input, texts from outside the
// program) into the program's UTF-16 text or into code points, or into
// valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace Common {

// UTF-8 to UTF-16. A byte that does not start a valid, shortest-form
// sequence becomes the UTF-16 unit of the same value, so that narrowing by
// the low byte gives the original byte back.
std::u16string decode_utf8(std::string_view bytes);

// The length of the valid, shortest-form sequence that starts at bytes[at]
// (at is inside bytes), with its code point; 0 when none starts there.
std::size_t utf8_sequence(std::string_view bytes, std::size_t at, char32_t& code_point);

// The length of the character that starts at bytes[at] (at is inside
// bytes), with its code point: a valid, shortest-form sequence, or else the
// one byte, standing for the code point of its own value.
std::size_t utf8_character(std::string_view bytes, std::size_t at, char32_t& code_point);

// bytes as valid UTF-8: each byte that starts no valid, shortest-form
// sequence becomes U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace Common
