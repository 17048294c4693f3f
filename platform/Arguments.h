// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's arguments as the UTF-16 strings the entry works with.

#include <string>
#include <vector>

namespace Platform {

// The arguments after the program path, decoded from UTF-8 (a byte that is
// not valid UTF-8 keeps its value as one unit).
std::vector<std::u16string> program_arguments(int argc, char** argv);

// Overwrites argument index (0 is the first after the program path) with
// zero bytes from byte offset on, so process listings no longer show them.
// Does nothing for an argument that program_arguments did not see.
void erase_program_argument(std::size_t index, std::size_t offset);

}  // namespace Platform
