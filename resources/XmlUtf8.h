// SPDX-License-Identifier: Apache-2.0
#pragma once
// UTF-8 decoding for the XML reader. Only one-, two- and three-byte
// sequences exist for it: every character becomes one UTF-16 unit.

#include <cstddef>
#include <string>
#include <string_view>

namespace Resources {

// Text runs of text XML. Rejects bytes below 32, overlong forms, surrogates,
// U+FFFE, U+FFFF and lead bytes from F0 up. On failure, failed_at is the
// offset of the sequence that did not decode and the result is false.
bool decode_utf8_strict(std::string_view run, std::u16string& text, std::size_t& failed_at);

// Strings of binary XML. A byte that does not start a valid sequence becomes
// '?'; decoding stops at a NUL byte.
std::u16string decode_utf8_lenient(std::string_view bytes);

}  // namespace Resources
