// SPDX-License-Identifier: Apache-2.0
#pragma once
// Echo off for the password prompt on the terminal of standard input, under
// job control. Each change of mode discards what was typed and not yet read,
// so no part of a password is left for the shell. While echo is off, the
// terminal is the user's whenever the prompt is not reading: an interrupt
// signal sets the user's mode back before the run ends; SIGTSTP, SIGTTIN and
// SIGTTOU set it and then stop the process with their default action, and
// once continued in the foreground the prompt sets echo off again before it
// reads on. Only a process in the terminal's foreground changes its mode.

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

// The interrupt handler's part (platform/Interrupts.h), async-signal-safe:
// while echo is off, sets the user's mode back for good, so that a stop
// signal handled afterwards cannot switch echo off again.
void give_terminal_back_on_interrupt() noexcept;

}  // namespace Platform
