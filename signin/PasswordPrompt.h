// SPDX-License-Identifier: Apache-2.0
#pragma once
// The password typed at the terminal, never echoed.

#include <functional>
#include <string>

namespace SignIn {

// Turns echo off, calls show_prompt (which writes and flushes the prompt),
// reads one word and sets the terminal's mode back as it was; an interrupt
// signal that comes meanwhile restores the mode at once and gives an empty
// word. Errors of show_prompt pass through with the mode restored.
std::u16string read_password_unechoed(const std::function<void()>& show_prompt);
// The same, reading the whole line typed (blanks included) rather than one
// word; without time limit, as a person takes the time they take.
std::u16string read_password_line_unechoed(const std::function<void()>& show_prompt);

}  // namespace SignIn
