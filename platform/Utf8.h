#pragma once
// Decoding the bytes the system hands over (arguments, console input) into
// the program's UTF-16 text.

#include <string>
#include <string_view>

namespace Platform {

// UTF-8 to UTF-16. A byte that does not start a valid, shortest-form
// sequence becomes the UTF-16 unit of the same value, so that narrowing by
// the low byte gives the original byte back.
std::u16string decode_utf8(std::string_view bytes);

}  // namespace Platform
