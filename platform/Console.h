// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console on standard input: reading one typed word or one line.
// Echo control for the password prompt is platform/QuietInput.h.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// The longest word kept; input without white space (/dev/zero) must not
// grow the process without bound.
inline constexpr std::size_t kMaxWordBytes = 4096;

// Reads one word from standard input: leading white space is skipped and
// reading stops before the next white space or at the end of input. The
// first kMaxWordBytes bytes are kept, the rest of the word is read and
// dropped. Empty when no word can be read or when an interrupt signal
// arrives before or while waiting.
std::string read_input_word();

// Whether standard input is a terminal.
bool input_is_terminal();

// Reads standard input up to its first line end or its end, and gives the
// bytes before the line end (and before a carriage return in front of it).
// At most kMaxWordBytes bytes are kept. Empty when nothing can be read, when
// an interrupt signal arrives, or when the line has not ended within
// timeout_ms in all.
std::string read_input_line(std::int64_t timeout_ms);

}  // namespace Platform
