#pragma once
// The console on standard input: echo control for the password prompt and
// reading one typed word; and the standard streams' places kept for them.

#include <string>

namespace Platform {

// Opens /dev/null read-only on each of standard input, output and error that
// the process was started without, so that no file, archive or socket opened
// later takes its number: reads find the end of input, and writes fail as
// they would on the closed stream. Call it before anything opens a file.
void reserve_standard_streams();

// Reads the terminal mode of standard input, changes the echo flag and sets
// the mode. Nothing happens when standard input is not a terminal.
void set_input_echo(bool on);

// Reads one word from standard input: leading white space is skipped and
// reading stops before the next white space or at the end of input. The
// bytes are decoded from UTF-8. Empty when no word can be read or when an
// interrupt signal arrives while waiting.
std::u16string read_input_word();

}  // namespace Platform
