// SPDX-License-Identifier: Apache-2.0
#pragma once
// Texts from outside the program (host names in the service's answer, the
// transfer library's and the system's messages, the JSON reader's messages)
// as they may be printed on a terminal: no byte of them can move the
// cursor, clear the screen, set the window title, start a line of its own,
// reorder what a reader sees, or pass for an escape the program wrote.

#include <string>
#include <string_view>

namespace Common {

// bytes with these written as visible escapes:
// - each byte of a control character as \x1B: the C0 controls and DEL, and
//   the C1 controls U+0080 to U+009F, both as a byte outside valid UTF-8 and
//   UTF-8 encoded;
// - the backslash as \x5C, so an escape in the result always stands for
//   what it names;
// - the line and paragraph separators U+2028 and U+2029, which some readers
//   take as line ends, and the bidirectional controls (U+061C, U+200E,
//   U+200F, U+202A to U+202E, U+2066 to U+2069), which reorder the text
//   around them, as \u2028.
// Every other byte stays as it is, so UTF-8 names stay readable and ordinary
// names come out unchanged.
std::string visible_text(std::string_view bytes);

}  // namespace Common
