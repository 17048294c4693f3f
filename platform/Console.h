// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console on standard input: echo control for the password prompt and
// reading one typed word.

#include <cstddef>
#include <string>

namespace Platform {

// Reads the terminal mode of standard input, changes the echo flag and sets
// the mode. Nothing happens when standard input is not a terminal.
void set_input_echo(bool on);

// The longest word kept; input without white space (/dev/zero) must not
// grow the process without bound.
inline constexpr std::size_t kMaxWordBytes = 4096;

// Reads one word from standard input: leading white space is skipped and
// reading stops before the next white space or at the end of input. The
// first kMaxWordBytes bytes are kept, the rest of the word is read and
// dropped. Empty when no word can be read or when an interrupt signal
// arrives before or while waiting.
std::string read_input_word();

}  // namespace Platform
