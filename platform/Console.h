// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console on standard input: echo control for the password prompt and
// reading one typed word.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// Echo is off on the terminal of standard input for the object's lifetime,
// and the terminal's mode is back as it was however the prompt is left.
// Nothing happens when standard input is not a terminal.
class QuietInput {
 public:
  QuietInput();
  ~QuietInput();
  QuietInput(const QuietInput&) = delete;
  QuietInput& operator=(const QuietInput&) = delete;

 private:
  bool active_ = false;
};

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
