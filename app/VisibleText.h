// SPDX-License-Identifier: Apache-2.0
#pragma once
// Texts from outside the program (host names in the service's answer) as
// they may be printed on a terminal: no byte of them can move the cursor,
// clear the screen, set the window title or start a line of its own.

#include <string>
#include <string_view>

namespace App {

// bytes with each byte of a control character written as a visible escape
// such as \x1B: the C0 controls and DEL, and the C1 controls U+0080 to
// U+009F, both as a byte outside valid UTF-8 and UTF-8 encoded. Every other
// byte stays as it is, so UTF-8 names stay readable and ordinary names come
// out unchanged.
std::string visible_text(std::string_view bytes);

}  // namespace App
